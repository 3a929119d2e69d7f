/*
 * Renders a receipt as a title and a Markdown body, leaving out absent fields and putting the
 * scanned text last, below a rule.
 */
#include "core/capture/receipt.hpp"

namespace pavisk {

std::string Receipt::title() const {
  return "Receipt \u00B7 " + (merchant ? *merchant : std::string("Unknown shop"));
}

std::string Receipt::markdown(std::string_view scanned) const {
  std::vector<std::string> lines;
  if (note)
    lines.push_back(*note);
  if (total)
    lines.push_back("**Total:** " + *total);
  if (date)
    lines.push_back("**Date:** " + *date);
  if (category)
    lines.push_back("**Category:** " + *category);
  if (!items.empty()) {
    lines.emplace_back();
    for (const auto& item : items)
      lines.push_back("- " + item);
  }
  if (!scanned.empty()) {
    // The blank line matters: in Markdown, "---" directly under a paragraph would turn that
    // paragraph into a heading.
    lines.emplace_back();
    lines.emplace_back("---");
    lines.emplace_back();
    lines.emplace_back(scanned);
  }
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0)
      out.push_back('\n');
    out += lines[i];
  }
  return out;
}

}  // namespace pavisk
