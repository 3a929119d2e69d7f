# Build time. A full sanitizer build compiles some 450 files, and most of the
# time went to the same heavy headers (nlohmann json, ICU, GoogleTest, Qt),
# parsed again and their templates instantiated again in every file. Three
# measures, each with a switch:
#
# - Unity builds (QUENBO_UNITY_BUILD, on for Debug builds): every library and
#   test program compiles its sources in batches of QUENBO_UNITY_BATCH files,
#   each batch one translation unit, so a header is parsed and a template
#   instantiated once per batch. Files of one target then share a
#   translation unit: names at namespace scope must not clash
#   (docs/architecture.md, Conventions). A file with source properties of its
#   own (compile definitions or options, as core/server/http_server.cpp has)
#   is compiled alone.
# - Precompiled headers (QUENBO_PRECOMPILED_HEADERS, on for Debug builds):
#   each library parses its heavy third-party headers once
#   (pavisk_precompile_headers below); the test programs share the one
#   GoogleTest set of pavisk_test_support.
# - ccache, when installed.
#
# Both switches off (-DQUENBO_UNITY_BUILD=OFF -DQUENBO_PRECOMPILED_HEADERS=OFF)
# compiles every file on its own, as a check that each one includes what it
# uses.

# Both are for the debug and sanitizer builds that CI and the tests make,
# where nearly all the build time goes. Optimised builds (the release build
# of scripts/run, the package) compile file by file as before: at -O2 and -O3
# GCC 12 reports false bounds inside std::string (-Wstringop-overflow,
# -Warray-bounds) once a batch or a precompiled header changes what it
# inlines, and which file breaks changes as files are added.
if(CMAKE_BUILD_TYPE STREQUAL "Debug")
  set(quenbo_build_speed_default ON)
else()
  set(quenbo_build_speed_default OFF)
endif()
option(QUENBO_UNITY_BUILD "Compile each target's sources in batches (unity build)"
  ${quenbo_build_speed_default})
set(QUENBO_UNITY_BATCH 8 CACHE STRING "Source files per translation unit in a unity build")
option(QUENBO_PRECOMPILED_HEADERS "Precompile the heavy headers of each library and test program"
  ${quenbo_build_speed_default})

if(QUENBO_UNITY_BUILD)
  set(CMAKE_UNITY_BUILD ON)
  set(CMAKE_UNITY_BUILD_BATCH_SIZE ${QUENBO_UNITY_BATCH})
endif()

find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
  # ccache caches builds with precompiled headers only when told that their
  # time stamps and predefined macros may be ignored.
  set(CMAKE_C_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${CMAKE_COMMAND} -E env
    CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
    ${CCACHE_PROGRAM})
endif()

# The standard headers nearly every file of the project includes, and the
# third-party headers behind the toolkit's JSON and text helpers.
set(PAVISK_COMMON_HEADERS
  <algorithm> <chrono> <cstdint> <filesystem> <functional> <map> <memory> <mutex> <optional>
  <set> <stdexcept> <string> <string_view> <unordered_map> <utility> <variant> <vector>
  <nlohmann/json.hpp> <unicode/unistr.h>)
# The test programs' headers, on top of the common ones.
set(PAVISK_TEST_HEADERS ${PAVISK_COMMON_HEADERS} <gtest/gtest.h> <gmock/gmock.h>)
# The popover's Qt headers.
set(PAVISK_QT_HEADERS <QObject> <QString> <QVariant> <QQmlEngine> <QQuickView> <QGuiApplication>)

# Precompiles `headers...` for `target` (when precompiled headers are on).
function(pavisk_precompile_headers target)
  if(QUENBO_PRECOMPILED_HEADERS)
    target_precompile_headers(${target} PRIVATE ${ARGN})
  endif()
endfunction()

# `target` uses the precompiled headers of `owner`, made with the same
# compiler options (when precompiled headers are on).
function(pavisk_reuse_precompiled_headers target owner)
  if(QUENBO_PRECOMPILED_HEADERS)
    target_precompile_headers(${target} REUSE_FROM ${owner})
  endif()
endfunction()
