# Benchmarks of the built-in processor base on the audio thread: a parameter change and the wait
# at the entry of a block while other threads change parameters.
add_executable(tb_plugins_bench ${CMAKE_CURRENT_LIST_DIR}/PluginBench.cpp)
tinderbolt_project_settings(tb_plugins_bench)
target_link_libraries(tb_plugins_bench PRIVATE tb_plugins benchmark::benchmark)
set_target_properties(tb_plugins_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${PROJECT_BINARY_DIR}/bench")
