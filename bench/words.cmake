# Songs: opening a sequence with a long words file, and finding each chord's words;
# the same in the window, with the words panel.
add_executable(bench_words ${CMAKE_CURRENT_LIST_DIR}/bench_words.cpp)
target_link_libraries(bench_words PRIVATE virsalon_app virsalon_songs virsalon_chords virsalon_common)
target_compile_definitions(bench_words PRIVATE VIRSALON_DATA_DIR="${VIRSALON_DATA_DIR}")
add_dependencies(bench_words virsalon_data)
