/*
 * Sorts incoming messages into own replies, repeats, ignorable ones and ones to handle, and limits
 * outgoing replies. didSend notes a reply's text; check uses up that note when the echo arrives
 * and keeps its GUID, so the same message is later recognised by GUID alone.
 */
#include "core/messages/loop_guard.hpp"

#include <algorithm>
#include <cmath>

#include "support/text.hpp"

namespace pavisk {

std::string replyKey(std::string_view text) {
  return text::nfc(text::trimWhitespaceAndNewlines(text));
}

const std::vector<std::string>& LoopGuard::legacyMarkers() {
  static const std::vector<std::string> markers = {"\xE2\x97\x86"};  // U+25C6 BLACK DIAMOND
  return markers;
}

LoopGuard::LoopGuard(std::string marker, std::set<std::string> sentGUIDs, double duplicateWindow)
    : marker_(std::move(marker)),
      duplicateWindow_(duplicateWindow),
      sentGUIDs_(std::move(sentGUIDs)) {}

std::string LoopGuard::signedText(std::string_view text, std::string_view marker) {
  if (text.starts_with(marker))
    return std::string(text);
  return std::string(marker) + " Quenbo:\n\n" + std::string(text);
}

LoopGuard::Result LoopGuard::check(const ChatMessage& message) {
  if (sentGUIDs_.contains(message.guid))
    return {Verdict::ownReply(), std::nullopt};

  const std::string text = replyKey(message.text.value_or(""));

  // Tested before the signature so that a signed echo also uses up its entry. One entry goes per
  // echo, so two equal replies await two echoes.
  const auto awaited = std::find_if(awaiting_.begin(), awaiting_.end(),
                                    [&](const auto& entry) { return entry.first == text; });
  if (awaited != awaiting_.end()) {
    awaiting_.erase(awaited);
    sentGUIDs_.insert(message.guid);
    return {Verdict::ownReply(), message.guid};
  }

  // Every text starts with an empty marker, so without the emptiness test all messages would count
  // as own replies.
  const bool isSigned =
      (!marker_.empty() && text.starts_with(marker_)) ||
      std::any_of(legacyMarkers().begin(), legacyMarkers().end(),
                  [&](const std::string& legacy) { return text.starts_with(legacy); });
  if (isSigned) {
    sentGUIDs_.insert(message.guid);
    return {Verdict::ownReply(), message.guid};
  }

  // Leaves before the empty and repeat tests, so tapbacks are never dropped as either.
  if (message.isTapback())
    return {Verdict::accept(), std::nullopt};

  if (text.empty()) {
    return {Verdict::ignored(message.hasAttachments ? "attachment only" : "empty"), std::nullopt};
  }

  std::erase_if(recent_, [&](const auto& entry) {
    return message.date.secondsSince(entry.second) > duplicateWindow_;
  });
  // A message dated before an entry does not expire it above, hence the absolute difference.
  const bool repeat = std::any_of(recent_.begin(), recent_.end(), [&](const auto& entry) {
    return entry.first == text &&
           std::fabs(message.date.secondsSince(entry.second)) <= duplicateWindow_;
  });
  if (repeat)
    return {Verdict::duplicate(), std::nullopt};

  // Only accepted texts are stored, so repeats don't extend the window: with 10 seconds, equal
  // texts at 0, 8 and 16 are accepted, duplicate, accepted.
  recent_.emplace_back(text, message.date);
  return {Verdict::accept(), std::nullopt};
}

void LoopGuard::didSend(std::string_view text, Date at) {
  awaiting_.emplace_back(replyKey(text), at);
  std::erase_if(awaiting_, [&](const auto& entry) {
    return at.secondsSince(entry.second) > kAwaitingLifetime;
  });
}

ReplyRateLimiter::ReplyRateLimiter(int maxPerWindow, double window, double cooldown)
    : maxPerWindow_(maxPerWindow), window_(window), cooldown_(cooldown) {}

bool ReplyRateLimiter::allow(Date now) {
  if (trippedUntil_) {
    if (now < *trippedUntil_)
      return false;
    trippedUntil_.reset();
  }
  // With a maximum of 3, a window of 60 and a cooldown of 300, replies at 0, 10 and 20 pass; one
  // at 30 is refused, uncounted, and blocks until 330.
  std::erase_if(sent_, [&](Date at) { return now.secondsSince(at) > window_; });
  if (static_cast<int>(sent_.size()) >= maxPerWindow_) {
    trippedUntil_ = now.adding(cooldown_);
    return false;
  }
  sent_.push_back(now);
  return true;
}

}  // namespace pavisk
