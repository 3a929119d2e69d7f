#pragma once

#include <exception>
#include <optional>
#include <string>

#include "ports/calendar_store.hpp"

namespace pavisk::testing {

// What the call's exception says; "<no failure>" when it returns.
template <typename F>
std::string failureText(F&& call) {
  try {
    call();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "<no failure>";
}

// The error of type E that the call throws; absent when it returns or throws
// anything else.
template <typename E, typename F>
std::optional<E> thrown(F&& call) {
  try {
    call();
  } catch (const E& e) {
    return e;
  } catch (...) {
  }
  return std::nullopt;
}

// The code of the CalendarStoreError the call throws; absent when it returns
// or throws anything else.
template <typename F>
std::optional<CalendarStoreErrorCode> storeErrorCode(F&& call) {
  try {
    call();
  } catch (const CalendarStoreError& e) {
    return e.code();
  } catch (...) {
  }
  return std::nullopt;
}

}  // namespace pavisk::testing
