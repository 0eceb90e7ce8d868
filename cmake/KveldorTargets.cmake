# Targets whose headers are reachable only through the targets they link.
#
# A library's headers are included as "FOLDER/name.h", where FOLDER is its
# source folder without the leading "src/" (src/platform -> "platform",
# tools/fbb -> "tools/fbb"). There is no include root shared by everything:
# each library gets a folder of its own in the build tree that holds one
# symbolic link per source folder it exposes, and that folder is its public
# include directory. A target that does not link the library (directly or
# through a library it links) cannot find its headers.

set(KVELDOR_INCLUDE_ROOT ${CMAKE_BINARY_DIR}/include)

# kveldor_library(NAME [DIRS folder...] [SOURCES file...] [DEPENDS target...]
#                 [PRIVATE_DEPENDS target...])
#   DIRS     source folders (relative to the top of the tree) whose headers the
#            library exposes; default: the folder of the calling CMakeLists.txt
#   SOURCES  the library's sources; none makes a header-only (INTERFACE) library
#   DEPENDS  the libraries its headers and sources may use (passed on to users)
#   PRIVATE_DEPENDS  libraries only its sources use
function(kveldor_library name)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "" "DIRS;SOURCES;DEPENDS;PRIVATE_DEPENDS")
  if(NOT ARG_DIRS)
    file(RELATIVE_PATH here ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
    set(ARG_DIRS ${here})
  endif()
  set(root ${KVELDOR_INCLUDE_ROOT}/${name})
  foreach(dir IN LISTS ARG_DIRS)
    string(REGEX REPLACE "^src/" "" spelled ${dir})
    get_filename_component(parent ${root}/${spelled} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(REMOVE ${root}/${spelled})
    file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${dir} ${root}/${spelled} SYMBOLIC)
  endforeach()
  if(ARG_SOURCES)
    add_library(${name} ${ARG_SOURCES})
    target_include_directories(${name} PUBLIC ${root})
    target_link_libraries(${name} PUBLIC ${ARG_DEPENDS} PRIVATE ${ARG_PRIVATE_DEPENDS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${root})
    target_link_libraries(${name} INTERFACE ${ARG_DEPENDS})
  endif()
endfunction()

# kveldor_test(NAME SOURCES file... [DEPENDS target...] [DEFINITIONS def...]
#              [LABELS label...] [DISCOVERY arg...])
#   A GoogleTest program linked with the libraries it tests and the test
#   support library; its tests are registered with ctest (DISCOVERY is passed
#   on to gtest_discover_tests). LABELS are the ctest labels of its tests
#   (default: unit); kveldor_test_labels() gives some of them others. Nothing
#   is built unless BUILD_TESTING is on.
function(kveldor_test name)
  if(NOT BUILD_TESTING)
    return()
  endif()
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "" "SOURCES;DEPENDS;DEFINITIONS;LABELS;DISCOVERY")
  if(NOT ARG_LABELS)
    set(ARG_LABELS unit)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPENDS} kveldor_testing GTest::gtest_main)
  if(ARG_DEFINITIONS)
    target_compile_definitions(${name} PRIVATE ${ARG_DEFINITIONS})
  endif()
  gtest_discover_tests(${name} ${ARG_DISCOVERY})
  # The tests are known only once the program is built, so their labels are
  # set by a file ctest reads after the discovered list (${name}_TESTS). It
  # is written at the end of this folder, when every kveldor_test_labels()
  # call is known: ctest adds labels up, so each test's are set once.
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${CMAKE_CURRENT_BINARY_DIR}/${name}_labels.cmake)
  set_property(DIRECTORY PROPERTY KVELDOR_TEST_LABELS_${name} "${ARG_LABELS}")
  set_property(DIRECTORY PROPERTY KVELDOR_TEST_RULES_${name} "")
  set_property(DIRECTORY PROPERTY KVELDOR_TEST_RULE_CHECKS_${name} "")
  cmake_language(EVAL CODE "cmake_language(DEFER CALL kveldor_write_test_labels ${name})")
endfunction()

# kveldor_test_labels(NAME REGEX regex LABELS label...)
#   The tests of the kveldor_test() program NAME whose names match regex get
#   these labels instead of the program's (a later call wins). Call it in the
#   folder of the kveldor_test() call. ctest warns when no test matches.
function(kveldor_test_labels name)
  if(NOT BUILD_TESTING)
    return()
  endif()
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "REGEX" "LABELS")
  get_property(rules DIRECTORY PROPERTY KVELDOR_TEST_RULES_${name})
  get_property(checks DIRECTORY PROPERTY KVELDOR_TEST_RULE_CHECKS_${name})
  string(MD5 rule ${ARG_REGEX})
  string(APPEND rules
    "  if(test MATCHES [==[${ARG_REGEX}]==])\n"
    "    set(labels \"${ARG_LABELS}\")\n"
    "    set(matched_${rule} TRUE)\n"
    "  endif()\n")
  string(APPEND checks
    "if(${name}_TESTS AND NOT matched_${rule})\n"
    "  message(WARNING [==[no test of ${name} matches ${ARG_REGEX}: its labels are not set]==])\n"
    "endif()\n")
  set_property(DIRECTORY PROPERTY KVELDOR_TEST_RULES_${name} "${rules}")
  set_property(DIRECTORY PROPERTY KVELDOR_TEST_RULE_CHECKS_${name} "${checks}")
endfunction()

function(kveldor_write_test_labels name)
  get_property(labels DIRECTORY PROPERTY KVELDOR_TEST_LABELS_${name})
  get_property(rules DIRECTORY PROPERTY KVELDOR_TEST_RULES_${name})
  get_property(checks DIRECTORY PROPERTY KVELDOR_TEST_RULE_CHECKS_${name})
  file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/${name}_labels.cmake
    "foreach(test IN LISTS ${name}_TESTS)\n"
    "  set(labels \"${labels}\")\n"
    "${rules}"
    "  set_tests_properties(\"\${test}\" PROPERTIES LABELS \"\${labels}\")\n"
    "endforeach()\n"
    "${checks}")
endfunction()
