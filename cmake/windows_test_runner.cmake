# Runs the cross-built Windows programs of this tree (tests, the launcher, the demo game) under
# Wine: CTest starts every test executable through the script made here
# (CMAKE_CROSSCOMPILING_EMULATOR), with a Wine prefix of the build tree's own, so nothing of the
# user's own Wine prefix or credential store is touched. The DLLs come from the SDK and the
# compiler's folders through WINEPATH, as they come from beside the program once installed.

find_program(TOVALIN_WINE NAMES wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH)
find_program(TOVALIN_WINE NAMES wine64 wine REQUIRED)
find_program(TOVALIN_WINEBOOT wineboot REQUIRED)
find_program(TOVALIN_WINESERVER NAMES wineserver PATHS /usr/lib/wine REQUIRED)

# Where the DLLs of the build tree's programs are found: the SDK's, then the compiler's.
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libstdc++-6.dll
    OUTPUT_VARIABLE _tovalin_libstdcxx OUTPUT_STRIP_TRAILING_WHITESPACE)
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libwinpthread-1.dll
    OUTPUT_VARIABLE _tovalin_winpthread OUTPUT_STRIP_TRAILING_WHITESPACE)
get_filename_component(_tovalin_gcc_dll_dir ${_tovalin_libstdcxx} DIRECTORY)
get_filename_component(_tovalin_pthread_dll_dir ${_tovalin_winpthread} DIRECTORY)
set(TOVALIN_WINDOWS_DLL_SEARCH_DIRS)
foreach(prefix IN LISTS CMAKE_PREFIX_PATH)
    list(APPEND TOVALIN_WINDOWS_DLL_SEARCH_DIRS ${prefix}/bin)
endforeach()
list(APPEND TOVALIN_WINDOWS_DLL_SEARCH_DIRS ${_tovalin_gcc_dll_dir} ${_tovalin_pthread_dll_dir})
list(REMOVE_DUPLICATES TOVALIN_WINDOWS_DLL_SEARCH_DIRS)
set(TOVALIN_WINDOWS_DLL_SEARCH_DIRS ${TOVALIN_WINDOWS_DLL_SEARCH_DIRS} CACHE INTERNAL "")

# Wine sees the Unix file system as drive Z:.
set(_tovalin_winepath)
foreach(dir IN LISTS TOVALIN_WINDOWS_DLL_SEARCH_DIRS)
    string(REPLACE "/" "\\\\" windir "Z:${dir}")
    list(APPEND _tovalin_winepath "${windir}")
endforeach()
list(JOIN _tovalin_winepath ";" TOVALIN_WINEPATH)

set(TOVALIN_WINEPREFIX ${CMAKE_BINARY_DIR}/wine-prefix CACHE PATH
    "The Wine prefix the tests and the smoke run use (made on first use)")
set(TOVALIN_WINE_RUNNER ${CMAKE_BINARY_DIR}/wine-run.sh)
configure_file(${CMAKE_CURRENT_LIST_DIR}/wine-run.sh.in ${TOVALIN_WINE_RUNNER}
    @ONLY FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
    WORLD_READ WORLD_EXECUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR ${TOVALIN_WINE_RUNNER})
