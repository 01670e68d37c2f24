# Songs: chord sheets into sequences, timing a sequence by presses along the
# music, sequences out as ChordPro sheets.
add_library(virsalon_songs STATIC
    ${CMAKE_CURRENT_LIST_DIR}/chordproexport.cpp ${CMAKE_CURRENT_LIST_DIR}/chordproexport.h
    ${CMAKE_CURRENT_LIST_DIR}/plywriter.cpp ${CMAKE_CURRENT_LIST_DIR}/plywriter.h
    ${CMAKE_CURRENT_LIST_DIR}/sheetimport.cpp ${CMAKE_CURRENT_LIST_DIR}/sheetimport.h
    ${CMAKE_CURRENT_LIST_DIR}/taprecorder.cpp ${CMAKE_CURRENT_LIST_DIR}/taprecorder.h)
target_include_directories(virsalon_songs PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(virsalon_songs
    PUBLIC Qt6::Core virsalon_player virsalon_player_timers virsalon_chords
    PRIVATE virsalon_common virsalon_text)
