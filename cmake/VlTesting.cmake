# One GoogleTest program per folder's tests/, registered with CTest as a whole.
function(vl_add_test name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main Threads::Threads)
    add_test(NAME ${name} COMMAND ${name})
    set(environment "QT_QPA_PLATFORM=offscreen" "VL_BIN_DIR=${CMAKE_RUNTIME_OUTPUT_DIRECTORY}"
        "VL_DIST_DIR=${VL_DIST_DIR}" ${VL_SANITIZER_TEST_ENVIRONMENT})
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${environment}")
endfunction()

# A deliverable is copied under its specified file name into dist/.
function(vl_deliver target filename)
    add_custom_command(TARGET ${target} POST_BUILD
        COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:${target}> ${VL_DIST_DIR}/${filename})
endfunction()
