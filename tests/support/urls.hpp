#pragma once

#include <gtest/gtest.h>

#include <string>

#include "support/url.hpp"

namespace pavisk::testing {

// The link a test writes out; a text that does not parse fails the test.
inline Url url(const std::string& text) {
  std::optional<Url> parsed = Url::parse(text);
  EXPECT_TRUE(parsed) << text;
  return parsed.value_or(Url{});
}

}  // namespace pavisk::testing
