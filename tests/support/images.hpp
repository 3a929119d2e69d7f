#pragma once

// Pictures as the image reader hands them over, for the image interpreters'
// tests.

#include <string>
#include <utility>
#include <vector>

#include "ports/seen_image.hpp"
#include "support/urls.hpp"

namespace pavisk::testing {

// A café receipt the rules recognise: merchant "Corner Cafe", total "4.50",
// the one item "Latte 4.50".
inline const char* const kReceiptText = "Corner Cafe\nLatte 4.50\nTotal 4.50\nCash 5.00";

// A picture with its recognised text, its labels and the web addresses of
// its barcodes.
inline SeenImage seenImage(std::string text, std::vector<std::string> labels = {},
                           const std::vector<std::string>& links = {}) {
  SeenImage seen;
  seen.text = std::move(text);
  seen.labels = std::move(labels);
  for (const auto& link : links)
    seen.links.push_back(url(link));
  return seen;
}

}  // namespace pavisk::testing
