# Helpers that turn the files of a tests/<subsystem>/ folder into CTest entries.
#
#   tst_<name>.cpp    one Qt Test executable, run by default
#   bench_<name>.cpp  one benchmark executable, CTest label "bench" (not run by scripts/test)
#   fuzz_<name>.cpp   one libFuzzer target, built only with -DVY_FUZZ=ON
#
# Every test, benchmark and fuzz executable has tests/support/testsandbox.cpp built in: before its
# main it moves HOME and the XDG folders into a temporary home of its own (or the one it was started
# in), so that however it is started it never touches the settings, logs or documents of the
# account that runs it. CTest runs each test through tests/support/runtest.sh, which makes that
# home for the test and everything it starts, and sets TZ=UTC and the offscreen platform.

set(VY_TEST_RUNNER "${CMAKE_SOURCE_DIR}/tests/support/runtest.sh")
# Compiled once, linked into each executable as an object (a static library's would be left out:
# nothing calls it).
add_library(vy_testsandbox OBJECT "${CMAKE_SOURCE_DIR}/tests/support/testsandbox.cpp")
# The watch of a test's time (tests/support/testdeadline.cpp), in every test and benchmark.
add_library(vy_testdeadline OBJECT "${CMAKE_SOURCE_DIR}/tests/support/testdeadline.cpp")
target_include_directories(vy_testdeadline PRIVATE "${CMAKE_SOURCE_DIR}")
target_link_libraries(vy_testdeadline PRIVATE Qt6::Core)

# The ThreadSanitizer build (scripts/test --tsan) adds to each test executable
# tests/support/tsanchildren.cpp, which turns the memory-sharing clone QProcess starts a child
# with into a fork ThreadSanitizer can follow (why: see that file); its clone is exported, so that
# it is the one Qt's libraries call.
string(TOLOWER "${VY_SANITIZE}" vy_test_sanitize)
if(vy_test_sanitize STREQUAL "thread")
    set(VY_TEST_TSAN ON)
else()
    set(VY_TEST_TSAN OFF)
endif()

# vy_add_test(<name> SOURCES ... [LIBS ...] [LABELS ...] [TIMEOUT s] [ENV VAR=value ...])
function(vy_add_test name)
    cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS;LABELS;ENV" ${ARGN})
    if(VY_FUZZ)
        return()
    endif()
    add_executable(${name} ${ARG_SOURCES} $<TARGET_OBJECTS:vy_testsandbox>
                           $<TARGET_OBJECTS:vy_testdeadline>)
    target_link_libraries(${name} PRIVATE Qt6::Test ${ARG_LIBS})
    if(VY_TEST_TSAN)
        target_sources(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests/support/tsanchildren.cpp)
        target_link_libraries(${name} PRIVATE ${CMAKE_DL_LIBS})
        target_link_options(${name} PRIVATE "LINKER:--export-dynamic-symbol=clone")
    endif()
    add_test(NAME ${name} COMMAND ${VY_TEST_RUNNER} $<TARGET_FILE:${name}>)
    # A time-out guards against a hang, not against a slow machine: it leaves room for a machine
    # twenty times slower than a quiet one, in the sanitizer build. CTest's own default, 25
    # minutes, does so for every test that takes up to 75 s there; a longer one sets its own
    # (TIMEOUT, or set_tests_properties in its folder, with its quiet time beside it). A hang
    # inside a bounded wait fails long before (tests/support/hangbound.h), and a test whose time
    # runs out says so (tests/support/testdeadline.cpp).
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 1500)
    endif()
    set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT})
    if(ARG_LABELS)
        set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}")
    endif()
    if(ARG_ENV)
        set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT ${ARG_ENV})
    endif()
endfunction()

# ThreadSanitizer does the same work several times slower (tst_remotesupportrelay's chat flood:
# 28 s in the sanitizer build, 175 s there, most of it in its allocator, which maps and unmaps
# every large block Qt's text layout asks for), so there every test of the calling folder gets
# three times its time-out, the ones its folder set included. Deferred to the end of the folder,
# with VY_TEST_TIMEOUT (vy_tell_timeouts).
function(vy_scale_timeouts)
    get_property(names DIRECTORY PROPERTY TESTS)
    foreach(name IN LISTS names)
        get_test_property(${name} TIMEOUT timeout)
        if(timeout)
            math(EXPR timeout "${timeout} * 3")
            set_tests_properties(${name} PROPERTIES TIMEOUT ${timeout})
        endif()
    endforeach()
endfunction()

# vy_add_fuzzer(<name> SOURCES ... [LIBS ...]): every target also gets the fuzz support (its seed
# writer, the input reader, the scripted serial line) and the test home.
function(vy_add_fuzzer name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    if(NOT VY_FUZZ)
        return()
    endif()
    add_executable(${name} ${ARG_SOURCES} $<TARGET_OBJECTS:vy_testsandbox>)
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} vy_fuzzsupport)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
endfunction()

# Gives every test of the calling folder its CTest time-out as VY_TEST_TIMEOUT, from which
# runtest.sh works out when the test's time runs out (tests/support/testdeadline.cpp). Deferred to
# the end of the folder, after every entry's own time-out is set.
function(vy_tell_timeouts)
    get_property(names DIRECTORY PROPERTY TESTS)
    foreach(name IN LISTS names)
        get_test_property(${name} TIMEOUT timeout)
        if(timeout)
            set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT "VY_TEST_TIMEOUT=${timeout}")
        endif()
    endforeach()
endfunction()

# vy_glob_tests(LIBS ... [TIMEOUT s]): one entry per tst_/bench_/fuzz_ source of the calling folder.
# Extra sources shared by the folder's tests can be listed with COMMON.
function(vy_glob_tests)
    cmake_parse_arguments(ARG "" "TIMEOUT" "LIBS;COMMON" ${ARGN})
    file(GLOB tests CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/tst_*.cpp")
    file(GLOB benches CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/bench_*.cpp")
    file(GLOB fuzzers CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/fuzz_*.cpp")
    foreach(src IN LISTS tests)
        get_filename_component(name "${src}" NAME_WE)
        vy_add_test(${name} SOURCES ${src} ${ARG_COMMON} LIBS ${ARG_LIBS} TIMEOUT ${ARG_TIMEOUT})
    endforeach()
    foreach(src IN LISTS benches)
        get_filename_component(name "${src}" NAME_WE)
        # On disk, not in memory (runtest.sh): a benchmark's figures include what the disk costs.
        vy_add_test(${name} SOURCES ${src} ${ARG_COMMON} LIBS ${ARG_LIBS} LABELS bench TIMEOUT 1800
                    ENV "VY_TEST_MEMORY=")
    endforeach()
    foreach(src IN LISTS fuzzers)
        get_filename_component(name "${src}" NAME_WE)
        vy_add_fuzzer(${name} SOURCES ${src} LIBS ${ARG_LIBS})
    endforeach()
    get_property(told DIRECTORY PROPERTY VY_TIMEOUTS_TOLD)
    if(NOT told AND NOT VY_FUZZ)
        set_property(DIRECTORY PROPERTY VY_TIMEOUTS_TOLD ON)
        # In order: scaled for ThreadSanitizer first, then told to each test.
        if(VY_TEST_TSAN)
            cmake_language(DEFER CALL vy_scale_timeouts)
        endif()
        cmake_language(DEFER CALL vy_tell_timeouts)
    endif()
endfunction()
