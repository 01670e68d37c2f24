# Sequence files: reading, normalising and decoding chord lines; the text of
# the interval field; the timed chain of player mode (count-in, lead-in,
# chords, end, stop and rewind, on the timers or following the music).
add_library(virsalon_player STATIC
    ${CMAKE_CURRENT_LIST_DIR}/sequence.cpp ${CMAKE_CURRENT_LIST_DIR}/sequence.h
    ${CMAKE_CURRENT_LIST_DIR}/tempotext.cpp ${CMAKE_CURRENT_LIST_DIR}/tempotext.h
    ${CMAKE_CURRENT_LIST_DIR}/sequenceplayer.cpp ${CMAKE_CURRENT_LIST_DIR}/sequenceplayer.h)
target_include_directories(virsalon_player PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(virsalon_player PUBLIC Qt6::Core virsalon_text virsalon_player_timers PRIVATE virsalon_common)
