# The toolkit's meter path: the audio side's post and the message thread's pass over the meters.
tinderbolt_add_benchmark(tb_ui_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/UiBench.cpp DEPENDS tb_ui)
