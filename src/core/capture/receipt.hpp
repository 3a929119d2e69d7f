#pragma once

// A receipt read from a picture: kept as a note titled after the shop, with
// the total, date, category and item lines in its body.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pavisk {

struct Receipt {
  std::optional<std::string> merchant;  // as printed
  std::optional<std::string> total;     // as printed, a currency mark in front when found
  std::optional<std::string> date;      // as printed
  std::optional<std::string> category;  // a category word; the rules never set it
  std::vector<std::string> items;       // item lines as printed
  std::optional<std::string> note;      // the message that came with the picture

  // "Receipt · <merchant>", or "Receipt · Unknown shop".
  std::string title() const;
  // The note body: the note, "**Total:** …", "**Date:** …", "**Category:** …",
  // the items as "- " lines after an empty line, and the scanned text after
  // an empty line, "---" and an empty line; lines joined by line feeds.
  std::string markdown(std::string_view scanned) const;

  bool operator==(const Receipt&) const = default;
};

}  // namespace pavisk
