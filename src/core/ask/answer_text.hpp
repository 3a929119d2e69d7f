#pragma once

// The text rules of answers that need nothing but the text: whether a
// message follows up the conversation, the tidying of a model's reply (its
// sign-off, its Markdown), the search words of a name, summary questions and
// their headline, the words a detail follow-up may hold, the product's own
// help texts, and the title and summary of a dashboard conversation.
//
// Each is a plain function of its arguments; none reads a store, the clock
// or a conversation. The engine extends this class, so its callers name
// them Engine::cleanAnswer and so on. What needs the engine's state stays
// with it: the memory of answered questions, the rendering of an answer,
// the detail follow-ups, the assistant's conversation and the naming of a
// conversation by the answerer (engine.hpp); the catalog and the look-ups
// belong to EntryLookups (entry_lookups.hpp).

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/ask/ask_types.hpp"
#include "core/ask/question_grammar.hpp"

namespace pavisk {

class AnswerText {
 public:
  // ---- Follow-ups ----

  // Whether a message continues the conversation before it rather than
  // starting a new one: it opens with "and", "what about", "only"…, names
  // "it", "that", "those"…, or is at most two plain words.
  static bool isFollowUp(std::string_view message);

  // ---- Replies, search words and summaries ----

  // The pattern of closing pleasantries at the very end of a reply.
  static constexpr std::string_view signOff =
      "(?i)(\\s*(that'?s (it|all)( for now)?|let me know|feel free|hope (this|that) "
      "helps|is there anything else|if you need)[^\\n.!?]*[.!?]*)+\\s*$";
  // The text without what signOff matches; takes time in proportion to the
  // text's length, whatever the text.
  static std::string removingSignOff(std::string_view text);
  // A model reply tidied: bold and heading marks, bracketed citation
  // numbers, runs of empty lines and the sign-off dropped; list marks as
  // bullets; trimmed.
  static std::string cleanAnswer(std::string_view text);
  // A text with its Markdown written out as plain text; trimmed.
  static std::string plainText(std::string_view text);
  // The search words of a name: lower-cased runs of letters and digits of
  // two or more characters that are not stop words, in order.
  static std::vector<std::string> keywords(std::string_view text);
  // Whether a question asks for a summary of a day or range.
  static bool isSummary(std::string_view question);
  // "Today: 2 events, 1 thing due, 1 done." or "This week: nothing on."
  static std::string summaryHeadline(const std::vector<Found>& entries, std::string_view range);

  // ---- Detail follow-ups ----

  // The words a detail follow-up may hold without naming an entry.
  static const std::set<std::string>& detailWords();

  // ---- The product's help ----

  // The fixed help text of one topic about the product.
  static std::string productHelp(CommandParser::AboutQuenbo topic);
  // The help texts the answerer reads for a question about the product.
  static const std::string& productFacts();

  // ---- Conversation titles ----

  // The first line of a message that holds more than white space, cut to
  // 240 characters and trimmed.
  static std::string questionLine(std::string_view text);
  // Up to six words of the question line, capitalised and cut to 48
  // characters; "New chat" when nothing is left.
  static std::string fallbackTitle(std::string_view text);
  // The answerer's title on one line without label, quotes or marks; absent
  // when nothing usable is left.
  static std::optional<std::string> cleanTitle(std::string_view title);
  // The answerer's summary as one plain line of at most 180 characters.
  static std::optional<std::string> cleanSummary(std::string_view summary);
};

}  // namespace pavisk
