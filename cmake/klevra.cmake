# Helpers shared by every folder.

# Driver code has no RTTI, so its vtables carry no type information; the sanitizer's vptr check in
# code with RTTI that calls a driver object (tests, the kernel-streaming ports) would report every
# such call. The rest of UndefinedBehaviorSanitizer stays on.
if(KLEVRA_SANITIZE)
  add_compile_options(-fno-sanitize=vptr)
endif()

# Kernel code: what a driver could use. No exceptions, no RTTI.
function(klevra_driver_options target)
  target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-fno-exceptions -fno-rtti>)
endfunction()

# klevra_add_test(<name> SOURCES <files...> LIBS <libs...>)
# One GoogleTest executable, its cases registered with CTest one by one. Its main is
# platform_testing's: every test starts on a fresh kernel and machine and fails when it leaks pool.
function(klevra_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  if(TARGET platform_testing)
    set(test_main platform_testing)
  else()
    set(test_main GTest::gtest_main)
  endif()
  target_link_libraries(${name} PRIVATE ${T_LIBS} ${test_main} GTest::gtest GTest::gmock Threads::Threads)
  target_compile_definitions(${name} PRIVATE
    KLEVRA_SOURCE_ROOT="${KLEVRA_SOURCE_ROOT}"
    KLEVRA_SHARED_DATA="${KLEVRA_SHARED_DATA}"
    KLEVRA_BINARY_ROOT="${CMAKE_BINARY_DIR}")
  # Parameterised cases are named by their name generators alone (not by a dump of the parameter
  # bytes, which differs between builds), so `ctest -R` finds them by a stable name.
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES PROPERTIES TIMEOUT 300)
endfunction()

# klevra_folder_library(<name> [DRIVER] [INCLUDE <dir>] [LIBS <libs...>])
# One static library from every .cpp under the calling folder (tests/ and bench/ excluded), so
# that adding a file needs no edit here. DRIVER builds it as kernel code.
function(klevra_folder_library name)
  cmake_parse_arguments(L "DRIVER" "INCLUDE" "LIBS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  list(FILTER sources EXCLUDE REGEX "/tests/|/bench/")
  if(NOT L_INCLUDE)
    set(L_INCLUDE ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${L_INCLUDE})
    target_link_libraries(${name} PUBLIC ${L_LIBS})
    if(L_DRIVER)
      klevra_driver_options(${name})
    endif()
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${L_INCLUDE})
    target_link_libraries(${name} INTERFACE ${L_LIBS})
  endif()
endfunction()

# klevra_folder_tests(<name> LIBS <libs...>): one test program from every .cpp in the calling
# folder (a folder's tests/).
function(klevra_folder_tests name)
  cmake_parse_arguments(T "" "" "LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(sources)
    klevra_add_test(${name} SOURCES ${sources} LIBS ${T_LIBS})
  endif()
endfunction()
