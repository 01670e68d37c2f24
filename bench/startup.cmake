# Start-up against a bare Qt window; run under an X server:
#   Xvfb :95 & DISPLAY=:95 bench/bench_startup 30 app/virsalon bench/startup_probe bundle
add_executable(startup_probe ${CMAKE_CURRENT_LIST_DIR}/startup_probe.cpp)
target_link_libraries(startup_probe PRIVATE Qt6::Widgets virsalon_common)
add_executable(bench_startup ${CMAKE_CURRENT_LIST_DIR}/bench_startup.cpp)
target_link_libraries(bench_startup PRIVATE virsalon_common)
add_dependencies(bench_startup startup_probe virsalon)
