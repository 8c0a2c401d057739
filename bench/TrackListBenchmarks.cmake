# The song view's track list: a row pass over a large song on the real server (the tests' headless
# server harness, so only with the tests).
if(TINDERBOLT_BUILD_TESTS)
    tinderbolt_add_benchmark(tb_track_list_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/TrackListBench.cpp
        DEPENDS tb_song_view tinderbolt_test_server)
endif()
