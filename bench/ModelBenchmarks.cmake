# The song model's audio-thread paths (note lookup per block, automation sweeps) and the reading
# of songs with many children.
tinderbolt_add_benchmark(tb_model_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/ModelBench.cpp ${CMAKE_CURRENT_LIST_DIR}/ModelLoadBench.cpp
    DEPENDS tb_model)
