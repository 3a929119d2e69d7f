#pragma once

// The question side of the message grammar: whether a message is addressed to
// the general assistant ("@quenai …") or asks about the user's entries
// ("@quenbo …", "/ask …", "what's due?", "summarize my week"). The engine
// tries `chatMessage`, then `question`, before the command grammar
// (core/commands/command_parser.hpp, the same namespace). Pure functions, safe
// on any thread; any bytes are accepted.

#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "core/ask/question_words.hpp"
#include "model/item_kind.hpp"

namespace pavisk::CommandParser {

// The message without the assistant's handle, when it opens with one: an
// optional greeting ("hey", "hi", "ok", "yo"), an optional "@", then
// "quenai", "quen ai" or "queni ai" as a whole word and any of " ,:;!.-—".
// The rest keeps its case and is trimmed; it may be empty. Absent otherwise.
std::optional<std::string> chatMessage(std::string_view text);

// The same for the product's handle "quenbo" and its misspellings "qeunbo",
// "qunbo" and "quebo".
std::optional<std::string> quenboMessage(std::string_view text);

// The question to answer, or absent when the message is none: the rest after
// the product handle, after a leading "/ask", "ask:" or "?" (each possibly
// empty); else the whole trimmed text when it ends with "?" and opens with a
// question word, or when it opens with a summary phrase ("summarize",
// "recap", "show me", "tell me", "list my", "what's on/up/next/due/left/
// planned").
std::optional<std::string> question(std::string_view text);

// A question about the product itself.
enum class AboutQuenbo { capabilities, saving, asking, changing, alerts, chat, hello, thanks };

// A change to one entry asked for in words ("mark the bill as done",
// "move dentist to friday 4pm").
struct Change {
  // Raw texts equal the names, except `remove`, whose raw text is "delete".
  enum class Action { done, reopen, snooze, move, remove, undo };
  Action action = Action::done;
  std::string item;                 // the entry as the user named it; may be empty
  std::optional<std::string> when;  // the new time as written
  bool operator==(const Change&) const = default;
};

// "done", "reopen", "snooze", "move", "delete" or "undo".
std::string_view rawValue(Change::Action action);

// An addition asked for in words ("remind me to call mom", "todo: milk").
struct AddRequest {
  std::optional<ItemKind> kind;
  std::string text;
  bool operator==(const AddRequest&) const = default;
};

// Which question about the product the first non-blank line asks: a
// greeting, thanks, a how-to about one subject, or what the product can do.
std::optional<AboutQuenbo> aboutQuenbo(std::string_view text);

// The change the message asks for, or absent.
std::optional<Change> change(std::string_view text);

// The addition the message asks for, or absent.
std::optional<AddRequest> addRequest(std::string_view text);

// Whether the message reads like a request to save something ("add …",
// "remind me …", "schedule …").
bool wantsToAdd(std::string_view text);

}  // namespace pavisk::CommandParser
