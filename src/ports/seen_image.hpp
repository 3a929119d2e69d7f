#pragma once

// What the image reader made of one picture: the text it recognised, labels
// of what the picture shows, and the payloads of the barcodes in it.

#include <string>
#include <vector>

#include "support/text.hpp"
#include "support/url.hpp"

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

  // What makes two pictures the same for the loop guard: "🖼 ", the first 300
  // characters of the text, "|", the labels joined with ",", "|", the links
  // joined with ",". The codes take no part.
  std::string fingerprint() const {
    std::string result = "\xF0\x9F\x96\xBC ";  // U+1F5BC FRAME WITH PICTURE
    result += text::graphemePrefix(text, 300);
    result += "|";
    for (std::size_t i = 0; i < labels.size(); ++i)
      result += (i > 0 ? "," : "") + labels[i];
    result += "|";
    for (std::size_t i = 0; i < links.size(); ++i)
      result += (i > 0 ? "," : "") + links[i].absoluteString();
    return result;
  }
};

}  // namespace pavisk
