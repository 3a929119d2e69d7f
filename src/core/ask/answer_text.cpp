// The text rules of answers (answer_text.hpp): the follow-up test, tidying
// model replies, search words, summary questions and their headline, the
// words of detail follow-ups, the product's help texts, and the titles and
// summaries of dashboard conversations.

#include "core/ask/answer_text.hpp"

#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/ask/chat_policy.hpp"
#include "core/ask/question_words.hpp"
#include "support/regex.hpp"
#include "support/text.hpp"

namespace pavisk {

namespace {

// The closing phrases of a sign-off, lower-cased; "that'?s" is written out.
constexpr std::array<std::u16string_view, 10> kSignOffPhrases = {
    u"that's it",       u"thats it",        u"that's all",
    u"thats all",       u"let me know",     u"feel free",
    u"hope this helps", u"hope that helps", u"is there anything else",
    u"if you need",
};

// "\s" of the pattern language.
bool isPatternSpace(UChar c) {
  return u_hasBinaryProperty(c, UCHAR_WHITE_SPACE);
}

// Whether `phrase` stands at `at`, letters compared case-insensitively.
bool phraseAt(const icu::UnicodeString& text, int32_t at, std::u16string_view phrase) {
  if (at + static_cast<int32_t>(phrase.size()) > text.length())
    return false;
  for (std::size_t i = 0; i < phrase.size(); ++i) {
    const UChar c = text.charAt(at + static_cast<int32_t>(i));
    if (c != phrase[i] && u_foldCase(c, U_FOLD_CASE_DEFAULT) != phrase[i])
      return false;
  }
  return true;
}

constexpr std::size_t kQuestionLineLength = 240;
constexpr std::size_t kFallbackWords = 6;
constexpr std::size_t kFallbackLength = 48;
constexpr std::size_t kTitleWords = 7;
constexpr std::size_t kGeneratedTitleLength = 60;
constexpr std::size_t kSummaryLength = 180;
constexpr std::size_t kSummaryCut = 177;

// The lines of a text at every kind of line break, without empty ones.
std::vector<std::string> nonEmptyLines(std::string_view text) {
  return text::runs(text, [](UChar32 c) { return !text::isLineBreak(c); });
}

bool isBlank(std::string_view line) {
  for (const UChar32 c : text::codePoints(line))
    if (!text::isSpaceOrTab(c))
      return false;
  return true;
}

// Pieces of the text between spaces (U+0020 only), without empty ones.
std::vector<std::string> spaceSeparated(std::string_view text) {
  return text::runs(text, [](UChar32 c) { return c != U' '; });
}

// Every word's first letter upper-case and the rest lower-case; words are
// separated by white space.
std::string capitalized(std::string_view text) {
  std::string out;
  bool wordStart = true;
  for (const std::string& g : text::graphemes(text)) {
    const UChar32 first = text::codePoints(g).front();
    if (text::isWhitespaceOrNewline(first)) {
      out += g;
      wordStart = true;
      continue;
    }
    out += wordStart ? text::uppercased(g) : text::lowercased(g);
    wordStart = false;
  }
  return out;
}

bool hasLetter(std::string_view text) {
  for (const UChar32 c : text::codePoints(text))
    if (text::isLetter(c))
      return true;
  return false;
}

constexpr std::string_view kCapabilities =
    "I'm Quenbo AI. I keep your reminders, todos, tasks, events, links and notes, and answer "
    "questions about them.\n"
    "\n"
    "📥 Save anything: just text it\n"
    "dentist fri 3pm · call mom tomorrow · a link · a note\n"
    "I pick the kind; start with r, t, k, e or b to choose.\n"
    "\n"
    "💬 Ask about it: start with @quenbo\n"
    "what's on today? · any overdue todos?\n"
    "summarize my week · what did I finish?\n"
    "links about swift · what's in my house note?\n"
    "\n"
    "✏️ Change it\n"
    "@quenbo mark the internet bill done\n"
    "@quenbo move dentist to fri 4pm · undo\n"
    "\n"
    "🔔 Alerts before things are due, and a morning digest\n"
    "\n"
    "🤖 Anything else: start with @quenai\n"
    "@quenai write a birthday message for my sister\n"
    "\n"
    "Text help for every shortcut.";

constexpr std::string_view kSaving =
    "📥 Just text me what to save, with a day or time if it has one:\n"
    "dentist fri 3pm · pay rent on the 1st · buy milk\n"
    "Links are saved as bookmarks, anything else as a note. I pick the kind; to choose, start "
    "with r (reminder), t (todo), k (task), e (event) or b (bookmark).";

constexpr std::string_view kAsking =
    "💬 Start with @quenbo, or end a question with ?:\n"
    "@quenbo what's on today? · what's overdue?\n"
    "@quenbo list my completed todos · and tasks?\n"
    "@quenbo links about food · what's the garage code?\n"
    "I answer from your reminders, todos, tasks, calendar, links and notes.";

constexpr std::string_view kChanging =
    "✏️ Tell me what to change, by name or by its number in my last list:\n"
    "@quenbo mark the internet bill done · reopen it\n"
    "@quenbo move dentist to fri 4pm · snooze 2 1h\n"
    "@quenbo delete the gym class · undo";

constexpr std::string_view kAlerts =
    "🔔 I text you when things are due, and a digest each morning.\n"
    "alerts on · alerts all · alerts off\n"
    "digest 8am · digest off · quiet 23-7";

constexpr std::string_view kChat =
    "🤖 Start with @quenai to ask Quenbo AI anything:\n"
    "@quenai explain compound interest simply\n"
    "@quenai what's 18% of 2,450?\n"
    "@quenai write a birthday message for my sister\n"
    "@quenai make it shorter\n"
    "Use @quenbo to search your saved entries.";

constexpr std::string_view kHello = "Hi! 👋 Ask me about your day, like: @quenbo what's on today?";
constexpr std::string_view kThanks = "Anytime! 🙌";

}  // namespace

bool AnswerText::isFollowUp(std::string_view message) {
  static const Regex opener(
      R"(^(and|also|what about|how about|same for|then|ok|okay|only|just)\b)");
  static const Regex pronoun(R"(\b(it|that|those|them|these|the ones?|ones)\b)");
  const std::string l = text::lowercased(message);
  if (opener.search(l) || pronoun.search(l))
    return true;
  const std::vector<std::string> words =
      text::runs(l, [](UChar32 c) { return c == '\'' || text::isLetter(c); });
  if (words.size() > 2)
    return false;
  if (words.empty())
    return true;
  return !CommandParser::questionWords().contains(words.front()) && words.front() != "anything";
}

std::string AnswerText::removingSignOff(std::string_view text) {
  // Finds the earliest position from which the rest of the text is a chain
  // of sign-off units ("\s*", a phrase, anything but a line break or
  // sentence end, then sentence ends) followed by white space only, working
  // from the end so that every position is looked at once; the pattern
  // itself backtracks exponentially on a text that repeats a phrase.
  const icu::UnicodeString u = text::toUnicode(text);
  const int32_t n = u.length();
  auto size = static_cast<std::size_t>(n) + 1;
  std::vector<int32_t> spaceEnd(size, n);          // end of the white-space run from i
  std::vector<int32_t> bodyEnd(size, n);           // end of the run of [^\n.!?] from i
  std::vector<int32_t> stopEnd(size, n);           // end of the run of [.!?] from i
  std::vector<int32_t> nextGood(size + 1, n + 1);  // first j >= i a unit may end at
  for (int32_t i = n - 1; i >= 0; --i) {
    const UChar c = u.charAt(i);
    spaceEnd[i] = isPatternSpace(c) ? spaceEnd[i + 1] : i;
    const bool stop = c == u'.' || c == u'!' || c == u'?';
    bodyEnd[i] = (c == u'\n' || stop) ? i : bodyEnd[i + 1];
    stopEnd[i] = stop ? stopEnd[i + 1] : i;
  }
  // A unit may end where only white space follows (the pattern's "\s*$").
  nextGood[n] = n;
  int32_t first = -1;
  for (int32_t i = n - 1; i >= 0; --i) {
    bool good = spaceEnd[i] == n;
    if (!good) {
      const int32_t start = spaceEnd[i];
      for (std::u16string_view phrase : kSignOffPhrases) {
        if (!phraseAt(u, start, phrase))
          continue;
        const int32_t after = start + static_cast<int32_t>(phrase.size());
        const int32_t last = stopEnd[bodyEnd[after]];
        if (nextGood[after] <= last) {
          good = true;
          break;
        }
      }
      if (good && spaceEnd[i] != n)
        first = i;
    }
    nextGood[i] = good ? i : nextGood[i + 1];
  }
  if (first < 0)
    return std::string(text);
  return text::toUtf8(u, 0, first);
}

std::string AnswerText::cleanAnswer(std::string_view text) {
  static const Regex bold(R"(\*\*(.+?)\*\*)");
  static const Regex heading(R"((?m)^#{1,6}\s+)");
  static const Regex listMark(R"((?m)^\s*[-*]\s+)");
  static const Regex citation(R"(\s*\[[\d,\s]+\])");
  static const Regex emptyLines(R"(\n{3,})");
  std::string s = bold.replaceAll(text, "$1");
  s = heading.replaceAll(s, "");
  s = listMark.replaceAll(s, "• ");
  s = citation.replaceAll(s, "");
  s = emptyLines.replaceAll(s, "\n\n");
  s = removingSignOff(s);
  return text::trimWhitespaceAndNewlines(s);
}

std::string AnswerText::plainText(std::string_view text) {
  static const Regex fence(R"((?m)^\s*```[\w+-]*\s*$\n?)");
  static const Regex bold(R"(\*\*(.+?)\*\*|__(.+?)__)");
  static const Regex emphasis(R"((?<![\w*])\*(?![\s*])([^*\n]+?)(?<!\s)\*(?![\w*]))");
  static const Regex code(R"(`([^`\n]+)`)");
  static const Regex link(R"(\[([^\]\n]+)\]\((https?://[^)\s]+)\))");
  static const Regex heading(R"((?m)^#{1,6}\s+)");
  static const Regex rule(R"((?m)^\s*\|?\s*:?-{3,}.*$\n?)");
  static const Regex listMark(R"((?m)^(\s*)[-*+]\s+)");
  static const Regex emptyLines(R"(\n{3,})");
  std::string s = fence.replaceAll(text, "");
  s = bold.replaceAll(s, "$1$2");
  s = emphasis.replaceAll(s, "$1");
  s = code.replaceAll(s, "$1");
  s = link.replaceAll(s, "$1 ($2)");
  s = heading.replaceAll(s, "");
  s = rule.replaceAll(s, "");
  s = listMark.replaceAll(s, "$1• ");
  s = emptyLines.replaceAll(s, "\n\n");
  return text::trimWhitespaceAndNewlines(s);
}

std::vector<std::string> AnswerText::keywords(std::string_view text) {
  static const std::array<std::string_view, 18> stopWords = {
      "the", "a",  "an", "my",    "to",   "for",      "and",   "with", "of",
      "on",  "at", "in", "about", "item", "reminder", "event", "todo", "task"};
  std::vector<std::string> words;
  for (std::string& piece : text::runs(text::lowercased(text), [](UChar32 c) {
         return text::isLetter(c) || text::isNumber(c);
       })) {
    if (text::graphemeCount(piece) < 2 ||
        std::find(stopWords.begin(), stopWords.end(), piece) != stopWords.end())
      continue;
    words.push_back(std::move(piece));
  }
  return words;
}

bool AnswerText::isSummary(std::string_view question) {
  static const Regex summary(
      R"(\b(summar|recap|rundown|overview of|agenda|what'?s on|what is on|my (day|week|weekend|schedule)|plan for|plans for))");
  return summary.search(text::lowercased(question));
}

std::string AnswerText::summaryHeadline(const std::vector<Found>& entries, std::string_view range) {
  int events = 0, due = 0, overdue = 0, done = 0;
  for (const Found& entry : entries) {
    if (entry.kind == Found::Kind::event)
      ++events;
    if (!entry.status)
      continue;
    switch (*entry.status) {
      case Found::Status::open:
        ++due;
        break;
      case Found::Status::overdue:
        ++overdue;
        break;
      case Found::Status::done:
        ++done;
        break;
    }
  }
  std::vector<std::string> parts;
  if (events > 0)
    parts.push_back(std::to_string(events) + (events == 1 ? " event" : " events"));
  if (due > 0)
    parts.push_back(std::to_string(due) + (due == 1 ? " thing due" : " things due"));
  if (overdue > 0)
    parts.push_back(std::to_string(overdue) + " overdue");
  if (done > 0)
    parts.push_back(std::to_string(done) + " done");
  std::string head;
  if (range == "today")
    head = "Today";
  else if (range == "week")
    head = "This week";
  else if (range == "weekend")
    head = "This weekend";
  else if (range == "month")
    head = "This month";
  else
    head = text::uppercasingFirst(range);
  if (parts.empty())
    return head + ": nothing on.";
  return head + ": " + text::joined(parts, ", ") + ".";
}

const std::set<std::string>& AnswerText::detailWords() {
  static const std::set<std::string> words = {
      "when", "what",   "which", "where",     "time",   "day",     "date",     "at",    "is",
      "it",   "its",    "it's",  "that",      "this",   "those",   "them",     "they",  "he",
      "she",  "him",    "her",   "his",       "should", "do",      "does",     "did",   "i",
      "me",   "remind", "due",   "set",       "for",    "exactly", "so",       "and",   "then",
      "ok",   "okay",   "the",   "a",         "on",     "be",      "was",      "will",  "how",
      "long", "until",  "left",  "happening", "start",  "starts",  "location", "place", "held",
      "need", "to",     "by",    "again"};
  return words;
}

std::string AnswerText::productHelp(CommandParser::AboutQuenbo topic) {
  using enum CommandParser::AboutQuenbo;
  switch (topic) {
    case capabilities:
      return std::string(kCapabilities);
    case saving:
      return std::string(kSaving);
    case asking:
      return std::string(kAsking);
    case changing:
      return std::string(kChanging);
    case alerts:
      return std::string(kAlerts);
    case chat:
      return std::string(kChat);
    case hello:
      return std::string(kHello);
    case thanks:
      return std::string(kThanks);
  }
  return std::string(kCapabilities);
}

const std::string& AnswerText::productFacts() {
  using enum CommandParser::AboutQuenbo;
  static const std::string facts =
      text::joined({productHelp(capabilities), productHelp(saving), productHelp(asking),
                    productHelp(changing), productHelp(alerts), productHelp(chat)},
                   "\n\n");
  return facts;
}
std::string AnswerText::questionLine(std::string_view text) {
  for (const std::string& line : nonEmptyLines(text)) {
    if (isBlank(line))
      continue;
    return text::trimSpacesAndTabs(text::graphemePrefix(line, kQuestionLineLength));
  }
  return {};
}

std::string AnswerText::fallbackTitle(std::string_view text) {
  std::vector<std::string> words = spaceSeparated(questionLine(text));
  if (words.size() > kFallbackWords)
    words.resize(kFallbackWords);
  const std::string title = text::trimming(text::joined(words, " "), [](UChar32 c) {
    return text::isPunctuation(c) || text::isSpaceOrTab(c);
  });
  if (title.empty())
    return "New chat";
  return text::graphemePrefix(text::uppercasingFirst(title), kFallbackLength);
}

std::optional<std::string> AnswerText::cleanTitle(std::string_view raw) {
  static const Regex label(R"(^\s*(title)\s*:\s*)", Regex::kCaseInsensitive);
  static const Regex identity(ChatPolicy::providerIdentity);
  static const auto trimmed = text::anyOf("\"'\u201C\u201D\u2018\u2019*#`.:!");

  const std::vector<std::string> lines = nonEmptyLines(raw);
  std::string title = lines.empty() ? std::string() : lines.front();
  title = label.replaceFirst(title, "");
  title = text::trimming(title, [](UChar32 c) { return text::isSpaceOrTab(c) || trimmed(c); });
  if (title.empty())
    return std::nullopt;
  if (identity.search(text::lowercased(title)))
    return std::nullopt;
  if (hasLetter(title) && title == text::uppercased(title))
    title = capitalized(title);
  const std::vector<std::string> words = spaceSeparated(title);
  if (words.size() > kTitleWords)
    title = text::joined({words.begin(), words.begin() + kTitleWords}, " ");
  return text::graphemePrefix(title, kGeneratedTitleLength);
}

std::optional<std::string> AnswerText::cleanSummary(std::string_view raw) {
  static const Regex lastPartialWord(R"(\s+\S*$)");
  static const auto quotes = text::anyOf("\"\u201C\u201D");

  std::string summary = ChatPolicy::removingProviderIdentity(plainText(std::string(raw)));
  summary = text::collapsingWhitespace(summary);
  summary = text::trimming(summary,
                           [](UChar32 c) { return text::isWhitespaceOrNewline(c) || quotes(c); });
  if (summary.empty())
    return std::nullopt;
  if (text::graphemeCount(summary) <= kSummaryLength)
    return summary;
  return lastPartialWord.replaceFirst(text::graphemePrefix(summary, kSummaryCut), "") + "\u2026";
}

}  // namespace pavisk
