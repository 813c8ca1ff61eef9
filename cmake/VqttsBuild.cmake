# Shared build settings and the helpers every folder uses to declare its targets.

add_library(vqtts_warnings INTERFACE)
target_compile_options(vqtts_warnings INTERFACE -Wall -Wextra $<$<BOOL:${VQTTS_WERROR}>:-Werror>)

if(VQTTS_FUZZ)
  # Everything gets coverage instrumentation and the sanitizers; fuzz targets add libFuzzer.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
elseif(VQTTS_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
elseif(VQTTS_TSAN)
  # Asio's headers use std::atomic_thread_fence, which the sanitizer does not model; gcc warns
  # about every use. Our own code uses no fences.
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer -Wno-tsan)
  add_link_options(-fsanitize=thread)
  # Locks the sanitizer cannot see (inside the C library) are named in tsan.supp.
  set(VQTTS_TEST_ENVIRONMENT "TSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/cmake/tsan.supp")
endif()

# vqtts_add_core_library(NAME SOURCES... [DEPENDS libs...])
# A static library for one core folder; its headers are included as "Folder/header.h".
function(vqtts_add_core_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPENDS} PRIVATE vqtts_warnings)
endfunction()

# vqtts_add_program(NAME SOURCES... [DEPENDS libs...] [DESCRIPTION text])
# A program in the program folder, carrying the project's version section; the package installs
# every such program.
function(vqtts_add_program name)
  cmake_parse_arguments(ARG "" "DESCRIPTION" "SOURCES;DEPENDS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  set_property(GLOBAL APPEND PROPERTY VQTTS_PROGRAMS ${name})
  target_link_libraries(${name} PRIVATE ${ARG_DEPENDS} vqtts_warnings)
  vqtts_add_version_section(${name} "${ARG_DESCRIPTION}")
endfunction()

# vqtts_add_test_suite(NAME LABEL label SOURCES... [DEPENDS libs...])
# One GoogleTest executable per folder; every test carries the subsystem label.
function(vqtts_add_test_suite name)
  cmake_parse_arguments(ARG "" "LABEL" "SOURCES;DEPENDS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPENDS} GTest::gtest GTest::gmock GTest::gtest_main vqtts_warnings)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_compile_definitions(${name} PRIVATE
    VQTTS_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    VQTTS_PROGRAM_DIR="${VQTTS_PROGRAM_DIR}")
  set(environment)
  if(VQTTS_TEST_ENVIRONMENT)
    set(environment ENVIRONMENT "${VQTTS_TEST_ENVIRONMENT}")
  endif()
  # A system root of the tests' own (empty unless a test fills it), so that the codec registry
  # of a VQTTS installed on the machine (/etc/vqtts/codecs.ini) never changes what they load.
  gtest_discover_tests(${name}
    PROPERTIES LABELS ${ARG_LABEL} ${environment}
      ENVIRONMENT_MODIFICATION "VQTTS_SYSROOT=set:${CMAKE_BINARY_DIR}/tests/sysroot"
    DISCOVERY_TIMEOUT 60)
endfunction()
