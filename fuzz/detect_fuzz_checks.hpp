#pragma once

// What the detect fuzz targets share: a failed invariant stops the run with
// the input saved, and checks of UTF-16 ranges against their text.

#include <unicode/unistr.h>
#include <unicode/utf16.h>

#include <cstdio>
#include <cstdlib>

#include "support/regex.hpp"

namespace pavisk::fuzz {

[[noreturn]] inline void fail(const char* what) {
  std::fprintf(stderr, "invariant broken: %s\n", what);
  std::abort();
}

inline void require(bool holds, const char* what) {
  if (!holds)
    fail(what);
}

// A non-empty range inside the text that splits no surrogate pair.
inline void requireRangeIn(const icu::UnicodeString& text, Utf16Range r, const char* what) {
  require(r.location >= 0 && r.length > 0 && r.location <= text.length() &&
              r.length <= text.length() - r.location,
          what);
  auto splits = [&text](int32_t at) {
    return at > 0 && at < text.length() && U16_IS_LEAD(text.charAt(at - 1)) &&
           U16_IS_TRAIL(text.charAt(at));
  };
  require(!splits(r.location) && !splits(r.end()), what);
}

}  // namespace pavisk::fuzz
