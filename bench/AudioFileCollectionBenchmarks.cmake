# The loop catalogue over 5000 described files: loading the descriptions, the file lookups pattern
# loads make, a two-word search's match and a language switch's recomputation.
tinderbolt_add_benchmark(tb_audio_file_collection_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/AudioFileCollectionBench.cpp
    DEPENDS tb_audio_file_collection)
