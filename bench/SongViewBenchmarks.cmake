# The song view's costs, reported only: build/bench/tb_song_view_bench. It runs on the headless
# server of the tests' harness, so it is built with the tests.
if(TARGET tinderbolt_test_server)
    tinderbolt_add_benchmark(tb_song_view_bench
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/TrackInspectorBench.cpp
        DEPENDS tb_song_view tinderbolt_test_server)
endif()
