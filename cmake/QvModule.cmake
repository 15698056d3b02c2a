# Helpers shared by every module's CMakeLists.txt.

set(QV_WARNINGS -Wall -Wextra)
# Clang checks the lock and thread annotations (framecore/zarivuve/WThreadAnnotations.h).
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  # -beta adds the lock-order check (QV_ACQUIRED_BEFORE).
  list(APPEND QV_WARNINGS -Wthread-safety -Wthread-safety-beta)
  # In the fuzz build a broken lock rule fails the build; scripts/thread-safety
  # (in every scripts/test run) checks every target the same way.
  if(QV_FUZZ)
    list(APPEND QV_WARNINGS -Werror=thread-safety)
  endif()
endif()

# qv_module(NAME SOURCES ... [DEPS ...] [PRIVATE_DEPS ...] [INCLUDES dir...])
# A static library named after the module folder. Only the repository root
# is on its public include path: every include names its file from the root
# ("framecore/zarivuve/WLock.h"); scripts/check-includes keeps it so.
function(qv_module name)
  cmake_parse_arguments(M "" "" "SOURCES;DEPS;PRIVATE_DEPS;INCLUDES" ${ARGN})
  add_library(${name} STATIC ${M_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR} ${M_INCLUDES})
  target_compile_options(${name} PRIVATE ${QV_WARNINGS})
  target_link_libraries(${name} PUBLIC ${M_DEPS} Threads::Threads PRIVATE ${M_PRIVATE_DEPS})
endfunction()

