# Player mode: chord timing with the real timers, memory of a long sequence.
add_executable(bench_player ${CMAKE_CURRENT_LIST_DIR}/bench_player.cpp)
target_link_libraries(bench_player PRIVATE virsalon_app virsalon_player virsalon_base virsalon_common)
target_compile_definitions(bench_player PRIVATE VIRSALON_DATA_DIR="${VIRSALON_DATA_DIR}")
add_dependencies(bench_player virsalon_data)
# The stand-in mpv of the music and silent runs speaks the IPC over a local socket.
target_link_libraries(bench_player PRIVATE virsalon_media Qt6::Network)
