# Sequence files: reading, normalising and decoding chord lines; the text of
# the interval field.
add_library(virsalon_player STATIC
    ${CMAKE_CURRENT_LIST_DIR}/sequence.cpp ${CMAKE_CURRENT_LIST_DIR}/sequence.h
    ${CMAKE_CURRENT_LIST_DIR}/tempotext.cpp ${CMAKE_CURRENT_LIST_DIR}/tempotext.h)
target_include_directories(virsalon_player PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(virsalon_player PUBLIC Qt6::Core virsalon_text PRIVATE virsalon_common)
