#pragma once

#include <string>

#include "model/item_kind.hpp"

namespace pavisk {

// The user told the program that the kind it chose for a capture was wrong.
struct Correction {
  std::string text;  // the captured message text
  ItemKind predicted = ItemKind::note;
  ItemKind corrected = ItemKind::note;

  bool operator==(const Correction&) const = default;
};

}  // namespace pavisk
