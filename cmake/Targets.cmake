# The few commands that the folders' own CMakeLists.txt files are written in.

# zum_sources(FILE...): adds the files of the calling folder to the library.
function(zum_sources)
  target_sources(zum_internal PRIVATE ${ARGN})
endfunction()

# zum_add_subdirectories(): descends into every sub-folder that has a CMakeLists.txt.
function(zum_add_subdirectories)
  file(GLOB lists CONFIGURE_DEPENDS */CMakeLists.txt)
  foreach(list IN LISTS lists)
    get_filename_component(folder ${list} DIRECTORY)
    add_subdirectory(${folder})
  endforeach()
endfunction()

# zum_test(NAME [THREADS] FILE...): a test program. THREADS marks it for the ThreadSanitizer run.
function(zum_test name)
  cmake_parse_arguments(PARSE_ARGV 1 test "THREADS" "" "")
  add_executable(${name} ${test_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE zum_test_support GTest::gmock_main)
  add_dependencies(${name} zum_installation)
  # Test bodies take far longer to optimise than to run.
  target_compile_options(${name} PRIVATE -O0)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/tests/bin)
  set(label single)
  if(test_THREADS)
    set(label threads)
    add_dependencies(threaded_tests ${name})
  endif()
  # A test is named as its suite names it, without the value of its parameter.
  gtest_discover_tests(${name} TEST_PREFIX ${name}. DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
                       PROPERTIES LABELS ${label} TIMEOUT 300)
endfunction()
