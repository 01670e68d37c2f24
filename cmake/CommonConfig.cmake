# One set of compile settings for every target of the project.
add_library(virsalon_common INTERFACE)
target_compile_features(virsalon_common INTERFACE cxx_std_20)
target_compile_options(virsalon_common INTERFACE
    -Wall -Wextra -Werror -Wold-style-cast -Woverloaded-virtual -Wnon-virtual-dtor)
target_compile_definitions(virsalon_common INTERFACE
    QT_NO_CAST_FROM_ASCII
    QT_NO_CONTEXTLESS_CONNECT
    QT_DISABLE_DEPRECATED_UP_TO=0x060400)

if(VIRSALON_SANITIZE)
    target_compile_options(virsalon_common INTERFACE
        -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
    target_link_options(virsalon_common INTERFACE -fsanitize=address,undefined)
endif()

# Warnings in Qt's own headers are not ours to fix.
set_property(GLOBAL PROPERTY VIRSALON_COMMON_SET TRUE)

# virsalon_add_test(NAME SOURCES a.cpp b.cpp LIBS lib1 lib2 [WORKING_DIRECTORY dir])
# One QtTest executable, one CTest test, run headless.
function(virsalon_add_test name)
    cmake_parse_arguments(T "" "WORKING_DIRECTORY" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE Qt6::Test virsalon_common ${T_LIBS})
    target_compile_definitions(${name} PRIVATE
        VIRSALON_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
        VIRSALON_FIXTURES_DIR="${CMAKE_CURRENT_SOURCE_DIR}/fixtures"
        VIRSALON_DATA_DIR="${VIRSALON_DATA_DIR}")
    if(NOT T_WORKING_DIRECTORY)
        set(T_WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
    endif()
    add_test(NAME ${name} COMMAND ${name} WORKING_DIRECTORY ${T_WORKING_DIRECTORY})
    set_tests_properties(${name} PROPERTIES
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LC_ALL=C.UTF-8;ASAN_OPTIONS=detect_leaks=1:abort_on_error=1;LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp;UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"
        TIMEOUT 300)
endfunction()
