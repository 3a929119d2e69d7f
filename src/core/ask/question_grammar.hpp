#pragma once

// The question side of the message grammar: whether a message is addressed to
// the general assistant ("@quenai …") or asks about the user's entries
// ("@quenbo …", "/ask …", "what's due?", "summarize my week"). The engine
// tries `chatMessage`, then `question`, before the command grammar
// (core/commands/command_parser.hpp, the same namespace). Pure functions, safe
// on any thread; any bytes are accepted.

#include <optional>
#include <string>
#include <string_view>

#include "core/ask/question_words.hpp"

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

}  // namespace pavisk::CommandParser
