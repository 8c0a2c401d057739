# The song model's audio-thread paths: note lookup per block and automation sweeps.
tinderbolt_add_benchmark(tb_model_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/ModelBench.cpp DEPENDS tb_model)
