#pragma once

// A note: a text kept as it was written, in the app database's table "inbox".

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "support/date.hpp"
#include "support/json.hpp"

namespace pavisk {

struct InboxNote {
  int64_t id = 0;
  std::string text;  // Markdown allowed
  Date createdAt;
  std::optional<std::string> title;
  std::optional<std::string> summary;  // the on-device model's summary

  // The summary when present (even when empty), else the plain text.
  std::string preview() const;

  // The text with its Markdown marks removed (code fences, headings, quotes,
  // bullets and check boxes, rules, links, bold/strike/code and emphasis),
  // runs of line breaks collapsed and the whole trimmed.
  static std::string plainText(std::string_view text);

  // Keys "id", "text", "createdAt", then "title" and "summary" when present.
  Json toJson() const;
  // Requires "id", "text" and "createdAt". Throws JsonDecodeError.
  static InboxNote fromJson(const Json& json);

  bool operator==(const InboxNote&) const = default;
};

}  // namespace pavisk
