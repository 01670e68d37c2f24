# The voicing generator: every chord type at every root; the chord finder.
add_executable(bench_voicings ${CMAKE_CURRENT_LIST_DIR}/bench_voicings.cpp)
target_link_libraries(bench_voicings PRIVATE virsalon_chords virsalon_common)
target_compile_definitions(bench_voicings PRIVATE VIRSALON_DATA_DIR="${VIRSALON_DATA_DIR}")
add_dependencies(bench_voicings virsalon_data)
