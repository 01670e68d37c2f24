# Listening: chord and beat recognition and fitting, scored on rendered songs.
add_executable(bench_listen ${CMAKE_CURRENT_LIST_DIR}/bench_listen.cpp)
target_link_libraries(bench_listen PRIVATE virsalon_listen virsalon_songs virsalon_chords virsalon_common)
target_compile_definitions(bench_listen PRIVATE VIRSALON_DATA_DIR="${VIRSALON_DATA_DIR}")
add_dependencies(bench_listen virsalon_data)
