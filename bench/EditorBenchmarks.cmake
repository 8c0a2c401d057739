# The effect editors' displays rebuilding their curves: build/bench/tb_editors_bench
tinderbolt_add_benchmark(tb_editors_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/EditorBench.cpp DEPENDS tb_effect_editors)
