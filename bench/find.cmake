# "Найти аккорд…": from the typed symbol to the board painted, on the real window.
add_executable(bench_find ${CMAKE_CURRENT_LIST_DIR}/bench_find.cpp)
target_link_libraries(bench_find PRIVATE virsalon_app virsalon_common)
target_compile_definitions(bench_find PRIVATE VIRSALON_DATA_DIR="${VIRSALON_DATA_DIR}")
add_dependencies(bench_find virsalon_data)