# qv_test_support(NAME SOURCES ... [DEPS ...])
# Helpers that several test executables share (fixtures, fakes, scripted
# peers, real servers started for a test): a static library that those tests
# link, never a test source compiled into another module's tests.
function(qv_test_support name)
  cmake_parse_arguments(S "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${S_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_compile_options(${name} PRIVATE ${QV_WARNINGS})
  target_link_libraries(${name} PUBLIC ${S_DEPS} GTest::gtest GTest::gmock Threads::Threads)
endfunction()

# qv_tests(NAME SOURCES ... DEPS ... [LABELS unit net ...])
# A GoogleTest executable whose cases CTest discovers one by one.
function(qv_tests name)
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;DEPS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_compile_options(${name} PRIVATE ${QV_WARNINGS})
  target_link_libraries(${name} PRIVATE ${T_DEPS} GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
  if(NOT T_LABELS)
    set(T_LABELS unit)
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS "${T_LABELS}" TIMEOUT ${T_TIMEOUT})
  # The discovered tests' environment is set by a script CTest reads after
  # the discovery's own: a list given through PROPERTIES keeps only its
  # first entry.
  set(env "QV_SOURCE_DIR=${CMAKE_SOURCE_DIR};QV_BUNDLE_RESOURCES=${QV_BUNDLE_RESOURCES}")
  list(APPEND env "QV_ARTIFACT_DIR=${CMAKE_BINARY_DIR}/artifacts")
  set(script ${CMAKE_CURRENT_BINARY_DIR}/${name}_environment.cmake)
  file(WRITE ${script}
    "if(${name}_TESTS)\n"
    "  set_tests_properties(\${${name}_TESTS} PROPERTIES ENVIRONMENT [==[${env}]==])\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${script})
endfunction()

# qv_fuzzer(NAME SOURCES ... DEPS ... [CORPUS dir] [DICT file] [MAX_LEN n])
# A fuzz target: its harness (SOURCES, defining LLVMFuzzerTestOneInput)
# linked with the modules it exercises (DEPS), never with their sources
# listed again. In every build, NAME_seeds replays each file below CORPUS
# (relative to the calling folder) through the harness as a test with the
# `unit` label, so that an input that once crashed stays fixed. In a build
# configured with -DQV_FUZZ=ON (clang; every module instrumented for
# libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer), NAME is the
# libFuzzer executable; scripts/fuzz-smoke runs each for a bounded time on
# its seeds, with DICT and MAX_LEN. See tools/fuzz/README.md.
set_property(GLOBAL PROPERTY QV_FUZZERS "")
function(qv_fuzzer name)
  cmake_parse_arguments(F "" "CORPUS;DICT;MAX_LEN" "SOURCES;DEPS" ${ARGN})
  if(F_CORPUS)
    get_filename_component(corpus ${F_CORPUS} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  if(F_DICT)
    get_filename_component(dict ${F_DICT} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  if(QV_FUZZ)
    add_executable(${name} ${F_SOURCES})
    target_compile_options(${name} PRIVATE ${QV_WARNINGS})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(${name} PRIVATE ${F_DEPS} Threads::Threads)
    add_dependencies(qv_fuzzers ${name})
    # One line per target for scripts/fuzz-smoke: name, binary, seeds, dictionary, longest input.
    set_property(GLOBAL APPEND PROPERTY QV_FUZZERS
      "${name}|$<TARGET_FILE:${name}>|${corpus}|${dict}|${F_MAX_LEN}")
    return()
  endif()
  set(replay ${name}_seeds)
  add_executable(${replay} ${F_SOURCES} ${CMAKE_SOURCE_DIR}/tools/fuzz/FuzzReplay.cc)
  target_compile_options(${replay} PRIVATE ${QV_WARNINGS})
  target_link_libraries(${replay} PRIVATE ${F_DEPS} Threads::Threads)
  if(corpus)
    add_test(NAME ${replay} COMMAND ${replay} ${corpus})
    set_tests_properties(${replay} PROPERTIES LABELS unit TIMEOUT 120)
  endif()
endfunction()

# qv_bridge_only(TARGET [EXCEPT file...])
# The windows' rule: the target's own sources and headers include nothing of
# the cores (framecore, meetingcore, AVCore, the file, whiteboard and sharing
# components) and link none of them directly; they reach them through the
# bridge (Adaptor/) only. Files named after EXCEPT (the program's host of the
# core) are not checked. Checked at configure time; scripts/format-check
# checks the same for every window folder.
set(QV_CORE_INCLUDE_PATTERN "^[ \t]*#[ \t]*include[ \t]*[<\"](framecore|meetingcore|AVCore|FileMP|FileManager|MsgHandlerBase|MultiWhiteBoard|appshare)/")
set(QV_CORE_TARGETS meetingcore zarivuve framework frameworksdk wnetwork sessionmanager xmlprotocolparser proxy)
function(qv_bridge_only target)
  cmake_parse_arguments(B "" "" "EXCEPT" ${ARGN})
  get_target_property(dir ${target} SOURCE_DIR)
  get_target_property(sources ${target} SOURCES)
  file(GLOB headers RELATIVE ${dir} ${dir}/*.h)
  foreach(f IN LISTS sources headers)
    if(f IN_LIST B_EXCEPT)
      continue()
    endif()
    set(path ${dir}/${f})
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${path})
    file(STRINGS ${path} bad REGEX "${QV_CORE_INCLUDE_PATTERN}")
    if(bad)
      message(FATAL_ERROR "${path}: a window includes a core header (${bad}); go through Adaptor/")
    endif()
  endforeach()
  get_target_property(links ${target} LINK_LIBRARIES)
  foreach(l IN LISTS links)
    if(l IN_LIST QV_CORE_TARGETS)
      message(FATAL_ERROR "${target} links the core module ${l} directly; link MeetingCoreAdaptor")
    endif()
  endforeach()
endfunction()

# qv_add_child_modules()
# Adds every folder below the calling one that holds a CMakeLists.txt (other
# than tests/): for modules whose sub-folders are modules of their own, as
# they come.
function(qv_add_child_modules)
  file(GLOB children RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
  foreach(child IN LISTS children)
    get_filename_component(dir ${child} DIRECTORY)
    if(NOT dir STREQUAL "tests")
      add_subdirectory(${dir})
    endif()
  endforeach()
endfunction()
