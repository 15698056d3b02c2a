# Helpers shared by every module's CMakeLists.txt.

set(QV_WARNINGS -Wall -Wextra)
# Clang checks the lock and thread annotations (framecore/zarivuve/WThreadAnnotations.h).
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  # -beta adds the lock-order check (QV_ACQUIRED_BEFORE).
  list(APPEND QV_WARNINGS -Wthread-safety -Wthread-safety-beta)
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
    PROPERTIES LABELS "${T_LABELS}" TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "QV_SOURCE_DIR=${CMAKE_SOURCE_DIR};QV_BUNDLE_RESOURCES=${QV_BUNDLE_RESOURCES};QV_ARTIFACT_DIR=${CMAKE_BINARY_DIR}/artifacts")
endfunction()
