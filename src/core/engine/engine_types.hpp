#pragma once

// The values the engine hands out and keeps: a reply, the fixed options, the
// open confirmation of a channel, the last capture, the error of a change
// made without its undo row, and the records its members pass and hold (the
// pages taken, the entries shown, an answer as shaped, an undo row found, a
// digest, a deletion's answer, an entry brought back, the remembered turns
// and route, an overtaken question, a save's undo row). The engine
// (engine.hpp) names the records by their short names (Engine::TakenPages…)
// and includes this header, so a caller that names only these values need
// not include it.

#include <cstdint>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/ask/ask_types.hpp"
#include "core/capture/vocabulary.hpp"
#include "core/commands/undo_record.hpp"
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

// The stored pages a caller took, and whether more are kept.
struct EngineTakenPages {
  std::vector<std::string> pages;
  bool more = false;
  bool operator==(const EngineTakenPages&) const = default;
};

// The entries the last rendered answer showed, and when.
struct EngineShownEntries {
  std::vector<Found> entries;
  Date at;
};

// An answer as the user finally sees it, after the fixed rules: asking
// back, nothing found, what-next, meetings, summaries, overview, done
// verdicts, the reply check and when/where sentences.
struct EngineShapedAnswer {
  std::string reply;
  std::vector<int> items;
  bool asksBack = false;       // a question back: the engine's clarifyUntil is set
  bool deterministic = false;  // the reply was made by the rules, not the model
  bool operator==(const EngineShapedAnswer&) const = default;
};

// A row of the channel's newest undo rows the engine searches, decoded.
struct EngineFoundRow {
  std::int64_t id = 0;
  UndoAction action;
};

// The scheduled digest for the alert service.
struct EngineScheduledDigest {
  // The digest, already paged; when `failed`, "⚠️ " and the failure's
  // description instead (the stored pages are then left as they were).
  EngineReply reply;
  // The digest could not be made. The caller must not count it as sent:
  // it keeps "digest_sent_at" where it was, so the next digest still lists
  // what was added elsewhere since the last one that went out.
  bool failed = false;
  bool operator==(const EngineScheduledDigest&) const = default;
};

// What a deletion of the popover or the dashboard answers.
struct EngineDashboardDeletion {
  std::string title;
  // The undo row that brings the entry back (for undoDashboard).
  std::int64_t undoID = 0;
  bool operator==(const EngineDashboardDeletion&) const = default;
};

// A deleted entry brought back: its title and the reference of the entry
// as it came back (an item may come back under a new identifier).
struct EngineRestored {
  std::string title;
  EngineRef ref;
};

// A remembered exchange of a conversation, and when it was.
struct EngineTimedTurn {
  AskTurn turn;
  Date at;
};

// A question's route, and when its look-up ran.
struct EngineTimedRoute {
  AskRoute route;
  Date at;
};

// A capture's question that a new input overtook.
struct EngineOvertaken {
  std::string prefix;  // what the reply to the new input begins with
  bool saved = false;  // the overtaken capture was saved
};

// The undo row a save wrote: its id and, when the capture was a link saved
// already, that bookmark as it was before (the row then writes it back
// rather than deleting a bookmark the save did not make).
struct EngineSavedRow {
  std::int64_t id = 0;
  std::optional<Bookmark> savedBefore;
};

}  // namespace pavisk
