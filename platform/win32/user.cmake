# The user-mode stand-in's own needs: the kernel stand-in (machine thread, I/O manager), dlopen,
# and its tests.
target_link_libraries(platform_win32 PUBLIC platform_km ${CMAKE_DL_LIBS})

# klevra_win32_crt(<target>): the target's fopen, freopen, remove and rename take Windows names
# on the machine root (see crt/win32_crt.h). For the system's user-mode programs only: tests and
# the platform keep the C library's calls on host paths.
function(klevra_win32_crt target)
  target_compile_options(${target} PRIVATE "SHELL:-include ${KLEVRA_SOURCE_ROOT}/platform/win32/crt/win32_crt.h")
endfunction()

add_subdirectory(tests)
