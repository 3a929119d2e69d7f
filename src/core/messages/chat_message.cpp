/*
 * Classifies a message from its own fields and converts handles and database times into forms that
 * can be compared. The functions keep no state, so they may be called in any order.
 */
#include "core/messages/chat_message.hpp"

#include <cmath>
#include <limits>

#include "support/text.hpp"

namespace pavisk {

bool ChatMessage::isVoiceOnly() const {
  return audioPath.has_value() && (!text || text->empty()) && !isTapback();
}

bool ChatMessage::hasImages() const {
  return !imagePaths.empty() && !isTapback();
}

std::optional<std::string> ChatMessage::tapbackTargetGUID() const {
  if (!associatedMessageGUID)
    return std::nullopt;
  const std::string& value = *associatedMessageGUID;
  // The last slash is tried first, so "p:0/ABC" gives "ABC". A reference ending in a slash gives
  // an empty string, not an absent one.
  if (const auto slash = value.rfind('/'); slash != std::string::npos)
    return value.substr(slash + 1);
  if (value.starts_with("bp:"))
    return value.substr(3);
  return value;
}

namespace HandleNormalizer {

std::string normalize(std::string_view handle) {
  const std::string lowered = text::lowercased(text::trimSpacesAndTabs(handle));
  if (lowered.find('@') != std::string::npos)
    return lowered;
  std::vector<std::string> digits;
  for (std::string& character : text::graphemes(lowered)) {
    const auto points = text::codePoints(character);
    if (!points.empty() && text::isNumber(points.front()))
      digits.push_back(std::move(character));
  }
  // "+1 (555) 010-9999" leaves eleven digits, and keeping ten drops the leading 1, so it equals
  // the same number written without a country code.
  const std::size_t keep = std::min<std::size_t>(digits.size(), 10);
  std::string result;
  for (std::size_t i = digits.size() - keep; i < digits.size(); ++i)
    result += digits[i];
  return result;
}

bool matches(std::string_view a, std::string_view b) {
  const std::string left = normalize(a);
  // Handles with neither "@" nor a digit all normalise to empty, and must not match one another.
  return !left.empty() && left == normalize(b);
}

}  // namespace HandleNormalizer

namespace AppleDate {

Date from(int64_t value) {
  if (value <= kSecondsThreshold)
    return Date::fromSecondsSinceReference(static_cast<double>(value));
  return Date::fromSecondsSinceReference(static_cast<double>(value) / 1'000'000'000.0);
}

int64_t toNanos(Date date) {
  const double nanos = date.secondsSinceReference() * 1'000'000'000.0;
  // NaN fails both range comparisons below and would reach the integer cast, which is undefined
  // for it.
  if (std::isnan(nanos))
    return 0;
  // 2^63 is exactly representable; anything at or beyond it does not fit.
  constexpr double limit = 9223372036854775808.0;
  if (nanos >= limit)
    return std::numeric_limits<int64_t>::max();
  if (nanos <= -limit)
    return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(std::trunc(nanos));
}

}  // namespace AppleDate

}  // namespace pavisk
