# Build time and size. A full sanitizer build compiles some 450 files, and
# most of the time went to the same heavy headers (nlohmann json, ICU,
# GoogleTest, Qt), parsed again and their templates instantiated again in
# every file; most of the disk (7 of 11 GB) went to the programs, some fifty
# test and benchmark programs each with a sanitized copy of every library.
# The measures, each with a switch:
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
#   the libraries share one set of their heavy third-party headers, made by
#   pavisk_support (pavisk_library_precompiled_headers below); the test
#   programs share the one GoogleTest set of pavisk_test_support; the popover
#   and its tests have Qt sets of their own.
# - Shared libraries (QUENBO_SHARED_LIBRARIES, on for Debug builds): the
#   project's libraries (pavisk_library below) are linked as shared libraries,
#   so a test or benchmark program holds only its own code. Linked
#   statically, each program carried all the libraries with their sanitizer
#   metadata and debug information, a few hundred MB a program. A shared
#   library is linked with --no-undefined, so a call the wrong way between
#   the layers still fails to link. The programs find the libraries through
#   their RUNPATH, in the build tree and, installed, in the modules' folder
#   (dist/CMakeLists.txt). With the packed relocations and the compressed
#   debug information below, the full sanitizer build with the benchmarks
#   went from 11 GB to 2.6 GB, and its clean build with a warm ccache from
#   67 s to 31 s; the tests take some 10% longer (each process loads and
#   relocates whole libraries).
# - Compressed debug information (QUENBO_COMPRESSED_DEBUG_INFO, on for Debug
#   builds): full -g, stored compressed (-gz).
# - ccache, when installed.
#
# The first two off (-DQUENBO_UNITY_BUILD=OFF -DQUENBO_PRECOMPILED_HEADERS=OFF)
# compile every file on its own, as a check that each one includes what it
# uses.

# They are for the debug and sanitizer builds that CI and the tests make,
# where nearly all the build time and disk goes. Optimised builds (the
# release build of scripts/run, the package) compile file by file and link
# statically as before: at -O2 and -O3 GCC 12 reports false bounds inside
# std::string (-Wstringop-overflow, -Warray-bounds) once a batch or a
# precompiled header changes what it inlines, and which file breaks changes
# as files are added; the installed programs are single files with their
# two modules.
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
option(QUENBO_SHARED_LIBRARIES "Link the project's libraries as shared libraries"
  ${quenbo_build_speed_default})
option(QUENBO_COMPRESSED_DEBUG_INFO "Compress the debug information of objects and programs"
  ${quenbo_build_speed_default})
if(QUENBO_SHARED_LIBRARIES)
  set(PAVISK_LIBRARY_TYPE SHARED)
  # The sanitizers' metadata is mostly addresses, each with a relocation that
  # the loader applies at every start: packed, those tables shrink from a
  # quarter of each library and program to almost nothing.
  include(CheckLinkerFlag)
  check_linker_flag(CXX "LINKER:-z,pack-relative-relocs" QUENBO_LINKER_PACKS_RELOCATIONS)
  if(QUENBO_LINKER_PACKS_RELOCATIONS)
    add_link_options(LINKER:-z,pack-relative-relocs)
  endif()
else()
  set(PAVISK_LIBRARY_TYPE STATIC)
endif()

if(QUENBO_UNITY_BUILD)
  set(CMAKE_UNITY_BUILD ON)
  set(CMAKE_UNITY_BUILD_BATCH_SIZE ${QUENBO_UNITY_BATCH})
endif()

if(QUENBO_COMPRESSED_DEBUG_INFO AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  # A fifth less for the objects and programs of the sanitizer build;
  # debuggers and the sanitizers' symbolizer read it as it is.
  add_compile_options(-gz)
  add_link_options(-gz)
endif()
if(CMAKE_BUILD_TYPE STREQUAL "Debug" AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  # The compiler hands its assembly to the assembler through a pipe: a
  # sanitized unity batch is up to 90 MB of it, which would otherwise be
  # written to /tmp, three at a time.
  add_compile_options(-pipe)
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

# Adds the project library `target` made of `sources...`, of the type
# PAVISK_LIBRARY_TYPE. A shared library declares every library it calls
# (--no-undefined) and, installed, finds the others beside itself; it is
# listed in the global property PAVISK_LIBRARIES for the install rules.
function(pavisk_library target)
  add_library(${target} ${PAVISK_LIBRARY_TYPE} ${ARGN})
  if(PAVISK_LIBRARY_TYPE STREQUAL "SHARED")
    # No <target>_EXPORTS definition: nothing uses it, and the libraries'
    # compile options stay the same so that they can share precompiled headers.
    set_target_properties(${target} PROPERTIES DEFINE_SYMBOL "" INSTALL_RPATH "$ORIGIN")
    target_link_options(${target} PRIVATE -Wl,--no-undefined)
    set_property(GLOBAL APPEND PROPERTY PAVISK_LIBRARIES ${target})
  endif()
endfunction()

# The precompiled headers of the project library `target`: pavisk_support
# makes the set of PAVISK_COMMON_HEADERS, and the other libraries use it when
# they are compiled with the same options (shared libraries all are:
# position-independent code, no definitions of their own that the headers
# read); linked statically, each library makes its own.
function(pavisk_library_precompiled_headers target)
  if(target STREQUAL "pavisk_support" OR NOT PAVISK_LIBRARY_TYPE STREQUAL "SHARED")
    pavisk_precompile_headers(${target} ${PAVISK_COMMON_HEADERS})
  else()
    pavisk_reuse_precompiled_headers(${target} pavisk_support)
  endif()
endfunction()
