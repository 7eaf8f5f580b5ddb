# Installs the DLLs a cross-built Windows program needs beside it (run by `cmake --install`, see
# packaging/CMakeLists.txt). Starts from every .exe and DLL already installed under the prefix (the
# host, data/app.so, the plug-ins), reads their imports with objdump and follows them: a DLL found
# in TOVALIN_DLL_DIRS (the SDK's, then the compiler's) is installed beside the program and read in
# turn; one that mingw-w64 has an import library for (TOVALIN_IMPORT_LIBRARIES) is Windows' own.
# Names are matched without case, as Windows does. Any other DLL fails the install, so a missing
# library is found here rather than on a user's PC.
#   TOVALIN_OBJDUMP, TOVALIN_DLL_DIRS (a list), TOVALIN_IMPORT_LIBRARIES
cmake_policy(PUSH)
cmake_policy(VERSION 3.25)
set(root "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")

# Lower-case name -> path, the first folder winning.
set(known_names)
foreach(dir IN LISTS TOVALIN_DLL_DIRS)
    file(GLOB dlls LIST_DIRECTORIES false "${dir}/*.dll" "${dir}/*.DLL")
    foreach(dll IN LISTS dlls)
        get_filename_component(name "${dll}" NAME)
        string(TOLOWER "${name}" key)
        if(NOT key IN_LIST known_names)
            list(APPEND known_names "${key}")
            set("found_${key}" "${dll}")
        endif()
    endforeach()
endforeach()
file(GLOB import_libraries LIST_DIRECTORIES false "${TOVALIN_IMPORT_LIBRARIES}/lib*.a")
set(system_names)
foreach(library IN LISTS import_libraries)
    get_filename_component(name "${library}" NAME)
    string(REGEX REPLACE "^lib(.*)\\.a$" "\\1.dll" name "${name}")
    string(TOLOWER "${name}" name)
    list(APPEND system_names "${name}")
endforeach()

file(GLOB_RECURSE queue LIST_DIRECTORIES false "${root}/*.exe" "${root}/*.dll" "${root}/data/*.so")
set(seen)
set(installed)
while(queue)
    list(POP_FRONT queue file)
    execute_process(COMMAND "${TOVALIN_OBJDUMP}" -p "${file}"
        OUTPUT_VARIABLE dump RESULT_VARIABLE result ERROR_VARIABLE error)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "Cannot read the imports of ${file}: ${error}")
    endif()
    string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${dump}")
    foreach(import IN LISTS imports)
        string(REGEX REPLACE "^DLL Name: " "" name "${import}")
        string(STRIP "${name}" name)
        string(TOLOWER "${name}" key)
        if(key IN_LIST seen)
            continue()
        endif()
        list(APPEND seen "${key}")
        if(DEFINED "found_${key}")
            get_filename_component(file_name "${found_${key}}" NAME)
            file(INSTALL "${found_${key}}" DESTINATION "${root}")
            list(APPEND installed "${file_name}")
            list(APPEND queue "${root}/${file_name}")
        elseif(key MATCHES "^(api|ext)-ms-" OR key IN_LIST system_names)
            # Windows' own.
        else()
            message(FATAL_ERROR "${file} needs ${name}, which is neither in ${TOVALIN_DLL_DIRS} "
                "nor one of Windows' own DLLs")
        endif()
    endforeach()
endwhile()
list(SORT installed)
list(JOIN installed ", " installed)
message(STATUS "DLLs beside the program: ${installed}")
cmake_policy(POP)
