# Makes the Debian package of the build tree into an emptied folder, so the folder holds this
# package only. Run by CTest: cmake -DCPACK=... -DCONFIG=<CPackConfig.cmake> -DOUT=<folder> -P
file(REMOVE_RECURSE "${OUT}")
execute_process(COMMAND "${CPACK}" -G DEB --config "${CONFIG}" -B "${OUT}"
    COMMAND_ERROR_IS_FATAL ANY)
