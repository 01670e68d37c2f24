# Hearing and naming chords: naming over the whole library, click to sound.
add_executable(bench_hear ${CMAKE_CURRENT_LIST_DIR}/bench_hear.cpp)
target_link_libraries(bench_hear PRIVATE virsalon_synth virsalon_chords virsalon_common)
target_compile_definitions(bench_hear PRIVATE VIRSALON_DATA_DIR="${VIRSALON_DATA_DIR}")
add_dependencies(bench_hear virsalon_data)
