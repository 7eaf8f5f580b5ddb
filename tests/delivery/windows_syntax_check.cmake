# Compiles Windows-only sources with mingw-w64, syntax only, and fails on the first error or
# warning: C++ with the target's include folders (ours with -I, the others as system headers, so
# that the Windows-build warnings of this machine's Qt headers do not count) and definitions, and
# resource scripts with windres. Run by CTest; tests/delivery/CMakeLists.txt passes:
#   CXX, WINDRES, SOURCE_DIR, WORK_DIR; SOURCES, INCLUDES, DEFINES, FLAGS and NATIVE_INCLUDES (the
#   native compiler's own folders, such as /usr/include, which must not shadow mingw-w64's), as
#   "|"-separated lists
foreach(variable CXX WINDRES SOURCE_DIR WORK_DIR SOURCES)
    if(NOT DEFINED ${variable} OR "${${variable}}" STREQUAL "")
        message(FATAL_ERROR "windows_syntax_check: ${variable} is not set")
    endif()
endforeach()
foreach(list SOURCES INCLUDES DEFINES FLAGS NATIVE_INCLUDES)
    string(REPLACE "|" ";" ${list} "${${list}}")
endforeach()

# "/usr/include/" and "/usr/include" are one folder.
foreach(list INCLUDES NATIVE_INCLUDES)
    list(TRANSFORM ${list} REPLACE "/+$" "")
    list(REMOVE_DUPLICATES ${list})
endforeach()
set(include_flags)
list(REMOVE_ITEM INCLUDES ${NATIVE_INCLUDES})
foreach(folder IN LISTS INCLUDES)
    cmake_path(IS_PREFIX SOURCE_DIR "${folder}" NORMALIZE ours)
    if(ours)
        list(APPEND include_flags "-I${folder}")
    else()
        list(APPEND include_flags -isystem "${folder}")
    endif()
endforeach()
list(TRANSFORM DEFINES PREPEND "-D")

file(MAKE_DIRECTORY "${WORK_DIR}")
set(failed)
foreach(source IN LISTS SOURCES)
    cmake_path(GET source EXTENSION LAST_ONLY extension)
    cmake_path(GET source PARENT_PATH folder)
    if(extension STREQUAL ".rc")
        cmake_path(GET source STEM stem)
        set(command "${WINDRES}" --input "${source}" --include-dir "${folder}"
                    --output "${WORK_DIR}/${stem}.res" --output-format=coff)
    else()
        set(command "${CXX}" -std=c++20 -fsyntax-only ${FLAGS} -Werror ${DEFINES}
                    ${include_flags} "${source}")
    endif()
    execute_process(COMMAND ${command} RESULT_VARIABLE result OUTPUT_VARIABLE output
                    ERROR_VARIABLE output)
    if(result EQUAL 0)
        message(STATUS "ok: ${source}")
    else()
        message("${output}")
        message(STATUS "FAILED: ${source}")
        list(APPEND failed "${source}")
    endif()
endforeach()
if(failed)
    message(FATAL_ERROR "Windows-only sources that do not compile: ${failed}")
endif()
