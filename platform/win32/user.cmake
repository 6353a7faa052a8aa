# The user-mode stand-in's own needs: the kernel stand-in (machine thread, I/O manager), dlopen,
# and its tests.
target_link_libraries(platform_win32 PUBLIC platform_km ${CMAKE_DL_LIBS})
add_subdirectory(tests)
