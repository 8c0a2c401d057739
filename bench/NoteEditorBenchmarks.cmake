# The piano roll's paint over 5000 notes with and without its per-pitch search hints; it runs the
# real server headless, so it is built with the tests' harness.
if(TARGET tinderbolt_test_server)
    tinderbolt_add_benchmark(tb_note_editor_bench
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/NoteEditorBench.cpp
        DEPENDS tb_pattern_editors tinderbolt_test_server)
endif()
