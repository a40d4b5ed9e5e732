# Shared settings for every target of the project.

# Only what nearly every file includes: a larger header (the Qt umbrella headers) makes a
# precompiled header of some 400 MB whose loading costs each file more than it saves.
set(MARVESSA_QT_PCH
    <QtCore/QObject>
    <QtCore/QString>
    <QtCore/QStringList>
    <QtCore/QByteArray>
    <QtCore/QDateTime>
    <QtCore/QList>
    <QtCore/QHash>
    <QtCore/QMap>
    <QtCore/QPointer>
    <nlohmann/json.hpp>
    <string>
    <vector>
    <memory>
    <optional>
    <functional>)

function(marvessa_target target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-unused-parameter
    # A batch file includes the sources, so their file-local types look like a header's to GCC.
    -Wno-subobject-linkage
    # The keyring's and GLib's flags bring -pthread to some targets; every target has it, so
    # that all of them define _REENTRANT alike and can share one precompiled header.
    -pthread)
  target_compile_definitions(${target} PRIVATE QT_NO_KEYWORDS)
endfunction()

# One precompiled header built once and reused by every target of the program, and one for the
# tests that adds GoogleTest, instead of one per target. GCC refuses a precompiled header when a
# macro it was built with is not defined in the user, so each provider links only what all of
# its users link (Qt Core and nlohmann; GoogleTest for the tests' one).
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/pch/vacio.cpp CONTENT "")
function(marvessa_pch_provider name)
  add_library(${name} OBJECT ${CMAKE_BINARY_DIR}/pch/vacio.cpp)
  target_link_libraries(${name} PRIVATE Qt6::Core nlohmann_json::nlohmann_json ${ARGN})
  marvessa_target(${name})
endfunction()
marvessa_pch_provider(marvessa_pch)
target_precompile_headers(marvessa_pch PRIVATE ${MARVESSA_QT_PCH})

function(marvessa_pch target)
  target_precompile_headers(${target} REUSE_FROM marvessa_pch)
endfunction()

# The tests' own code is built at -O1, the program's code they call keeping -O2: a test batch
# compiles in about two thirds of the time and the suite spends its time in the program.
set(MARVESSA_OPTIMIZACION_DE_PRUEBAS -O1)

# The tests' provider is made in tests/, once GoogleTest is found.
function(marvessa_pch_de_pruebas target)
  target_precompile_headers(${target} REUSE_FROM marvessa_pch_pruebas)
  target_compile_options(${target} PRIVATE ${MARVESSA_OPTIMIZACION_DE_PRUEBAS})
endfunction()

# marvessa_add_test(<name> SOURCES ... LIBS ... [XVFB] [LOCK <resource>])
# One executable per test folder; every case is its own CTest test. Cases that share a
# resource of the machine (the user's signing token) name it in LOCK and run one at a time.
function(marvessa_add_test name)
  cmake_parse_arguments(T "XVFB" "LOCK" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  marvessa_target(${name})
  marvessa_pch_de_pruebas(${name})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock)
  if(NOT "GTest::gtest_main" IN_LIST T_LIBS AND NOT "test_support_main" IN_LIST T_LIBS)
    target_link_libraries(${name} PRIVATE test_support_main)
  endif()
  set(env QT_QPA_PLATFORM=offscreen)
  if(T_XVFB)
    set(launcher xvfb-run -a -s "-screen 0 1920x1080x24 -dpi 96")
    set(env QT_QPA_PLATFORM=xcb)
  endif()
  set(props ENVIRONMENT "${env}" TIMEOUT 120)
  if(T_LOCK)
    list(APPEND props RESOURCE_LOCK ${T_LOCK})
  endif()
  if(T_XVFB)
    # One X server at a time: concurrent "xvfb-run -a" calls can pick the same display.
    list(APPEND props RESOURCE_LOCK xvfb)
    set_property(TARGET ${name} PROPERTY CROSSCOMPILING_EMULATOR ${launcher})
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 60
    PROPERTIES ${props}
    TEST_PREFIX "${name}.")
endfunction()
