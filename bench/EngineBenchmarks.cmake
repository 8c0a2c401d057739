# The engine's block cost: build/bench/engine_bench
add_executable(engine_bench ${CMAKE_CURRENT_LIST_DIR}/EngineBench.cpp
    "${PROJECT_SOURCE_DIR}/tests/engine/support/AllocationCounter.cpp"
    "${PROJECT_SOURCE_DIR}/tests/engine/support/TestEngineHost.cpp")
tinderbolt_project_settings(engine_bench)
target_link_libraries(engine_bench PRIVATE tb_engine benchmark::benchmark)
set_target_properties(engine_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${PROJECT_BINARY_DIR}/bench")

if(TINDERBOLT_BUILD_TESTS)
    add_test(NAME engine_bench_smoke COMMAND engine_bench --benchmark_min_time=0.05)
    set_tests_properties(engine_bench_smoke PROPERTIES LABELS bench TIMEOUT 120)
endif()

# One block with 16 learned controls moving and the controller echo through a full repeat
# filter, on the headless server: build/bench/tb_control_input_bench
# (the server harness without the tests' main, which the benchmark library supplies).
if(TINDERBOLT_BUILD_TESTS)
    find_package(GTest REQUIRED)
    tinderbolt_add_benchmark(tb_control_input_bench
        SOURCES
            ${CMAKE_CURRENT_LIST_DIR}/ControlInputBench.cpp
            "${PROJECT_SOURCE_DIR}/tests/common/ServerHarness.cpp"
            "${PROJECT_SOURCE_DIR}/tests/common/FakeMidiBackend.cpp"
            "${PROJECT_SOURCE_DIR}/tests/common/FakeKeyboardDriver.cpp"
            "${PROJECT_SOURCE_DIR}/tests/common/TestSupport.cpp"
        DEPENDS tb_server GTest::gtest tb_platform)
    target_compile_definitions(tb_control_input_bench PRIVATE
        TINDERBOLT_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
        TINDERBOLT_BINARY_DIR="${PROJECT_BINARY_DIR}")
endif()
