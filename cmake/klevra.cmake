# Helpers shared by every folder.

# Kernel code: what a driver could use. No exceptions, no RTTI.
function(klevra_driver_options target)
  target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-fno-exceptions -fno-rtti>)
endfunction()

# klevra_add_test(<name> SOURCES <files...> LIBS <libs...>)
# One GoogleTest executable, its cases registered with CTest one by one.
function(klevra_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
  target_compile_definitions(${name} PRIVATE
    KLEVRA_SOURCE_ROOT="${KLEVRA_SOURCE_ROOT}"
    KLEVRA_SHARED_DATA="${KLEVRA_SHARED_DATA}"
    KLEVRA_BINARY_ROOT="${CMAKE_BINARY_DIR}")
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
endfunction()
