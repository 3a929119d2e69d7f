#pragma once

// The program reads the self-chat and writes into it, so every reply comes
// back as a new message. LoopGuard signs replies, recognises them when they
// come back (by GUID, by the text of a reply just handed to the sender, or by
// the signature), drops messages without text and repeats of one text within
// a few seconds. ReplyRateLimiter stops all replies for a cooldown when too
// many go out within a sliding window.
//
// Both are plain values owned by the message pipeline and used on its queue
// only. Texts are compared trimmed and in NFC, so canonically equivalent
// texts are equal.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/messages/chat_message.hpp"
#include "support/date.hpp"

namespace pavisk {

class LoopGuard {
 public:
  // U+1F4D3 NOTEBOOK: the start of every signed reply.
  static constexpr std::string_view kDefaultMarker = "\xF0\x9F\x93\x93";
  // Markers of an earlier release whose replies are still the program's own.
  static const std::vector<std::string>& legacyMarkers();

  struct Verdict {
    enum class Kind { ignored, accept, ownReply, duplicate };
    Kind kind = Kind::accept;
    std::string reason;  // for ignored: "empty" or "attachment only"

    static Verdict ignored(std::string reason) { return {Kind::ignored, std::move(reason)}; }
    static Verdict accept() { return {Kind::accept, {}}; }
    static Verdict ownReply() { return {Kind::ownReply, {}}; }
    static Verdict duplicate() { return {Kind::duplicate, {}}; }
    bool operator==(const Verdict&) const = default;
  };

  struct Result {
    Verdict verdict;
    // The GUID of a reply recognised by its awaited text or its signature.
    std::optional<std::string> learnedGUID;
    bool operator==(const Result&) const = default;
  };

  LoopGuard(std::string marker, std::set<std::string> sentGUIDs, double duplicateWindow);

  // The text unchanged when it starts with the marker, else the marker,
  // " Quenbo:", two line feeds and the text.
  static std::string signedText(std::string_view text, std::string_view marker);

  // What an incoming message is.
  Result check(const ChatMessage& message);
  // A reply handed to the sender at `at`: its echo is expected.
  void didSend(std::string_view text, Date at);

  const std::string& marker() const { return marker_; }
  void setMarker(std::string marker) { marker_ = std::move(marker); }
  double duplicateWindow() const { return duplicateWindow_; }
  void setDuplicateWindow(double seconds) { duplicateWindow_ = seconds; }
  const std::set<std::string>& sentGUIDs() const { return sentGUIDs_; }
  // How many sent replies are still expected back.
  std::size_t awaitingCount() const { return awaiting_.size(); }

  // How long an expected echo is kept once newer replies are sent.
  static constexpr double kAwaitingLifetime = 120;

 private:
  std::string marker_;
  double duplicateWindow_;
  std::set<std::string> sentGUIDs_;
  std::vector<std::pair<std::string, Date>> awaiting_;  // oldest first
  std::vector<std::pair<std::string, Date>> recent_;    // oldest first
};

class ReplyRateLimiter {
 public:
  ReplyRateLimiter(int maxPerWindow, double window, double cooldown);

  // Whether a reply may go out at `now`; an allowed reply is counted.
  bool allow(Date now);

  int maxPerWindow() const { return maxPerWindow_; }
  void setMaxPerWindow(int count) { maxPerWindow_ = count; }
  double window() const { return window_; }
  void setWindow(double seconds) { window_ = seconds; }
  double cooldown() const { return cooldown_; }
  void setCooldown(double seconds) { cooldown_ = seconds; }
  const std::optional<Date>& trippedUntil() const { return trippedUntil_; }

 private:
  int maxPerWindow_;
  double window_;
  double cooldown_;
  std::vector<Date> sent_;  // oldest first
  std::optional<Date> trippedUntil_;
};

// The trimmed NFC form under which replies and their echoes are compared.
std::string replyKey(std::string_view text);

}  // namespace pavisk
