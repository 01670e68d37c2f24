# Identify mode: the chord pipeline, the board and the start-up.
add_executable(bench_identify ${CMAKE_CURRENT_LIST_DIR}/bench_identify.cpp)
target_link_libraries(bench_identify PRIVATE virsalon_app virsalon_common)
target_compile_definitions(bench_identify PRIVATE VIRSALON_DATA_DIR="${VIRSALON_DATA_DIR}")
add_dependencies(bench_identify virsalon_data)
