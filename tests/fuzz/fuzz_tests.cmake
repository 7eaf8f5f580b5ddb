# tovalin_add_fuzz_tests(<folder of the fuzz binaries>): one CTest test per fuzzer, which runs it
# for a fixed time over a copy of its seed corpus (tests/fuzz/run_fuzzer.sh). Used by the fuzzers'
# own tree and by the main tree when it is given the fuzzers' tree (TOVALIN_FUZZERS_DIR).
set(TOVALIN_FUZZ_SOURCE_DIR ${CMAKE_CURRENT_LIST_DIR})
set(TOVALIN_FUZZ_SECONDS 60 CACHE STRING "How long each fuzz test runs its fuzzer, in seconds")

function(tovalin_add_fuzz_tests binaries)
    set(runner ${TOVALIN_FUZZ_SOURCE_DIR}/run_fuzzer.sh)
    set(corpus ${TOVALIN_FUZZ_SOURCE_DIR}/corpus)
    set(artifacts ${CMAKE_BINARY_DIR}/fuzz-artifacts)
    add_test(NAME fuzz_records
        COMMAND ${runner} ${binaries}/tovalin_fuzz_records ${corpus}/records ${TOVALIN_FUZZ_SECONDS}
                ${artifacts} -dict=${TOVALIN_FUZZ_SOURCE_DIR}/records.dict -max_len=4096)
    add_test(NAME fuzz_unpacker
        COMMAND ${runner} ${binaries}/tovalin_fuzz_unpacker ${corpus}/unpacker
                ${TOVALIN_FUZZ_SECONDS} ${artifacts} -max_len=16384)
    # Twice the run time: the seeds are replayed before it starts, and the sanitizers report.
    math(EXPR timeout "${TOVALIN_FUZZ_SECONDS} * 2 + 60")
    set_tests_properties(fuzz_records fuzz_unpacker PROPERTIES
        LABELS fuzz TIMEOUT ${timeout} ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()
