# Delivery of the Windows build (included by CMakeLists.txt here): the MSI of packaging/windows,
# made with wixl from this build tree, read table by table, and installed, started, upgraded and
# removed with Wine's own msiexec.

# Made by packaging/CMakeLists.txt, which the MSIs are made with.
get_directory_property(TOVALIN_TEST_UPGRADE_CODE DIRECTORY ${CMAKE_SOURCE_DIR}/packaging
    DEFINITION TOVALIN_UPGRADE_GUID)
find_program(TOVALIN_MSIINFO msiinfo)

# The MSI of this build and one of a later release (the same program), for the upgrade.
set(TOVALIN_TEST_NEXT_VERSION 3.2.0)
set(TOVALIN_MSI_FOLDER ${CMAKE_CURRENT_BINARY_DIR}/msi)
add_test(NAME msi_package
    COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${CMAKE_BINARY_DIR} -DOUT=${TOVALIN_MSI_FOLDER}
        "-DVERSIONS=${TOVALIN_VERSION_TEXT}|${TOVALIN_TEST_NEXT_VERSION}"
        -DMAKE_MSI=${CMAKE_SOURCE_DIR}/packaging/windows/make_msi.cmake
        -P ${CMAKE_CURRENT_SOURCE_DIR}/make_test_msis.cmake)
set_tests_properties(msi_package PROPERTIES FIXTURES_SETUP tovalin_msi TIMEOUT 600)

add_test(NAME msi_tables_test
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/msi_tables_test.sh ${TOVALIN_MSIINFO} ${TOVALIN_MSI_FOLDER}
        ${TOVALIN_PRODUCT_NAME} ${TOVALIN_DISPLAY_NAME} ${TOVALIN_COMPANY_NAME}
        ${TOVALIN_TEST_UPGRADE_CODE} ${TOVALIN_VERSION_TEXT} ${TOVALIN_TEST_NEXT_VERSION})
set_tests_properties(msi_tables_test PROPERTIES FIXTURES_REQUIRED tovalin_msi TIMEOUT 60)

# In a Wine prefix of its own, made anew each run, so that nothing an earlier run or another test
# installed is found; it shares no Wine prefix with other tests. The installed assets/.env is
# pointed at the demo service of tests/service, so the launcher shows its login screen.
add_test(NAME msi_install_test
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/msi_install_test.sh ${TOVALIN_WINE} ${TOVALIN_WINESERVER}
        ${CMAKE_CURRENT_BINARY_DIR}/msi_install ${TOVALIN_MSI_FOLDER}
        ${TOVALIN_PRODUCT_NAME} ${TOVALIN_DISPLAY_NAME} ${TOVALIN_COMPANY_NAME}
        ${TOVALIN_TEST_UPGRADE_CODE} ${TOVALIN_VERSION_TEXT} ${TOVALIN_TEST_NEXT_VERSION}
        /login ${CMAKE_BINARY_DIR}/tests/service/service)
set_tests_properties(msi_install_test PROPERTIES
    FIXTURES_REQUIRED "tovalin_msi;tovalin_service" TIMEOUT 900)

# The smoke run of the whole installed program under Wine (see the script). It needs an X server:
# scripts/windows/test.sh runs CTest under xvfb-run.
set(TOVALIN_SCREENSHOT_TOOL ${CMAKE_SOURCE_DIR}/build/tools/screenshot/tovalin_screenshot
    CACHE FILEPATH "The Linux build's screenshot tool (tools/screenshot)")
add_test(NAME windows_smoke_test
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/windows_smoke_test.sh ${TOVALIN_WINE} ${TOVALIN_WINESERVER}
        ${CMAKE_CURRENT_BINARY_DIR}/smoke ${CMAKE_BINARY_DIR}
        ${CMAKE_BINARY_DIR}/tests/service/service ${TOVALIN_SCREENSHOT_TOOL})
set_tests_properties(windows_smoke_test PROPERTIES FIXTURES_REQUIRED tovalin_service
    RESOURCE_LOCK tovalin_service TIMEOUT 600)
