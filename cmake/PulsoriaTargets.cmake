# Helpers that give every target of the project the same language level, warnings and sanitizers.

# Every test starts with the internet services' addresses on a closed loopback port, so a test
# that forgets its fixture fails instead of reaching out; tests with a fixture set their own.
set(PULSORIA_TEST_SERVICE_ENV PULSORIA_LYRICS_API=http://127.0.0.1:9 PULSORIA_RADIO_API=http://127.0.0.1:9
    PULSORIA_UPDATE_URL=http://127.0.0.1:9/pulsoria/update/manifest.json)

set(PULSORIA_WARNINGS -Wall -Wextra -Werror)

if(PULSORIA_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  # GCC 12 reports false "may be used uninitialized" errors inside std::variant/std::optional moves
  # when AddressSanitizer instruments them; the plain build still checks this warning.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    list(APPEND PULSORIA_WARNINGS -Wno-maybe-uninitialized)
  endif()
  add_link_options(-fsanitize=address,undefined)
endif()
if(PULSORIA_TSAN)
  if(PULSORIA_SANITIZE OR PULSORIA_FUZZ)
    message(FATAL_ERROR "PULSORIA_TSAN is a build of its own: ThreadSanitizer cannot share one with ASan")
  endif()
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
  # GCC 12 warns that ThreadSanitizer does not model std::atomic_thread_fence; the fenced data
  # it guards are atomics themselves, which it does model.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    list(APPEND PULSORIA_WARNINGS -Wno-tsan)
  endif()
  # The one target of this build's "all": the tests marked TSAN (see pulsoria_test).
  add_custom_target(pulsoria_tsan_tests ALL)
endif()
if(PULSORIA_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "PULSORIA_FUZZ needs clang (CXX=clang++ CC=clang)")
  endif()
  # Every library is instrumented for coverage; only the fuzz executables link the fuzzer main.
  # No report is recoverable: undefined behaviour ends the run with a crash input written, as an
  # address error does, so a fuzz run or a replay of the corpus fails on it.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=all)
  add_link_options(-fsanitize=address,undefined)
endif()

# pulsoria_library(<subsystem> SOURCES ... [PUBLIC_LIBS ...] [PRIVATE_LIBS ...])
# Defines pulsoria_<subsystem>; headers are included as "subsystem/File.h" from src/.
function(pulsoria_library sub)
  cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
  set(target pulsoria_${sub})
  add_library(${target} STATIC ${ARG_SOURCES})
  target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_compile_options(${target} PRIVATE ${PULSORIA_WARNINGS})
  target_link_libraries(${target} PUBLIC ${ARG_PUBLIC_LIBS} PRIVATE ${ARG_PRIVATE_LIBS})
endfunction()

# pulsoria_test(<name> LABEL <tier> [TSAN] SOURCES ... LIBS ... [ARGS ...] [ENV ...])
# One GoogleTest executable, registered with CTest under its tier label. Unit tests are
# registered a second time from the sanitizer build when PULSORIA_ASAN_DIR is set; TSAN marks a
# test that starts threads (unit or net), registered again from PULSORIA_TSAN_DIR's ThreadSanitizer
# build under its tier and "tsan".
function(pulsoria_test name)
  cmake_parse_arguments(ARG "TSAN" "LABEL;TIMEOUT" "SOURCES;LIBS;ARGS;ENV" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_compile_options(${name} PRIVATE ${PULSORIA_WARNINGS})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  if(PULSORIA_SANITIZE AND NOT ARG_LABEL STREQUAL "unit")
    return()
  endif()
  if(PULSORIA_TSAN)
    if(NOT ARG_TSAN)
      return()
    endif()
    add_dependencies(pulsoria_tsan_tests ${name})
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 600)
  endif()
  set(env PULSORIA_SOURCE_DIR=${CMAKE_SOURCE_DIR} PULSORIA_BUILD_DIR=${CMAKE_BINARY_DIR} ${PULSORIA_TEST_SERVICE_ENV}
      ${ARG_ENV})
  # Stops at the first race or lock-order inversion; a report exits with 66.
  set(tsan_env "TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:exitcode=66")
  if(PULSORIA_TSAN)
    list(APPEND env ${tsan_env})
  endif()
  add_test(NAME ${name} COMMAND ${name} ${ARG_ARGS} WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
  set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABEL}" TIMEOUT ${ARG_TIMEOUT}
                       ENVIRONMENT "${env}")
  if(ARG_LABEL STREQUAL "unit" AND PULSORIA_ASAN_DIR)
    add_test(NAME ${name}-asan COMMAND ${PULSORIA_ASAN_DIR}/tests/${name} ${ARG_ARGS}
             WORKING_DIRECTORY ${PULSORIA_ASAN_DIR})
    set_tests_properties(${name}-asan PROPERTIES LABELS "unit;asan" TIMEOUT ${ARG_TIMEOUT}
      ENVIRONMENT "${env};ASAN_OPTIONS=detect_leaks=1:abort_on_error=1;UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
  endif()
  if(ARG_TSAN AND PULSORIA_TSAN_DIR)
    add_test(NAME ${name}-tsan COMMAND ${PULSORIA_TSAN_DIR}/tests/${name} ${ARG_ARGS}
             WORKING_DIRECTORY ${PULSORIA_TSAN_DIR})
    set_tests_properties(${name}-tsan PROPERTIES LABELS "${ARG_LABEL};tsan" TIMEOUT ${ARG_TIMEOUT}
                         ENVIRONMENT "${env};${tsan_env}")
  endif()
endfunction()

# pulsoria_script_test(<name> LABEL <tier> COMMAND ...): a test run by a script (shell or python).
function(pulsoria_script_test name)
  cmake_parse_arguments(ARG "" "LABEL;TIMEOUT" "COMMAND;ENV" ${ARGN})
  if(PULSORIA_SANITIZE OR PULSORIA_TSAN)
    return()
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 600)
  endif()
  add_test(NAME ${name} COMMAND ${ARG_COMMAND} WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
  set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABEL}" TIMEOUT ${ARG_TIMEOUT}
    ENVIRONMENT "PULSORIA_SOURCE_DIR=${CMAKE_SOURCE_DIR};PULSORIA_BUILD_DIR=${CMAKE_BINARY_DIR};${PULSORIA_TEST_SERVICE_ENV};${ARG_ENV}")
endfunction()

# pulsoria_fuzz_target(<name> SOURCES ... LIBS ... CORPUS <dir>)
# In the fuzz build: a libFuzzer executable. In the main build: a CTest entry of tier "fuzz"
# that runs the fuzz build's executable once over its seed corpus.
function(pulsoria_fuzz_target name)
  cmake_parse_arguments(ARG "" "CORPUS" "SOURCES;LIBS" ${ARGN})
  if(PULSORIA_FUZZ)
    add_executable(${name} ${ARG_SOURCES})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
    target_compile_options(${name} PRIVATE ${PULSORIA_WARNINGS})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  elseif(PULSORIA_FUZZ_DIR AND NOT PULSORIA_SANITIZE AND NOT PULSORIA_TSAN)
    add_test(NAME ${name} COMMAND ${PULSORIA_FUZZ_DIR}/fuzz/${name} -runs=0 ${ARG_CORPUS})
    set_tests_properties(${name} PROPERTIES LABELS "fuzz" TIMEOUT 600)
  endif()
endfunction()
