# Makes the MSI of the cross-built Windows program on Linux: installs the build tree into a staging
# folder (cmake --install), lists its files as WiX components (wixl-heat) and builds
# tovalin_base.wxs with them (wixl). Run by the target tovalin_msi, or by hand for another release:
#   cmake -DBUILD_DIR=build-windows [-DVERSION=3.2.0] [-DOUTPUT_DIR=folder] -P make_msi.cmake
# Makes <OUTPUT_DIR, or BUILD_DIR>/tovalin_base-<version>.msi. The build tree must be built. The
# staging folder is WORK_DIR (emptied first), by default BUILD_DIR/packaging/msi-<version>.
cmake_minimum_required(VERSION 3.25)

if(NOT BUILD_DIR)
    message(FATAL_ERROR "Give the Windows build tree: -DBUILD_DIR=...")
endif()
get_filename_component(BUILD_DIR "${BUILD_DIR}" ABSOLUTE)
set(settings "${BUILD_DIR}/packaging/msi_settings.cmake")
if(NOT EXISTS "${settings}")
    message(FATAL_ERROR "${BUILD_DIR} is not a Windows cross build tree (no ${settings})")
endif()
include("${settings}")
if(NOT TOVALIN_MSI_WIXL OR NOT TOVALIN_MSI_WIXL_HEAT)
    message(FATAL_ERROR "wixl and wixl-heat are needed (Debian: apt install wixl), then configure "
        "${BUILD_DIR} again")
endif()

if(NOT VERSION)
    set(VERSION "${TOVALIN_MSI_VERSION}")
endif()
# Windows Installer compares major.minor.build, each a number (at most 255.255.65535).
if(NOT VERSION MATCHES "^([0-9]+)\\.([0-9]+)\\.([0-9]+)$"
        OR CMAKE_MATCH_1 GREATER 255 OR CMAKE_MATCH_2 GREATER 255 OR CMAKE_MATCH_3 GREATER 65535)
    message(FATAL_ERROR "VERSION ${VERSION} is not an MSI product version (major.minor.build)")
endif()
if(NOT OUTPUT_DIR)
    set(OUTPUT_DIR "${BUILD_DIR}")
endif()
get_filename_component(OUTPUT_DIR "${OUTPUT_DIR}" ABSOLUTE)
set(msi "${OUTPUT_DIR}/${TOVALIN_MSI_PRODUCT}-${VERSION}.msi")

# One staging folder per version, so that two versions can be made side by side.
if(WORK_DIR)
    get_filename_component(work "${WORK_DIR}" ABSOLUTE)
else()
    set(work "${BUILD_DIR}/packaging/msi-${VERSION}")
endif()
set(stage "${work}/program")
file(REMOVE_RECURSE "${work}")
file(MAKE_DIRECTORY "${work}" "${OUTPUT_DIR}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${stage}"
    OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
if(NOT EXISTS "${stage}/tovalin_base.exe")
    message(FATAL_ERROR "The install step laid no tovalin_base.exe into ${stage}")
endif()

# wixl-heat takes the files on its standard input; the host is left to tovalin_base.wxs.
file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${stage}" "${stage}/*")
list(SORT files)
set(file_list)
foreach(file IN LISTS files)
    string(APPEND file_list "${stage}/${file}\n")
endforeach()
file(WRITE "${work}/files.txt" "${file_list}")
execute_process(
    COMMAND "${TOVALIN_MSI_WIXL_HEAT}" --prefix "${stage}/" --exclude tovalin_base.exe
        --directory-ref INSTALLDIR --component-group ProgramFiles --var var.SourceDir --win64
    INPUT_FILE "${work}/files.txt" OUTPUT_FILE "${work}/files.wxs"
    COMMAND_ERROR_IS_FATAL ANY)

# wixl resolves file paths against its working directory and rejects absolute ones.
file(RELATIVE_PATH icon "${stage}" "${TOVALIN_MSI_ICON}")
file(REMOVE "${msi}")
execute_process(
    COMMAND "${TOVALIN_MSI_WIXL}" --arch x64 --output "${msi}"
        -D "Version=${VERSION}" -D SourceDir=. -D "IconFile=${icon}" -D Win64=yes
        -D "UpgradeCode=${TOVALIN_MSI_UPGRADE_CODE}" -D "Company=${TOVALIN_MSI_COMPANY}"
        -D "Product=${TOVALIN_MSI_PRODUCT}" -D "DisplayName=${TOVALIN_MSI_DISPLAY_NAME}"
        "${TOVALIN_MSI_SOURCE}" "${work}/files.wxs"
    WORKING_DIRECTORY "${stage}"
    RESULT_VARIABLE result ERROR_VARIABLE errors)
# wixl only warns of what it does not know (an attribute, an element) and leaves it out of the
# MSI: such an MSI is not the one tovalin_base.wxs describes.
if(NOT result EQUAL 0 OR NOT EXISTS "${msi}" OR errors MATCHES "WARNING|CRITICAL")
    file(REMOVE "${msi}")
    message(FATAL_ERROR "wixl could not make ${msi}:\n${errors}")
endif()
list(LENGTH files count)
message(STATUS "${msi}: ${count} files, version ${VERSION}")
