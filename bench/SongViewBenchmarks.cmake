# The song view's costs on the real server of the test harness, so they exist in builds with
# tests (run by hand): build/bench/tb_song_view_bench times one paint of a 64-track song of 32
# patterns a track at 1920 pixels, one play-marker tick, one play-position broadcast to 16
# callbacks, the track list's row update over 128 tracks and a 10 000-point curve's raster;
# build/bench/tb_clip_grid_bench one
# tick of a 64 x 32 clip grid; build/bench/tb_track_inspector_bench one track change of an inspector
# with 8 effects and 8 sends.
if(TARGET tinderbolt_test_server AND TARGET tb_song_view)
    tinderbolt_add_benchmark(tb_song_view_bench
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/SongViewBench.cpp
        DEPENDS tb_song_view tinderbolt_test_server)
    add_test(NAME song_view_bench_smoke COMMAND tb_song_view_bench --benchmark_min_time=0.01)
    set_tests_properties(song_view_bench_smoke PROPERTIES LABELS bench TIMEOUT 300)
    tinderbolt_add_benchmark(tb_clip_grid_bench
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/ClipGridBench.cpp
        DEPENDS tb_song_view tinderbolt_test_server)
    tinderbolt_add_benchmark(tb_track_inspector_bench
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/TrackInspectorBench.cpp
        DEPENDS tb_song_view tinderbolt_test_server)
endif()
