# Compiler settings shared by every target of the project.

# Q_FOREACH stays available: the chart library's header uses it.
add_compile_definitions(QT_DISABLE_DEPRECATED_UP_TO=0x050F00)

if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    add_compile_options(-Wall -Wextra -Wno-unused-parameter)
endif()

string(TOLOWER "${VY_SANITIZE}" vy_sanitize)
if(vy_sanitize STREQUAL "thread")
    # The threaded tests (both workers, the downloads, the window) run clean under it; see
    # scripts/test --tsan.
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
