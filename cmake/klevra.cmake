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
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  add_executable(${name} ${T_SOURCES})
  set_target_properties(${name} PROPERTIES ENABLE_EXPORTS ON)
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
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES PROPERTIES TIMEOUT ${T_TIMEOUT})
endfunction()

# The build form of DLLs. The simulated machine runs every program in one host process, and a DLL
# a program loads (pelvox, Brisko, KessoVmix) calls the platform: it must reach the program's
# registry, processes, handles, pool and clock, never a copy of its own. So the platform stays in
# static libraries linked into programs only; every program exports its symbols (ENABLE_EXPORTS)
# and a DLL is linked without the platform, its platform calls bound by the loader to the program
# that loads it. A program that loads DLLs takes its platform libraries whole (klevra_dll_host),
# so that a platform function it does not call itself is still there for a DLL. (Shared platform
# libraries would not do: the pool's replacement of the global operator new and delete must be in
# the program, ahead of the sanitizer's.)
# klevra_folder_library(<name> [DRIVER] [INCLUDE <dir>] [LIBS <libs...>])
# One library from every .cpp under the calling folder (tests/, bench/ and sub folders that build
# themselves excluded), so that adding a file needs no edit here. DRIVER builds it as kernel code.
function(klevra_folder_library name)
  cmake_parse_arguments(L "DRIVER" "INCLUDE" "LIBS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  list(FILTER sources EXCLUDE REGEX "/tests/|/bench/")
  # A sub folder with a CMakeLists.txt of its own builds itself (a DLL beside its stand-ins).
  file(GLOB_RECURSE own_builds CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
  foreach(own IN LISTS own_builds)
    get_filename_component(own_dir ${own} DIRECTORY)
    list(FILTER sources EXCLUDE REGEX "^${own_dir}/")
  endforeach()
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

# klevra_add_resources(<target> <script.rc> [MODULE <file name>] [INCLUDE <dirs...>] [DEPENDS <files...>])
# Compiles the resource script into the target's resource table (platform/win32/rc): a program's
# table is found by its file name (MODULE, default the target's output name with .exe), a shared
# library's through its export. The script's #include files and the files it names are searched
# in the script's folder, then INCLUDE, then the platform's headers. DEPENDS names files the build
# makes that the script uses.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
function(klevra_add_resources target script)
  cmake_parse_arguments(R "" "MODULE" "INCLUDE;DEPENDS" ${ARGN})
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "SHARED_LIBRARY" OR type STREQUAL "MODULE_LIBRARY")
    set(kind dll)
    set(suffix .dll)
  else()
    set(kind exe)
    set(suffix .exe)
  endif()
  if(NOT R_MODULE)
    get_target_property(output ${target} OUTPUT_NAME)
    if(NOT output)
      set(output ${target})
    endif()
    set(R_MODULE ${output}${suffix})
  endif()
  get_filename_component(script_path ${script} ABSOLUTE)
  set(compiler ${KLEVRA_SOURCE_ROOT}/platform/win32/rc/resource_compiler.py)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}_resources.cpp)
  set(include_args)
  foreach(dir IN LISTS R_INCLUDE)
    list(APPEND include_args -I ${dir})
  endforeach()
  list(APPEND include_args -I ${KLEVRA_SOURCE_ROOT}/platform/include)
  add_custom_command(OUTPUT ${out}
    COMMAND ${Python3_EXECUTABLE} ${compiler} --module ${R_MODULE} --kind ${kind} ${include_args}
            --depfile ${out}.d ${script_path} ${out}
    DEPENDS ${script_path} ${compiler} ${R_DEPENDS}
    DEPFILE ${out}.d
    COMMENT "Compiling resources ${script}"
    VERBATIM)
  target_sources(${target} PRIVATE ${out})
  set_source_files_properties(${out} PROPERTIES INCLUDE_DIRECTORIES ${KLEVRA_SOURCE_ROOT}/platform)
endfunction()

