# Start-up against a bare Qt window and against one that draws a line of text;
# run under an X server:
#   Xvfb :95 & DISPLAY=:95 bench/bench_startup 30 app/virsalon bench/startup_probe bundle bench/startup_text_probe
add_executable(startup_probe ${CMAKE_CURRENT_LIST_DIR}/startup_probe.cpp)
target_link_libraries(startup_probe PRIVATE Qt6::Widgets virsalon_common)
add_executable(startup_text_probe ${CMAKE_CURRENT_LIST_DIR}/startup_probe.cpp)
target_compile_definitions(startup_text_probe PRIVATE PROBE_DRAWS_TEXT)
target_include_directories(startup_text_probe PRIVATE ${PROJECT_SOURCE_DIR}/app)
target_link_libraries(startup_text_probe PRIVATE Qt6::Widgets virsalon_common)
add_executable(bench_startup ${CMAKE_CURRENT_LIST_DIR}/bench_startup.cpp)
target_link_libraries(bench_startup PRIVATE virsalon_common)
add_dependencies(bench_startup startup_probe startup_text_probe virsalon)
