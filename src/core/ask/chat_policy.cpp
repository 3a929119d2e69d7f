/*
 * Checks chat text against regular expressions: reply() picks a canned answer to a message,
 * removingProviderIdentity() and claimsFalsely() vet what a model wrote, and needsContext() tests
 * whether a message leans on earlier ones. The patterns are written in lower case, so each of
 * these functions lower-cases its text before searching. They are function statics, compiled once
 * on first use.
 */
#include "core/ask/chat_policy.hpp"

#include <unicode/brkiter.h>
#include <unicode/locid.h>

#include <memory>
#include <vector>

#include "core/ask/question_words.hpp"
#include "support/regex.hpp"
#include "support/text.hpp"

namespace pavisk {

namespace {

const Regex& identity() {
  static const Regex pattern{ChatPolicy::providerIdentity};
  return pattern;
}

// The sentences of the text by the Unicode sentence-boundary rules, each
// with the white space that follows it.
std::vector<std::string> sentences(std::string_view text) {
  const icu::UnicodeString u = text::toUnicode(text);
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> it(
      icu::BreakIterator::createSentenceInstance(icu::Locale::getRoot(), status));
  // Without an iterator the whole text counts as one sentence, so one mention of the maker then
  // drops the entire reply.
  if (U_FAILURE(status) || !it)
    return {std::string(text)};
  it->setText(u);
  std::vector<std::string> pieces;
  int32_t start = it->first();
  // Boundaries count UTF-16 units of u, so the pieces are cut from u and not from the UTF-8 input.
  // Boundaries 0, 5 and 9 give the pieces 0 to 5 and 5 to 9, with nothing lost between them.
  for (int32_t end = it->next(); end != icu::BreakIterator::DONE; end = it->next()) {
    pieces.push_back(text::toUtf8(u, start, end - start));
    start = end;
  }
  return pieces;
}

}  // namespace

std::optional<std::string> ChatPolicy::reply(std::string_view text) {
  static const Regex whyNeed(
      R"(^why (do you|would you|did you) (need|ask for|want) (that|it|my .+)$)");
  static const Regex cannotAct(
      R"(^(can|could|will|would) you (block|report|call|email|text|send a message to)\b)");
  static const Regex notesApp(R"(\b(apple notes|icloud notes|notes app)\b)");
  static const Regex notesAccess(
      R"(\b(my|check|read|access|search|open|see|connect|sync|import)\b)");
  static const Regex elsewhere(
      R"(\b(my (contacts|emails?|inbox|messages|files|screen)|gmail|outlook|keychain)\b)");
  static const Regex access(R"(\b(check|read|access|search|open|see|connect|sync|import)\b)");
  static const Regex rude(R"(^(fuck you|fuck off|shut up|you suck|you're (stupid|useless))$)");
  static const Regex who(
      R"(^(who (made|created|developed|built) you|what (is|are) your name|are you (apple|quenai|quenbo|an? ai).*)$)");
  // Trimming lets the patterns that end in $ match: "Shut up!!" is tested as "shut up". The tests
  // below run in order and the first match wins.
  const std::string q = text::trimming(CommandParser::loweredStraight(text), [](UChar32 c) {
    return text::isWhitespaceOrNewline(c) || c == '.' || c == '!' || c == '?';
  });
  if (whyNeed.search(q))
    return "You don't need to share personal details just to use this chat. Which request are "
           "you referring to?";
  if (cannotAct.search(q))
    return "I can't do that from this chat. I can help draft a message or work with your saved "
           "Quenbo entries.";
  // Both must match: "open the notes app" gets this reply, "best notes app" doesn't.
  if (notesApp.search(q) && notesAccess.search(q))
    return "I can search notes saved in Quenbo, but I can't read your separate Notes app. Save "
           "the note in Quenbo or paste the text here so I can help.";
  if (elsewhere.search(q) && access.search(q))
    return "I don't have access to that in Quenbo. I can work with your connected reminders and "
           "calendar, saved Quenbo entries, or text you share here.";
  if (rude.search(q))
    return "I'm here to help with Quenbo. Tell me what went wrong or what you'd like to do.";
  if (who.search(q))
    return "I'm Quenbo AI. I help with your saved entries, planning, writing and questions.";
  return std::nullopt;
}

std::string ChatPolicy::removingProviderIdentity(std::string_view text) {
  if (!identity().search(text::lowercased(text)))
    return std::string(text);
  std::string kept;
  for (const std::string& sentence : sentences(text)) {
    if (!identity().search(text::lowercased(sentence)))
      kept += sentence;
  }
  return text::trimWhitespaceAndNewlines(kept);
}

bool ChatPolicy::claimsFalsely(std::string_view reply) {
  static const Regex pattern{falseClaim};
  return pattern.search(CommandParser::loweredStraight(reply));
}

bool ChatPolicy::needsContext(std::string_view text) {
  static const Regex followOn(
      R"(^(make (it|that|this)|try again|shorter|longer|continue|go on|more|again|explain (it|that|this)|same for|(translate|rewrite|reword|shorten|summari[sz]e|fix|improve|expand) (it|that|this|them))\b)");
  static const Regex pronoun(R"(\b(it|that|this|those|them|these)\b)");
  const std::string q = text::trimming(text::lowercased(text), [](UChar32 c) {
    return text::isWhitespaceOrNewline(c) || text::isPunctuation(c);
  });
  if (followOn.search(q))
    return true;
  const std::vector<std::string> words =
      text::runs(q, [](UChar32 c) { return c == '\'' || text::isLetter(c); });
  // A pronoun counts only in a message of up to three words: "what about this" needs context, "how
  // does this work" doesn't.
  return words.size() <= 3 && pronoun.search(q);
}

}  // namespace pavisk
