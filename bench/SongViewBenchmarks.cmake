# The song view's timeline: one paint of a 64-track song of 32 patterns a track at 1920 pixels,
# one play-marker tick, and one play-position broadcast to 16 callbacks, on the real server of the
# test harness. build/bench/tb_song_view_bench
if(TARGET tinderbolt_test_server)
    tinderbolt_add_benchmark(tb_song_view_bench
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/SongViewBench.cpp
        DEPENDS tb_song_view tinderbolt_test_server)
    add_test(NAME song_view_bench_smoke COMMAND tb_song_view_bench --benchmark_min_time=0.01)
    set_tests_properties(song_view_bench_smoke PROPERTIES LABELS bench TIMEOUT 300)
endif()
