# Third-party libraries, all from Debian 12 packages (scripts/packages.txt).
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(nlohmann_json 3.10 REQUIRED)
pkg_check_modules(ICU REQUIRED IMPORTED_TARGET icu-uc icu-i18n)
pkg_check_modules(SQLITE3 REQUIRED IMPORTED_TARGET sqlite3)
pkg_check_modules(URIPARSER REQUIRED IMPORTED_TARGET liburiparser)
pkg_check_modules(LIBICAL REQUIRED IMPORTED_TARGET libical)
pkg_check_modules(LIBCURL REQUIRED IMPORTED_TARGET libcurl>=7.85)
# The dashboard's HTTP and WebSocket server: Beast and Asio, header-only, from
# the 1.81 packages (libboost-dev is 1.74 and conflicts with them).
find_package(Boost 1.81 REQUIRED CONFIG COMPONENTS headers)

# Voice notes: decoding with libav*, recognition with pocketsphinx.
pkg_check_modules(LIBAV REQUIRED IMPORTED_TARGET libavformat libavcodec libswresample libavutil)
# Debian's pocketsphinx.pc lists an include folder that does not exist, which an
# IMPORTED_TARGET refuses: build the target from the folders that do, and take
# the model folder from its variables.
pkg_check_modules(POCKETSPHINX REQUIRED pocketsphinx)
pkg_get_variable(POCKETSPHINX_MODEL_DIR pocketsphinx modeldir)
set(_pocketsphinx_include_dirs)
foreach(dir IN LISTS POCKETSPHINX_INCLUDE_DIRS)
  if(IS_DIRECTORY "${dir}")
    list(APPEND _pocketsphinx_include_dirs "${dir}")
  endif()
endforeach()
add_library(pavisk_pocketsphinx INTERFACE IMPORTED)
target_include_directories(pavisk_pocketsphinx INTERFACE ${_pocketsphinx_include_dirs})
target_link_libraries(pavisk_pocketsphinx INTERFACE ${POCKETSPHINX_LINK_LIBRARIES})

# Pictures: text with tesseract (over leptonica), barcodes with ZXing, HEIC
# with libheif, the orientation of JPEG photos with libexif.
pkg_check_modules(TESSERACT REQUIRED IMPORTED_TARGET tesseract lept)
pkg_check_modules(ZXING REQUIRED IMPORTED_TARGET zxing)
pkg_check_modules(LIBHEIF REQUIRED IMPORTED_TARGET libheif)
pkg_check_modules(LIBEXIF REQUIRED IMPORTED_TARGET libexif)
# logind over the system bus: the idle inhibitor, the lock state and resume notices.
pkg_check_modules(LIBSYSTEMD REQUIRED IMPORTED_TARGET libsystemd)
if(QUENBO_BUILD_TESTS)
  find_package(GTest REQUIRED)
endif()
if(QUENBO_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()
