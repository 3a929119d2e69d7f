#pragma once

#include <gtest/gtest.h>

#include <initializer_list>

#include "support/json.hpp"

namespace pavisk::testing {

// Expects `decode` to refuse the object once any one of `keys` is taken out.
template <typename Decode>
void expectEachKeyRequired(const Json& object, std::initializer_list<const char*> keys,
                           Decode decode) {
  for (const char* key : keys) {
    SCOPED_TRACE(key);
    Json missing = object;
    missing.erase(key);
    EXPECT_THROW(decode(missing), JsonDecodeError);
  }
}

}  // namespace pavisk::testing
