# tovalin_windows_sources(<target> <file>...): sources that only Windows builds. On Windows they
# are added to the target; elsewhere they are recorded on it for the mingw-w64 syntax check
# (tests/delivery), which compiles them with the target's include folders and definitions, so a
# slip in code this machine never builds still fails the tests. .rc files go through windres.
function(tovalin_windows_sources target)
    set(files)
    foreach(file IN LISTS ARGN)
        cmake_path(ABSOLUTE_PATH file BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
        list(APPEND files ${file})
    endforeach()
    if(WIN32)
        target_sources(${target} PRIVATE ${files})
    else()
        set_property(TARGET ${target} APPEND PROPERTY TOVALIN_WINDOWS_SOURCES ${files})
        set_property(GLOBAL APPEND PROPERTY TOVALIN_WINDOWS_SOURCE_TARGETS ${target})
    endif()
endfunction()
