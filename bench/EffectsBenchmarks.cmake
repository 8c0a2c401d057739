# The built-in effects beside JUCE's and sox's counterparts: build/bench/tb_effects_bench
find_package(PkgConfig REQUIRED)
pkg_check_modules(TB_SOX REQUIRED IMPORTED_TARGET sox)
tinderbolt_add_benchmark(tb_effects_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/EffectsBench.cpp DEPENDS tb_effects PkgConfig::TB_SOX)

if(TINDERBOLT_BUILD_TESTS)
    add_test(NAME effects_bench_smoke COMMAND tb_effects_bench --benchmark_min_time=0.001)
    set_tests_properties(effects_bench_smoke PROPERTIES LABELS bench TIMEOUT 300)
endif()
