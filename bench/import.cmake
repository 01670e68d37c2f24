# Songs: importing a long chord sheet.
add_executable(bench_import ${CMAKE_CURRENT_LIST_DIR}/bench_import.cpp)
target_link_libraries(bench_import PRIVATE virsalon_songs virsalon_chords virsalon_common)
target_compile_definitions(bench_import PRIVATE VIRSALON_DATA_DIR="${VIRSALON_DATA_DIR}")
add_dependencies(bench_import virsalon_data)
