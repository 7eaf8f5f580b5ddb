# Makes the MSIs the Windows delivery tests install into an emptied folder: one per version in
# VERSIONS ("|"-separated), with packaging/windows/make_msi.cmake, and beside them the program as
# the install step lays it out (layout/), which the installed program is compared with.
# Run by CTest: cmake -DBUILD_DIR=... -DOUT=... -DVERSIONS=... -DMAKE_MSI=... -P
file(REMOVE_RECURSE "${OUT}")
file(MAKE_DIRECTORY "${OUT}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${OUT}/layout"
    OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
string(REPLACE "|" ";" VERSIONS "${VERSIONS}")
foreach(version IN LISTS VERSIONS)
    execute_process(COMMAND "${CMAKE_COMMAND}" -DBUILD_DIR=${BUILD_DIR} -DVERSION=${version}
            -DOUTPUT_DIR=${OUT} -DWORK_DIR=${OUT}/stage-${version} -P "${MAKE_MSI}"
        COMMAND_ERROR_IS_FATAL ANY)
    # The staging folder is the MSI's source only.
    file(REMOVE_RECURSE "${OUT}/stage-${version}")
endforeach()
