# The media player connection: the JSON line codec (Qt Core only) and the
# sound companion that drives mpv over its IPC socket (plain POSIX, so that
# the program loads no network library at start-up).
add_library(virsalon_mpvprotocol STATIC
    ${CMAKE_CURRENT_LIST_DIR}/mpvprotocol.cpp ${CMAKE_CURRENT_LIST_DIR}/mpvprotocol.h)
target_include_directories(virsalon_mpvprotocol PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(virsalon_mpvprotocol PUBLIC Qt6::Core PRIVATE virsalon_common)

add_library(virsalon_mpv STATIC
    ${CMAKE_CURRENT_LIST_DIR}/mpvcompanion.cpp ${CMAKE_CURRENT_LIST_DIR}/mpvcompanion.h
    ${CMAKE_CURRENT_LIST_DIR}/unixsocket.cpp ${CMAKE_CURRENT_LIST_DIR}/unixsocket.h)
target_link_libraries(virsalon_mpv
    PUBLIC virsalon_mpvprotocol virsalon_player_timers virsalon_text
    PRIVATE virsalon_common)