# klevra_add_dll(<name> SOURCES <files...> [LIBS <libs...>] [OUTPUT_NAME <file name>])
# A Windows DLL of the machine (its file "<name>.dll"), loaded by LoadLibrary or COM after being
# copied into the machine. It sees the platform's headers and links none of the platform (see the
# build form above); LIBS are the system code it is made of. Exports are the functions marked
# __attribute__((visibility("default"))) with extern "C" names, as a .def file would list them.
function(klevra_add_dll name)
  cmake_parse_arguments(D "" "OUTPUT_NAME" "SOURCES;LIBS" ${ARGN})
  add_library(${name} SHARED ${D_SOURCES})
  if(NOT D_OUTPUT_NAME)
    set(D_OUTPUT_NAME ${name})
  endif()
  set_target_properties(${name} PROPERTIES PREFIX "" SUFFIX ".dll" OUTPUT_NAME ${D_OUTPUT_NAME}
    CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  # The platform's headers as a program sees them, the audio headers (mmsystem.h) included.
  target_include_directories(${name} PRIVATE ${KLEVRA_SOURCE_ROOT}/platform/include ${KLEVRA_SOURCE_ROOT}/platform
                             ${KLEVRA_SOURCE_ROOT}/platform/mmaudio)
  foreach(lib IN LISTS D_LIBS)
    if(lib MATCHES "^platform_")
      message(FATAL_ERROR "DLL ${name} links ${lib}: a DLL uses the platform of the program that loads it")
    endif()
  endforeach()
  target_link_libraries(${name} PRIVATE ${D_LIBS})
  # The system code a DLL is made of is its own, as on Windows: not exported, not interposed.
  target_link_options(${name} PRIVATE -Wl,--exclude-libs,ALL)
endfunction()

# klevra_add_program(<name> SOURCES <files...> [LIBS <libs...>] [MFC])
# A program of the machine ("<name>.exe") built as a loadable image: the machine starts it by
# loading an instance of the image into each new process (win32::InstallProgramImage), so that its
# globals are that process's own, as an executable's are, even with two copies running at once.
# Built as a DLL is (see above): it sees the platform's headers and links none of the platform,
# which the program hosting the machine provides (klevra_dll_host). MFC programs get the entry
# that MFC's own module gives an executable (WinMain running the program's application object).
function(klevra_add_program name)
  cmake_parse_arguments(P "MFC" "" "SOURCES;LIBS" ${ARGN})
  set(sources ${P_SOURCES})
  if(P_MFC)
    list(APPEND sources ${KLEVRA_SOURCE_ROOT}/platform/mfc/program_entry/win_main.cpp)
  endif()
  klevra_add_dll(${name} SOURCES ${sources} LIBS ${P_LIBS})
  set_target_properties(${name} PROPERTIES SUFFIX ".exe")
endfunction()

# klevra_dll_host(<program> <platform libraries...>)
# The program loads DLLs: the named platform libraries go into it whole, so that every platform
# function is there for a DLL to bind to.
function(klevra_dll_host target)
  set(options "LINKER:--whole-archive")
  foreach(lib IN LISTS ARGN)
    list(APPEND options $<TARGET_FILE:${lib}>)
    add_dependencies(${target} ${lib})
  endforeach()
  list(APPEND options "LINKER:--no-whole-archive")
  target_link_options(${target} PRIVATE ${options})
endfunction()

# klevra_check_folders(<folders>): every folder of the list has a CMakeLists.txt, and every folder
# of the source tree that has one is in the list or added by another folder's CMakeLists.txt
# (tests/ and the like), so that no folder stays out of the build unnoticed.
function(klevra_check_folders folders)
  foreach(folder IN LISTS folders)
    if(NOT EXISTS ${CMAKE_SOURCE_DIR}/${folder}/CMakeLists.txt)
      message(FATAL_ERROR "${folder} is in KLEVRA_FOLDERS but has no CMakeLists.txt")
    endif()
  endforeach()
  # Every folder with a CMakeLists.txt, build folders left out, and the scripts that may add one.
  set(found)
  set(scripts CMakeLists.txt)
  file(GLOB tops LIST_DIRECTORIES true RELATIVE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/*)
  foreach(top IN LISTS tops)
    if(IS_DIRECTORY ${CMAKE_SOURCE_DIR}/${top} AND NOT top MATCHES "^(build|\\.)"
       AND NOT EXISTS ${CMAKE_SOURCE_DIR}/${top}/CMakeCache.txt)
      file(GLOB_RECURSE lists RELATIVE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/${top}/CMakeLists.txt)
      file(GLOB_RECURSE included RELATIVE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/${top}/*.cmake)
      list(APPEND found ${lists})
      list(APPEND scripts ${lists} ${included})
    endif()
  endforeach()
  # The folders that other folders' scripts add (a path relative to the script's folder, or from
  # the source root).
  set(added)
  foreach(lists IN LISTS scripts)
    get_filename_component(owner ${lists} DIRECTORY)
    file(STRINGS ${CMAKE_SOURCE_DIR}/${lists} calls REGEX "add_subdirectory\\(")
    foreach(call IN LISTS calls)
      string(REGEX REPLACE ".*add_subdirectory\\(([^ )]+).*" "\\1" target "${call}")
      string(REGEX REPLACE "^\\$\\{(KLEVRA_SOURCE_ROOT|CMAKE_SOURCE_DIR)\\}/" "" rooted "${target}")
      if(rooted STREQUAL target AND owner)
        list(APPEND added ${owner}/${target})
      elseif(rooted STREQUAL target)
        list(APPEND added ${target})
      else()
        list(APPEND added ${rooted})
      endif()
    endforeach()
  endforeach()
  foreach(lists IN LISTS found)
    get_filename_component(folder ${lists} DIRECTORY)
    # A CMakeLists.txt of comments only builds nothing (it keeps a folder's sources out of the
    # library of the folder above it).
    file(STRINGS ${CMAKE_SOURCE_DIR}/${lists} commands REGEX "^[ \t]*[^# \t]")
    if(NOT commands)
      continue()
    endif()
    if(NOT folder IN_LIST folders AND NOT folder IN_LIST added)
      message(FATAL_ERROR "${folder} has a CMakeLists.txt but is not in KLEVRA_FOLDERS (CMakeLists.txt): "
                          "add it there in its layer's place")
    endif()
  endforeach()
endfunction()
