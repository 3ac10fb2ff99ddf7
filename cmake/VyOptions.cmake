# Compiler settings shared by every target of the project.

# Q_FOREACH stays available: the chart library's header uses it.
add_compile_definitions(QT_DISABLE_DEPRECATED_UP_TO=0x050F00)

if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    add_compile_options(-Wall -Wextra -Wno-unused-parameter)
endif()

# Warnings as errors for every target of the project (scripts/test turns this on). Qt's and the
# standard library's headers are system headers, so what the compiler finds in them is not
# reported, with one exception: the warnings of GCC's optimiser (bounds, string and use-after-free
# checks) are reported inside whatever header code was inlined into ours, where they are often
# false alarms about that header code. Those stay warnings.
option(VY_WERROR "Treat compiler warnings as errors" OFF)
if(VY_WERROR AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    add_compile_options(-Werror)
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        add_compile_options(-Wno-error=array-bounds -Wno-error=stringop-overflow
                            -Wno-error=stringop-overread -Wno-error=restrict
                            -Wno-error=maybe-uninitialized -Wno-error=free-nonheap-object
                            -Wno-error=use-after-free -Wno-error=dangling-pointer)
    endif()
endif()

string(TOLOWER "${VY_SANITIZE}" vy_sanitize)
if(vy_sanitize STREQUAL "thread")
    # ThreadSanitizer for the threaded tests (scripts/test --tsan). Debian's Qt is not built with
    # it, so ordering that Qt's own locks and queued calls give is invisible to it.
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
elseif(vy_sanitize)
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer
                        -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
endif()

if(VY_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        message(FATAL_ERROR "VY_FUZZ needs clang (configure with CXX=clang++-14 CC=clang-14)")
    endif()
    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
endif()
