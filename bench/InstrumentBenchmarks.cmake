# The built-in instruments: CPU time of 512-frame blocks at 44.1 kHz with k voices sounding per
# instrument (and voices per core), and the render of a ten-second drum layer.
tinderbolt_add_benchmark(instrument_voices SOURCES ${CMAKE_CURRENT_LIST_DIR}/InstrumentBench.cpp DEPENDS tb_model tb_midi_effects)
