/*
 * Prepares dashboard edits for storing: it builds a form from an item, merges an edit with changes
 * made elsewhere, checks links and normalises tags. Two functions apply the same tag test
 * differently: validateDashboardTags() throws at the first tag that fails, while dashboardTags()
 * drops it silently. rebased() compares tags through the second, so a different order, letter case
 * or leading "#" does not count as an edit.
 */
#include "model/api_writes.hpp"

#include <algorithm>
#include <utility>

#include "model/item_store_error.hpp"
#include "support/regex.hpp"
#include "support/text.hpp"

namespace pavisk {

namespace {

// One or more letters, numbers, "_" or "-".
bool isTagWord(std::string_view tag) {
  static const Regex pattern(R"(^[\p{L}\p{N}_-]+$)");
  return pattern.matchesEntirely(tag);
}

// The tag trimmed and without one leading "#".
std::string bareTag(std::string_view tag) {
  // Trimming comes first so that a "#" after blanks is found. Only one is removed: "##home"
  // becomes "#home", which isTagWord() then rejects.
  std::string t = text::trimWhitespaceAndNewlines(tag);
  if (!t.empty() && t.front() == '#')
    t.erase(0, 1);
  return t;
}

std::string trimmedOrEmpty(const std::optional<std::string>& value) {
  return value ? text::trimWhitespaceAndNewlines(*value) : std::string();
}

}  // namespace

APIItemWrite::APIItemWrite(const PavItem& item, std::vector<std::string> tags)
    : kind(rawValue(item.kind)),
      title(item.title),
      detail(item.detail()),
      tags(std::move(tags)),
      due(item.due),
      dueHasTime(item.dueHasTime),
      start(item.start),
      end(item.end),
      allDay(item.allDay),
      location(item.location),
      highPriority(item.priority == Priority::high) {}

// A three-way merge in which the edit wins a conflict: if base says "Call", the edit "Call Ann"
// and current "Call Bob", the result is "Call Ann"; had the edit left "Call", it would be "Call
// Bob".
APIItemWrite APIItemWrite::rebased(const APIItemWrite& base, const APIItemWrite& current) const {
  APIItemWrite result = *this;
  if (text::trimWhitespaceAndNewlines(title) == text::trimWhitespaceAndNewlines(base.title))
    result.title = current.title;
  if (trimmedOrEmpty(detail) == trimmedOrEmpty(base.detail))
    result.detail = current.detail;
  if (dashboardTags(tags) == dashboardTags(base.tags))
    result.tags = current.tags;
  // The date and its time flag move together; taking just one could pair a date without a time
  // with a flag that claims one.
  if (due == base.due && dueHasTime == base.dueHasTime) {
    result.due = current.due;
    result.dueHasTime = current.dueHasTime;
  }
  if (start == base.start && end == base.end && allDay == base.allDay) {
    result.start = current.start;
    result.end = current.end;
    result.allDay = current.allDay;
  }
  if (trimmedOrEmpty(location) == trimmedOrEmpty(base.location))
    result.location = current.location;
  if (highPriority == base.highPriority)
    result.highPriority = current.highPriority;
  return result;
}

Url APIBookmarkWrite::validURL(LinkReading wholeLink) const {
  validateDashboardTags(tags);
  const std::string trimmed = text::trimWhitespaceAndNewlines(url);
  // Called without a check of the pointer, so the caller must pass a function, not null.
  const std::optional<std::string> read = wholeLink(trimmed);
  const auto parsed = Url::parse(read ? *read : trimmed);
  if (parsed && (parsed->scheme() == "http" || parsed->scheme() == "https") &&
      !parsed->host().empty() && !parsed->userInfo())
    return *parsed;
  throw ItemStoreError::unsupported("Enter a valid http or https link.");
}

std::vector<std::string> dashboardTags(const std::vector<std::string>& tags) {
  std::vector<std::string> out;
  for (const auto& tag : tags) {
    // Composing after lower-casing lets a letter typed with a separate accent match its
    // single-character form, and isTagWord() has no place for a separate accent mark.
    std::string t = text::nfc(text::lowercased(bareTag(tag)));
    if (isTagWord(t))
      out.push_back(std::move(t));
  }
  // UTF-8 byte order is code-point order.
  std::sort(out.begin(), out.end());
  // unique() removes only neighbouring duplicates, so it relies on the sort before it.
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

void validateDashboardTags(const std::vector<std::string>& tags) {
  if (tags.size() > 30)
    throw ItemStoreError::unsupported("Use at most 30 tags.");
  for (const auto& tag : tags) {
    if (!isTagWord(bareTag(tag)))
      throw ItemStoreError::unsupported(
          "Tags can contain letters, numbers, hyphens and underscores.");
  }
}

}  // namespace pavisk
