# The tuner on plucks made from numbers: error in cents per note, wrong
# notes, time to the first reading, silence and noise.
add_executable(bench_tuner ${CMAKE_CURRENT_LIST_DIR}/bench_tuner.cpp)
target_link_libraries(bench_tuner PRIVATE virsalon_tuner virsalon_common)
