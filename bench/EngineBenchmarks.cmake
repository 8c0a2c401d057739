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
if(TINDERBOLT_BUILD_TESTS)
    tinderbolt_add_benchmark(tb_control_input_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/ControlInputBench.cpp DEPENDS tinderbolt_test_server)
endif()

# The pitch-preserving stretcher: a streamed 1024-frame step and a 60 s render at stretch
# factors from 0.5 to 2: build/bench/tb_stretch_bench
if(TINDERBOLT_BUILD_TESTS)
    tinderbolt_add_benchmark(tb_stretch_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/StretchBench.cpp DEPENDS tb_engine)
endif()
