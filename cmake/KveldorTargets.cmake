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
#              [DISCOVERY arg...])
#   A GoogleTest program linked with the libraries it tests and the test
#   support library; its tests are registered with ctest (DISCOVERY is passed
#   on to gtest_discover_tests). Nothing is built unless BUILD_TESTING is on.
function(kveldor_test name)
  if(NOT BUILD_TESTING)
    return()
  endif()
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "" "SOURCES;DEPENDS;DEFINITIONS;DISCOVERY")
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPENDS} kveldor_testing GTest::gtest_main)
  if(ARG_DEFINITIONS)
    target_compile_definitions(${name} PRIVATE ${ARG_DEFINITIONS})
  endif()
  gtest_discover_tests(${name} ${ARG_DISCOVERY})
endfunction()
