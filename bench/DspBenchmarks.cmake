# The IIR design families beside a juce::dsp::IIR cascade of the same sections: build/bench/tb_dsp_bench
tinderbolt_add_benchmark(tb_dsp_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/DspBench.cpp DEPENDS tb_dsp)

if(TINDERBOLT_BUILD_TESTS)
    add_test(NAME dsp_bench_smoke COMMAND tb_dsp_bench --benchmark_min_time=0.001)
    set_tests_properties(dsp_bench_smoke PROPERTIES LABELS bench TIMEOUT 300)
endif()
