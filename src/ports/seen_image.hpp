#pragma once

// What the image reader made of one picture: the text it recognised, labels
// of what the picture shows, and the payloads of the barcodes in it.

#include <string>
#include <vector>

#include "core/support/url.hpp"

namespace pavisk {

struct SeenImage {
  // The recognised text, one row of the picture per line (line feeds).
  std::string text;
  // Classification labels, in the reader's order.
  std::vector<std::string> labels;
  // Barcode payloads that are web addresses (http or https), without repeats.
  std::vector<Url> links;
  // The other barcode payloads, trimmed, without repeats.
  std::vector<std::string> codes;
  bool operator==(const SeenImage&) const = default;
};

}  // namespace pavisk
