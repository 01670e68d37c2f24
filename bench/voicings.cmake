# The voicing generator: every chord type at every root.
add_executable(bench_voicings ${CMAKE_CURRENT_LIST_DIR}/bench_voicings.cpp)
target_link_libraries(bench_voicings PRIVATE virsalon_chords virsalon_common)
