# Build helpers shared by every folder.

set(ZEL_WARNINGS -Wall -Wextra -Werror -Wno-unused-parameter)
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  # Widgets overload init() with the arguments of their kind on purpose, as
  # gcc's -Wall accepts; clang would call that hiding.
  list(APPEND ZEL_WARNINGS -Wno-overloaded-virtual)
endif()

if(ZEL_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
if(ZEL_TSAN)
  if(ZEL_SANITIZE)
    message(FATAL_ERROR "ZEL_TSAN and ZEL_SANITIZE cannot share a tree")
  endif()
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()
if(ZEL_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "ZEL_FUZZ needs clang (CC=clang CXX=clang++)")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
  if(ZEL_FUZZ_WHOLE_PROGRAM)
    # The main form's target runs the whole program for each input, where a
    # parser's target runs a few functions: the coverage bookkeeping that
    # costs a parser's input next to nothing took more than a third of the
    # time of its input. Its tree leaves out the comparison tracing (its
    # bytes are keys and events, each a value of its own, not tokens to
    # guess), the table of program counters (read only by libFuzzer's
    # coverage reports and -focus_function; its features come from the
    # counters alone), the tracing of indirect calls (a call into libFuzzer
    # at every virtual call, whose pairs of caller and callee count only
    # with -use_value_profile=1) and the counters of the standard library's
    # templates. A change to the ignore list builds nothing again: remove
    # the tree.
    add_compile_options(-fno-sanitize-coverage=trace-cmp,pc-table,indirect-calls
      -fsanitize-coverage-ignorelist=${CMAKE_SOURCE_DIR}/fuzz/standard-library.ignore)
  endif()
endif()

# zel_library(<folder> [DEPENDS lib...] [PUBLIC_LIBS lib...] [PRIVATE_LIBS lib...])
# One static library per folder, built from every .cpp in it (sub-folders
# included). DEPENDS names the other folders it may use, and nothing else is
# on its include path: each folder's headers are seen as "<folder>/..." only
# by the folders that list it (through build/layers/<folder>, which holds
# nothing but a link to the folder). A folder listed in DEPENDS is passed on
# to the users of this one only when one of its headers is included by a
# header here; PRIVATE_LIBS (outside libraries) are never passed on.
function(zel_library name)
  cmake_parse_arguments(ARG "" "" "DEPENDS;PUBLIC_LIBS;PRIVATE_LIBS;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(pattern ${ARG_EXCLUDE})
    list(FILTER sources EXCLUDE REGEX ${pattern})
  endforeach()
  if(sources)
    add_library(zel_${name} STATIC ${sources})
    set(scope PUBLIC)
    set(private_scope PRIVATE)
    target_compile_options(zel_${name} PRIVATE ${ZEL_WARNINGS})
  else()
    # A folder whose first code has not arrived yet.
    add_library(zel_${name} INTERFACE)
    set(scope INTERFACE)
    set(private_scope INTERFACE)
  endif()
  set(layer ${CMAKE_BINARY_DIR}/layers/${name})
  file(MAKE_DIRECTORY ${layer})
  file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${layer}/${name} SYMBOLIC)
  target_include_directories(zel_${name} ${scope} ${layer})

  # A header that starts to include another folder changes what is passed
  # on, so an edited header runs CMake again (a fraction of a second).
  file(GLOB_RECURSE headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${headers})
  set(header_includes "")
  foreach(header ${headers})
    file(STRINGS ${header} lines REGEX "^#include \"[a-z_]+/")
    string(APPEND header_includes "${lines};")
  endforeach()
  foreach(dep ${ARG_DEPENDS})
    if(header_includes MATCHES "#include \"${dep}/")
      target_link_libraries(zel_${name} ${scope} zel_${dep})
    else()
      target_link_libraries(zel_${name} ${private_scope} zel_${dep})
    endif()
  endforeach()
  if(ARG_PUBLIC_LIBS)
    target_link_libraries(zel_${name} ${scope} ${ARG_PUBLIC_LIBS})
  endif()
  if(ARG_PRIVATE_LIBS)
    target_link_libraries(zel_${name} ${private_scope} ${ARG_PRIVATE_LIBS})
  endif()
endfunction()

# zel_header_words(<source> <key> <out-var>): the words after "<key>:" in a
# comment near the top of a source ("// links: foundation net"); empty when
# it has none.
function(zel_header_words src key out)
  file(READ ${src} head LIMIT 400)
  string(REGEX MATCH "// ${key}: ([A-Za-z0-9_/ ]+)" found "${head}")
  set(words "")
  if(found)
    string(STRIP "${CMAKE_MATCH_1}" words)
    string(REPLACE " " ";" words "${words}")
  endif()
  set(${out} ${words} PARENT_SCOPE)
endfunction()

# zel_program_libraries(<source> <out-var>): the libraries a bench or fuzz
# program names in a "// links: foundation net" comment near its top
# (default: foundation).
function(zel_program_libraries src out)
  zel_header_words(${src} links libs)
  if(libs)
    list(TRANSFORM libs PREPEND zel_)
  else()
    set(libs zel_foundation)
  endif()
  set(${out} ${libs} PARENT_SCOPE)
endfunction()

# zel_test_extras(<sources> <libs-var> <support-var>): what test sources ask
# for beyond their own folder: libraries named in "// links: xmpp data" and
# test helpers of other folders named in "// support: xmpp/ContactPeer"
# (tests/xmpp/ContactPeer_support.cpp), each listed once.
function(zel_test_extras sources libs_out support_out)
  set(libs "")
  set(support "")
  foreach(src ${sources})
    zel_header_words(${src} links more_libs)
    list(TRANSFORM more_libs PREPEND zel_)
    list(APPEND libs ${more_libs})
    zel_header_words(${src} support more_support)
    list(TRANSFORM more_support PREPEND ${CMAKE_SOURCE_DIR}/tests/)
    list(TRANSFORM more_support APPEND _support.cpp)
    list(APPEND support ${more_support})
  endforeach()
  list(REMOVE_DUPLICATES libs)
  list(REMOVE_DUPLICATES support)
  set(${libs_out} ${libs} PARENT_SCOPE)
  set(${support_out} ${support} PARENT_SCOPE)
endfunction()

# zel_test_program(<target> <folder>): what every test program shares. Its
# sources parse gtest, gmock and the standard headers once, from a
# precompiled header (the application's tests the main form's header too),
# and the test code itself is built without optimisation: the code under
# test keeps the tree's optimisation in its libraries, while most of a test
# file's compile time went to optimising gtest's expanded macros.
# The precompiled header is made once a tree, by a library of no code of its
# own, and every test program takes it from there (the application's tests
# from a second one with the main form's header).
function(zel_test_program target folder)
  set(host zel_test_headers)
  set(headers <gtest/gtest.h> <gmock/gmock.h> <algorithm> <atomic> <chrono> <cstdint>
              <filesystem> <fstream> <functional> <map> <memory> <mutex> <string> <thread>
              <vector>)
  if(folder STREQUAL "app")
    set(host zel_test_headers_app)
    list(APPEND headers [["app/MainForm.h"]])
  endif()
  if(NOT TARGET ${host})
    add_library(${host} STATIC ${CMAKE_SOURCE_DIR}/cmake/NoCode.cpp)
    target_precompile_headers(${host} PRIVATE ${headers})
    target_compile_options(${host} PRIVATE ${ZEL_WARNINGS} -O0)
    target_include_directories(${host} PRIVATE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${host} PRIVATE GTest::gmock PkgConfig::ZEL_PLATFORM_DEPS)
    if(folder STREQUAL "app")
      target_link_libraries(${host} PRIVATE zel_app)
    endif()
  endif()
  target_precompile_headers(${target} REUSE_FROM ${host})
  target_compile_options(${target} PRIVATE -O0)
  # The test files compile a few at a time as one unit: the templates they
  # share (gtest's, the standard library's) are then instantiated and
  # generated once per batch instead of once per file, the larger part of a
  # test file's compile time. Each test file keeps its names apart by
  # putting everything after its includes in namespace ZEL_TEST_FILE (inside
  # an unnamed one), which names a namespace of its own in each file. The
  # helper files of a folder (*_support.cpp) join the batches as they are:
  # they define what their headers declare.
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_UNIQUE_ID ZEL_TEST_FILE
                                             UNITY_BUILD_BATCH_SIZE ${ZEL_TEST_BATCH_SIZE})
  get_target_property(sources ${target} SOURCES)
  foreach(src ${sources})
    if(src MATCHES "_i?test\\.cpp$")
      file(STRINGS ${src} opening REGEX "^namespace ZEL_TEST_FILE {$")
      if(NOT opening)
        message(FATAL_ERROR "${src}: a test file puts everything after its includes in "
                            "'namespace {' 'namespace ZEL_TEST_FILE {' ... '}  // namespace ZEL_TEST_FILE' "
                            "'}  // namespace'")
      endif()
    endif()
  endforeach()
endfunction()

# zel_expat_oracle(<target>): links libexpat, the independent parser our
# readers are held to, and the loader the target asks at run time whether
# that library can switch off its reparse deferral.
function(zel_expat_oracle target)
  find_package(EXPAT REQUIRED)
  target_link_libraries(${target} PRIVATE EXPAT::EXPAT ${CMAKE_DL_LIBS})
endfunction()
