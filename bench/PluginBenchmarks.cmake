# Benchmarks of the built-in processor base on the audio thread: a parameter change and the wait
# at the entry of a block while other threads change parameters.
tinderbolt_add_benchmark(tb_plugins_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/PluginBench.cpp DEPENDS tb_plugins)
# The sound library: a cached start over 5000 templates and a search build over them.
tinderbolt_add_benchmark(tb_sound_library_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/SoundLibraryBench.cpp DEPENDS tb_plugins)
# The four MIDI effects: a block of dense input over 16 held notes at 64 and 1024 samples.
tinderbolt_add_benchmark(tb_midi_effect_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/MidiEffectBench.cpp DEPENDS tb_midi_effects)
# The process link's request and reply with a child of each build.
tinderbolt_add_benchmark(tb_process_link_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/ProcessLinkBench.cpp DEPENDS tb_process_link)
target_compile_definitions(tb_process_link_bench PRIVATE TINDERBOLT_TEST_CHILD_DIR="${PROJECT_BINARY_DIR}/tests")
if(TARGET tb_link_child)
    add_dependencies(tb_process_link_bench tb_link_child)
endif()
if(TARGET tinderbolt32)
    add_dependencies(tb_process_link_bench tinderbolt32)
endif()
# The block round trip to the 64- and 32-bit containers at 64 and 512 samples, against the bound.
tinderbolt_add_benchmark(tb_container_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/ContainerBench.cpp DEPENDS tb_plugins)
add_dependencies(tb_container_bench tb_container64 tb_fixture_vst2_gain64)
if(TARGET tinderbolt32)
    add_dependencies(tb_container_bench tinderbolt32)
endif()
target_compile_definitions(tb_container_bench PRIVATE
    TINDERBOLT_CONTAINER_DIR="$<TARGET_FILE_DIR:tb_container64>"
    TINDERBOLT_FIXTURE_VST2_DIR="${PROJECT_BINARY_DIR}/tests/fixtures/vst2")
