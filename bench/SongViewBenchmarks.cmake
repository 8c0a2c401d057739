# The song view's costs on the real server: build/bench/tb_song_view_bench (run by hand). It
# needs the headless server of the test harness, so it exists in builds with tests.
if(TARGET tinderbolt_test_server AND TARGET tb_song_view)
    tinderbolt_add_benchmark(tb_song_view_bench
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/ClipGridBench.cpp
        DEPENDS tb_song_view tinderbolt_test_server)
endif()
