#pragma once

// One message of the Messages database as it travels through the channel, and
// the two pure helpers the reader needs to fill it: how handles are compared
// (HandleNormalizer) and how the database's time values become dates
// (AppleDate).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/date.hpp"

namespace pavisk {

struct ChatMessage {
  int64_t rowID = 0;  // the message row's ROWID; rows arrive in increasing order
  std::string guid;
  // The visible text: the text column or the attributed body's text, with
  // U+FFFC removed and trimmed; may be empty, absent when neither gives one.
  std::optional<std::string> text;
  bool isFromMe = false;
  Date date;           // from the row's date (AppleDate); a NULL date is 2001-01-01
  int64_t chatID = 0;  // the chat through whose membership row it was read
  std::optional<std::string> handle;
  std::optional<std::string> service;
  std::optional<std::string> threadOriginatorGUID;   // the message this one answers in a thread
  int associatedMessageType = 0;                     // 0 for an ordinary message
  std::optional<std::string> associatedMessageGUID;  // prefixed form, see tapbackTargetGUID()
  bool hasAttachments = false;
  std::optional<std::string> audioPath;  // the first audio attachment
  std::vector<std::string> imagePaths;   // image attachments, in attachment order
  bool isSticker = false;
  // Set by the watcher when the message has attachments but they could not
  // be read from the database for too long: why. It then comes without them
  // (no audio path, no image paths, not a sticker).
  std::optional<std::string> attachmentsUnreadable;

  // A tapback or another associated message.
  bool isTapback() const { return associatedMessageType != 0; }
  // An audio attachment and no text, and not a tapback.
  bool isVoiceOnly() const;
  // Image attachments, and not a tapback.
  bool hasImages() const;
  // The GUID the associated message refers to: the part after the last "/",
  // else the part after a leading "bp:", else the whole reference.
  std::optional<std::string> tapbackTargetGUID() const;

  bool operator==(const ChatMessage&) const = default;
};

// How two handles (a phone number or an e-mail address) are compared.
namespace HandleNormalizer {

// The comparison form: trimmed of spaces and tabs and lowercased; an e-mail
// address (it has an "@") stays as it is, anything else keeps only its
// numeric characters, at most the last ten.
std::string normalize(std::string_view handle);
// Both normalise to the same non-empty text.
bool matches(std::string_view a, std::string_view b);

}  // namespace HandleNormalizer

// The Messages database's time values: seconds since 2001-01-01 00:00:00 UTC
// up to 10,000,000,000 (and for negative values), nanoseconds above.
namespace AppleDate {

inline constexpr int64_t kSecondsThreshold = 10'000'000'000;

Date from(int64_t value);
// Nanoseconds since 2001-01-01 00:00:00 UTC, truncated toward zero; a date
// beyond the 64-bit range gives the nearest end of that range, a NaN date 0.
int64_t toNanos(Date date);

}  // namespace AppleDate

}  // namespace pavisk
