# The song screen's hot paths: one play-position tick to many listeners.
tinderbolt_add_benchmark(tb_song_view_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/SongViewBench.cpp DEPENDS tb_song_markers)
