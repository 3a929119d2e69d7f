// Names of dashboard conversations: a title and a one-line summary from the
// answerer when it can give them, else a title made from the first question;
// and the first line of a message, which several tests of a message read.

#include <exception>

#include "core/ask/chat_policy.hpp"
#include "core/engine/engine.hpp"
#include "support/core_log.hpp"
#include "support/regex.hpp"
#include "support/text.hpp"

namespace pavisk {

namespace {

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

}  // namespace

ChatName Engine::chatName(const std::vector<AskTurn>& turns) {
  const std::string fallback =
      fallbackTitle(turns.empty() ? std::string() : turns.front().question);
  if (!answerer_ || turns.empty() || !answerer_->isAvailable())
    return ChatName{fallback, std::nullopt};
  ChatName named;
  try {
    named = answerer_->name(turns);
  } catch (const std::exception& e) {
    CoreLog::record("name conversation", CoreLog::engine(), e);
    return ChatName{fallback, std::nullopt};
  }
  ChatName result{cleanTitle(named.title).value_or(fallback), std::nullopt};
  if (named.summary)
    result.summary = cleanSummary(*named.summary);
  return result;
}

std::string Engine::questionLine(std::string_view text) {
  for (const std::string& line : nonEmptyLines(text)) {
    if (isBlank(line))
      continue;
    return text::trimSpacesAndTabs(text::graphemePrefix(line, kQuestionLineLength));
  }
  return {};
}

std::string Engine::fallbackTitle(std::string_view text) {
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

std::optional<std::string> Engine::cleanTitle(std::string_view raw) {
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

std::optional<std::string> Engine::cleanSummary(std::string_view raw) {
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
