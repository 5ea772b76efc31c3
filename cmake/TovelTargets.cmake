# Helpers that keep every module's CMakeLists.txt short and alike.

# tovel_add_test(<name> SOURCES <files...> [LIBS <targets...>] [SANITIZE]
#                [SECRET_SERVICE] [ENVIRONMENT <VAR=value...>] [LABELS <labels...>])
#
# One GoogleTest executable whose cases are registered with CTest one by one.
# SANITIZE marks a test that also runs in the ASan/UBSan build (decoders and
# anything else that reads untrusted bytes); a sanitizing build configures
# nothing else. SECRET_SERVICE runs each case (and the listing of the cases)
# beside a secret service of its own, on a private session bus over a
# throwaway keyring in a scratch home (scripts/tests/with-secret-service).
function(tovel_add_test name)
  cmake_parse_arguments(T "SANITIZE;SECRET_SERVICE" "" "SOURCES;LIBS;ENVIRONMENT;LABELS" ${ARGN})
  if(TOVEL_FUZZ OR (TOVEL_SANITIZE AND NOT T_SANITIZE))
    return()
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  set(labels ${T_LABELS})
  if(T_SANITIZE)
    list(APPEND labels sanitized)
    add_dependencies(tovel_sanitized_tests ${name})
  endif()
  # The environment reaches every test (and the listing of its cases) through
  # `cmake -E env` in front of the executable: handed to the discovered tests
  # as a property, a list value is split at its semicolons and only its first
  # variable would be set.
  set(launcher)
  if(T_ENVIRONMENT)
    list(APPEND launcher ${CMAKE_COMMAND} -E env ${T_ENVIRONMENT})
  endif()
  if(T_SECRET_SERVICE)
    list(APPEND launcher ${PROJECT_SOURCE_DIR}/scripts/tests/with-secret-service)
  endif()
  if(launcher)
    set_property(TARGET ${name} PROPERTY CROSSCOMPILING_EMULATOR ${launcher})
  endif()
  set(discover ${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60)
  if(labels)
    string(REPLACE ";" "\\;" labels "${labels}")
    set(properties LABELS "${labels}")
    # The sanitizers slow the corpus sweeps several-fold; on a loaded machine
    # the longest passed CTest's default limit. Their own limit wins over it.
    if(TOVEL_SANITIZE)
      list(APPEND properties TIMEOUT 1800)
    endif()
    gtest_discover_tests(${discover} PROPERTIES ${properties})
  else()
    gtest_discover_tests(${discover})
  endif()
endfunction()

# tovel_add_benchmark(<name> SOURCES <files...> [LIBS <targets...>])
#
# A Google Benchmark executable. Built with everything else, never run by CTest.
function(tovel_add_benchmark name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  if(TOVEL_SANITIZE OR TOVEL_FUZZ)
    return()
  endif()
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark benchmark::benchmark_main)
endfunction()

# tovel_add_fuzzer(<name> SOURCES <files...> [LIBS <targets...>])
#
# A fuzz target (see libs/fuzz/fuzz_target.hpp); its name ends in _fuzz. With
# TOVEL_FUZZ it is a libFuzzer binary and part of tovel_fuzzers, the only
# targets such a build makes (scripts/run-fuzz runs them). In an ordinary build
# it links a driver that runs its seeds once, registered as <name>_seeds.
function(tovel_add_fuzzer name)
  cmake_parse_arguments(F "" "" "SOURCES;LIBS" ${ARGN})
  if(TOVEL_SANITIZE)
    return()
  endif()
  add_executable(${name} ${F_SOURCES})
  target_link_libraries(${name} PRIVATE tovel_fuzz ${F_LIBS})
  if(TOVEL_FUZZ)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    add_dependencies(tovel_fuzzers ${name})
  else()
    target_link_libraries(${name} PRIVATE tovel_fuzz_driver)
    add_test(NAME ${name}_seeds COMMAND ${name})
  endif()
endfunction()
