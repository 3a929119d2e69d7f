#pragma once

// The values the engine hands out and keeps: a reply, the fixed options, the
// open confirmation of a channel, the last capture, and the error of a change
// made without its undo row. The engine itself (engine.hpp) includes this
// header, so a caller that names only these values need not include it.

#include <cstdint>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>

#include "core/capture/vocabulary.hpp"
#include "core/engine/engine_ref.hpp"
#include "core/store/bookmark.hpp"
#include "support/date.hpp"

namespace pavisk {

// The answer to one input.
struct EngineReply {
  std::string text;                   // what is sent or shown; may be empty
  std::optional<std::string> itemID;  // the entry the reply is about, as reference text
  bool isCapture = false;             // confirms a capture (new, or a repeat of a saved one)
  bool merged = false;                // confirms a follow-up merge
  // The change a capture or merge reply confirms, by its undo row: what a
  // dislike on the reply takes back. Absent for a reply that confirms none
  // (a repeat of a saved capture, a change that has no undo row).
  std::optional<std::int64_t> change = std::nullopt;

  bool operator==(const EngineReply&) const = default;
};

// A reply of text alone: about no single entry, no capture, no merge.
inline EngineReply textReply(std::string text) {
  return EngineReply{std::move(text), std::nullopt, false, false};
}

// The engine's fixed options.
struct EngineOptions {
  // Below this confidence a capture is asked about, unless the setting
  // "confidence_threshold" gives another.
  double confidenceThreshold = 0.8;
  // List names that the capture reply and the question answering leave unnamed.
  std::set<std::string> quietListNames{"Reminders", "Todos"};

  bool operator==(const EngineOptions&) const = default;
};

// The open confirmation of a channel: a delete waiting for "yes", or an
// unsure capture waiting for its kind to be confirmed.
namespace pending {
struct Delete {
  EngineRef ref;
  std::string title;
  // Of a repeating event, the occurrence the list line showed.
  std::optional<Date> occurrenceStart;
  bool operator==(const Delete&) const = default;
};
struct Ask {
  std::string text;
  ResolvedCapture capture;
  std::optional<std::string> sourceGUID;
  bool operator==(const Ask&) const = default;
};
}  // namespace pending
using EnginePending = std::variant<pending::Delete, pending::Ask>;

// The entry saved last on an engine.
struct LastCapture {
  std::string text;                       // the message text that was saved
  ResolvedCapture capture;                // the capture as saved
  EngineRef ref;                          // the saved entry
  std::optional<std::string> sourceGUID;  // the message it came from
  // When the message saved a link saved already (it made no entry): that
  // bookmark as it was before the message.
  std::optional<Bookmark> savedBefore = std::nullopt;

  bool operator==(const LastCapture&) const = default;
};

// A change was made, but the undo row that would take it back could not be
// written. The change stands (it is what the user asked for, and taking it
// back would be a second write to the same failing stores); the channel's
// next "undo" answers that it cannot be undone instead of reaching past it.
// what() is the cause: the database's or the encoder's description.
class UndoNotRecorded : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace pavisk
