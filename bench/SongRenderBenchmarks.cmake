# A generated 16-track song rendered through the song's block step, on one core and on the
# "SignalChain Pool".
tinderbolt_add_benchmark(tb_song_render_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/SongRenderBench.cpp DEPENDS tb_model tb_instruments tb_midi_effects)
