/*
 * Sorts typed messages with regular expressions: addressed to the assistant, a question, about the
 * product, a change to an entry or an addition. The handle and question tests search a lower-cased
 * copy and cut their result from the original, so the user's capitals survive. The change,
 * addition and product tests clean the text in their own ways and take the first pattern that
 * fits, so the order of tables and branches decides the result. A message that fits nothing gives
 * an absent value, or false from wantsToAdd. The patterns are constant statics built on first use,
 * so the functions can be called in any order.
 */
#include "core/ask/question_grammar.hpp"

#include <array>
#include <utility>
#include <vector>

#include "support/regex.hpp"
#include "support/text.hpp"

namespace pavisk::CommandParser {

namespace {

constexpr UChar32 kRightQuote = 0x2019;  // ’

// A message trimmed of white space and line breaks (invalid UTF-8 replaced),
// with its lower-cased copy, in which the patterns are searched.
struct Prepared {
  // Must stay declared before `lower`: members are initialised in declaration order, and `lower`
  // is made from this one.
  std::string trimmed;
  std::string lower;

  explicit Prepared(std::string_view text)
      : trimmed(text::trimWhitespaceAndNewlines(text)), lower(text::lowercased(trimmed)) {}
};

// The part of the trimmed text that follows the characters whose lower-case
// forms make up the first `lowerBytes` bytes of the lower-cased copy. Lower-
// casing may change a character's length (the Kelvin sign U+212A becomes "k"),
// so the cut is found character by character rather than at the same byte.
std::string_view afterLowercasedPrefix(const Prepared& p, std::size_t lowerBytes) {
  std::size_t lowerSeen = 0;
  std::size_t offset = 0;
  // With the Kelvin sign as the "k" of "/ask x", the match "/ask " is 5 bytes long. The walk
  // counts 3 lower and 3 original bytes after "/as", 4 and 6 after the sign, 5 and 7 after the
  // space, so the cut falls at byte 7, before "x".
  for (const UChar32 c : text::codePoints(p.trimmed)) {
    if (lowerSeen >= lowerBytes)
      break;
    const std::string original = text::fromCodePoint(c);
    lowerSeen += text::lowercased(original).size();
    offset += original.size();
  }
  // substr throws when its start lies past the end, so the offset is capped at the size.
  return std::string_view(p.trimmed).substr(std::min(offset, p.trimmed.size()));
}

// The trimmed rest after a match of `prefix` at the start of the lower-cased
// text; absent when it does not match there.
std::optional<std::string> restAfter(const Prepared& p, const Regex& prefix) {
  // Each prefix passed in begins with ^, so the match starts at byte 0 and its size is also its
  // end. A pattern without the anchor would make the cut below wrong.
  const auto match = prefix.firstMatch(p.lower);
  if (!match)
    return std::nullopt;
  return text::trimWhitespaceAndNewlines(afterLowercasedPrefix(p, match->group(0).size()));
}

// An optional greeting and "@", one of the handle names as a whole word, then
// any spaces and separating punctuation.
std::string handlePattern(std::string_view names) {
  return std::string(R"(^(?:(?:hey|hi|ok|yo)[\s,]+)?@?(?:)") + std::string(names) +
         R"()\b[\s,:;!.\-)"
         "\u2014"
         "]*";
}

const Regex& assistantHandle() {
  static const Regex pattern(handlePattern("quenai|quen ai|queni ai"));
  return pattern;
}

const Regex& productHandle() {
  static const Regex pattern(handlePattern("quenbo|qeunbo|qunbo|quebo"));
  return pattern;
}

const Regex& askPrefix() {
  // The spaces are optional, so a bare "/ask" still matches and leaves an empty question.
  static const Regex pattern(R"(^(?:/ask|ask:)\s*)");
  return pattern;
}

const Regex& questionMarkPrefix() {
  static const Regex pattern(R"(^\?\s*)");
  return pattern;
}

// Summary and overview openers that make a question without a "?". The
// apostrophe of "what's" may be a curly one, as phones type it.
const Regex& summaryOpener() {
  // The text searched here is lower-cased but keeps its curly apostrophes, hence the character
  // class. It is optional, so "whats next" counts too, while the closing \b keeps "recapture" from
  // passing as "recap".
  static const Regex pattern(
      "^(summari[sz]e|recap|show me|tell me|list (all )?my|"
      "what['\u2019\u2018]?s (on|up|next|due|left|planned))\\b");
  return pattern;
}

bool isWordCharacter(UChar32 c) {
  return c == '\'' || c == kRightQuote || text::isLetter(c);
}

// The first run of letters and apostrophes of the lower-cased text, its curly
// apostrophes made straight; empty when there is none.
std::string firstWordStraightened(std::string_view lower) {
  std::string word;
  bool inWord = false;
  for (const UChar32 c : text::codePoints(lower)) {
    // Before the first word such characters are skipped; after it the first one ends the word. An
    // opening quotation mark or dash therefore does not hide the word behind it.
    if (!isWordCharacter(c)) {
      if (inWord)
        break;
      continue;
    }
    inWord = true;
    word += c == kRightQuote ? std::string("'") : text::fromCodePoint(c);
  }
  return word;
}

// Trimmed of white space, line breaks and the closing marks "?", "." and "!".
std::string trimmedOfMarks(std::string_view text) {
  // Callers test patterns that end in $, so "undo that!" has to lose its mark before it can match.
  return text::trimming(text, [](UChar32 c) {
    return text::isWhitespaceOrNewline(c) || c == '?' || c == '.' || c == '!';
  });
}

// The first line holding something other than white space; empty when none.
std::string firstNonBlankLine(std::string_view text) {
  // The predicate is true for characters that belong to a line; vertical tab (0x0B) and form feed
  // (0x0C) end one as well.
  const std::vector<std::string> lines =
      text::runs(text, [](UChar32 c) { return !text::isLineBreak(c) && c != 0x0B && c != 0x0C; });
  for (const std::string& line : lines)
    if (!text::trimWhitespaceAndNewlines(line).empty())
      return line;
  return {};
}

// Group 1 of a pattern is the entry and group 2 the new time. change() relies on this numbering,
// so any further group in a row must be non-capturing.
struct ChangeRow {
  Regex pattern;
  Change::Action action;
};

const std::vector<ChangeRow>& changeRows() {
  using Action = Change::Action;
  static const std::vector<ChangeRow> rows = [] {
    // Order matters, as the first fitting row wins. The "not done" row precedes the "done" row,
    // which would read "mark the bill as not done" as finishing "the bill as not"; the bare snooze
    // row comes last, as it would take "standup for 10 min" whole as the entry. Within a row "tick
    // off" precedes "tick" for the same reason. The array size must equal the number of rows,
    // since missing ones would be filled with null patterns.
    const std::array<std::pair<const char*, Action>, 12> table{{
        {R"(^undo(?: that| it| the last(?: one| change)?)?$)", Action::undo},
        {R"(^(?:mark|set)\s+(.+?)\s+(?:as\s+)?(?:not done|undone|incomplete|not complete|open)$)",
         Action::reopen},
        {R"(^(?:reopen|uncheck|untick|unmark)\s+(.+)$)", Action::reopen},
        {R"(^(?:mark|set)\s+(.+?)\s+(?:as\s+)?(?:done|complete|completed|finished)$)",
         Action::done},
        {R"(^(?:tick off|tick|check off|cross off|complete|finish|done with|done)\s+(.+)$)",
         Action::done},
        {"^i(?:'ve|\u2019ve| have)?\\s+(?:finished|completed|done)\\s+(.+)$", Action::done},
        {R"(^(.+?)\s+is\s+(?:done|finished|complete)$)", Action::done},
        {R"(^(?:delete|remove|cancel|trash|drop)\s+(.+)$)", Action::remove},
        {R"(^snooze\s+(.+?)\s+(?:for|until|till|to|by)\s+(.+)$)", Action::snooze},
        {R"(^snooze\s+(.+?)\s+(\d+\s*(?:m|min|mins|minutes?|h|hr|hrs|hours?|d|days?))$)",
         Action::snooze},
        {R"(^snooze\s+(.+)$)", Action::snooze},
        {R"(^(?:move|reschedule|push|postpone|shift)\s+(.+?)\s+(?:to|until|till|for|on)\s+(.+)$)",
         Action::move},
    }};
    std::vector<ChangeRow> built;
    for (const auto& [pattern, action] : table)
      built.push_back({Regex(pattern), action});
    return built;
  }();
  return rows;
}

// The kind words of an add request, in the order they are tried.
constexpr std::array<std::pair<std::string_view, ItemKind>, 6> kKindWords{{
    {"to-?dos?", ItemKind::todo},
    {"tasks?", ItemKind::task},
    {"reminders?", ItemKind::reminder},
    {"events?|meetings?|appointments?", ItemKind::event},
    {"notes?", ItemKind::note},
    {"bookmarks?|links?", ItemKind::bookmark},
}};

// Returns the words joined by "|" without parentheses, so the caller has to add them. The words
// hold no capturing groups of their own, which keeps the group numbers in addRequest right.
std::string kindAlternation() {
  std::string k;
  for (const auto& [pattern, kind] : kKindWords) {
    if (!k.empty())
      k += "|";
    k += pattern;
  }
  return k;
}

std::optional<ItemKind> kindOfWord(std::string_view word) {
  static const std::vector<std::pair<Regex, ItemKind>> table = [] {
    std::vector<std::pair<Regex, ItemKind>> built;
    // Without the parentheses ^ would bind only to the first alternative and $ only to the last,
    // and any text containing "meeting" would pass as an event.
    for (const auto& [pattern, kind] : kKindWords)
      built.emplace_back(Regex("^(" + std::string(pattern) + ")$"), kind);
    return built;
  }();
  const std::string lower = text::lowercased(word);
  for (const auto& [pattern, kind] : table)
    if (pattern.search(lower))
      return kind;
  return std::nullopt;
}

}  // namespace

// The handle may be written in any case: "Hey @QuenAI, Plan Paris" gives "Plan Paris".
std::optional<std::string> chatMessage(std::string_view text) {
  return restAfter(Prepared(text), assistantHandle());
}

std::optional<std::string> quenboMessage(std::string_view text) {
  return restAfter(Prepared(text), productHandle());
}

std::optional<std::string> question(std::string_view text) {
  const Prepared p(text);
  // These tests check that a rest is present, not that it has text, so "@quenbo" alone returns an
  // empty question instead of falling through. They come before the tests below, which return the
  // whole message with nothing cut off.
  if (auto rest = restAfter(p, productHandle()))
    return rest;
  if (auto rest = restAfter(p, askPrefix()))
    return rest;
  if (auto rest = restAfter(p, questionMarkPrefix()))
    return rest;
  // The mark alone is not enough; the first word must also be in questionWords().
  if (p.trimmed.ends_with('?') && questionWords().contains(firstWordStraightened(p.lower)))
    return p.trimmed;
  if (summaryOpener().search(p.lower))
    return p.trimmed;
  return std::nullopt;
}

std::string_view rawValue(Change::Action action) {
  switch (action) {
    case Change::Action::done:
      return "done";
    case Change::Action::reopen:
      return "reopen";
    case Change::Action::snooze:
      return "snooze";
    case Change::Action::move:
      return "move";
    case Change::Action::remove:
      return "delete";
    case Change::Action::undo:
      return "undo";
  }
  // Reached only if the enum holds a value outside its enumerators.
  return "done";
}

std::optional<AboutQuenbo> aboutQuenbo(std::string_view text) {
  static const Regex hello(
      "^(hi|hello|hey|yo|hiya|good (morning|afternoon|evening))( there| quenbo)?$");
  static const Regex thanks(
      "^(thanks?|thank you|thx|ty|cheers|great|nice|cool|awesome|perfect|ok thanks?)( (so "
      "much|a lot|quenbo))?$");
  static const Regex howTo(R"(^(how (do|can|should) i|how to|how does|how do)\b)");
  static const Regex subject(
      R"(\b(quenbo|quenai|you|this app|reminders?|to-?dos?|tasks?|events?|meetings?|calendar|links?|bookmarks?|notes?|alerts?|notif\w*|digest|entries|entry|items?|ask|chat|undo|mark \w+ (as )?(done|complete|completed))\b)");
  // The first topic that fits wins: "how do i mark a new task as done" is about changing, though
  // "new" would also fit saving, and "how do i change my alerts" is about alerts.
  static const std::array<std::pair<Regex, AboutQuenbo>, 5> topics{{
      {Regex(R"(\b(quenai|chat|ai)\b)"), AboutQuenbo::chat},
      {Regex(R"(\b(alerts?|notif\w*|digest|quiet|remind me before|notified)\b)"),
       AboutQuenbo::alerts},
      {Regex(
           R"(\b(mark|tick|complete|done|move|reschedule|snooze|delete|remove|undo|change|edit)\b)"),
       AboutQuenbo::changing},
      {Regex(R"(\b(add|save|create|capture|jot|make|set|new|bookmark)\b)"), AboutQuenbo::saving},
      {Regex(R"(\b(ask|question|find|search|look up|see|check)\b)"), AboutQuenbo::asking},
  }};
  static const Regex capabilities(
      R"(\b(how (can|could|do|will|would) you help|what can (you|i) (do|ask)|what (do|can) you do|what are you|who are you|what is quenbo|what'?s quenbo|how (do|does) (you|this|quenbo|it) work|how (do|can|should) i use (you|this|quenbo|it)|what (should|can) i (ask|say|text)|your (features|capabilities|commands)|what commands|^(can you )?help( me)?( out)?$|^commands$|^features$|getting started|^what now$)\b)");

  // The patterns are written in lower case and, where they have an apostrophe, with the straight
  // one only, so the line is brought to that form first.
  const std::string q = trimmedOfMarks(loweredStraight(firstNonBlankLine(text)));
  if (hello.search(q))
    return AboutQuenbo::hello;
  if (thanks.search(q))
    return AboutQuenbo::thanks;
  // A how-to that fits no topic is not given up: "how do i use quenbo" names a subject but no
  // topic, and the capabilities pattern below takes it.
  if (howTo.search(q) && subject.search(q))
    for (const auto& [pattern, topic] : topics)
      if (pattern.search(q))
        return topic;
  if (capabilities.search(q))
    return AboutQuenbo::capabilities;
  return std::nullopt;
}

std::optional<Change> change(std::string_view text) {
  static const Regex politeness(
      R"(^(please|pls|can you|could you|would you|kindly)\s+|\s+(please|pls|thanks|thank you)$)");
  // A leading article or number word, as a word of its own: "the bill",
  // "no. 3", "#3" — but "apples" and "notebook" keep their first letters.
  static const Regex leadingWord(R"(^(?:(?:the|my|a|an|number|no)\s+|no\.\s*|#\s*))");
  // The marks go first, because "undo thanks!" would not fit the politeness pattern's $. Curly
  // apostrophes stay, which is why the "i've" row lists both forms. The entry and time returned
  // are cut from this text, so they are lower-cased.
  const std::string s = politeness.replaceAll(trimmedOfMarks(text::lowercased(text)), "");
  for (const ChangeRow& row : changeRows()) {
    const auto match = row.pattern.firstMatch(s);
    if (!match)
      continue;
    Change result;
    result.action = row.action;
    // The undo row has no groups, so its item stays empty. "snooze the standup for 10 min" gives
    // the item "standup" and the time "10 min".
    if (match->groupCount() >= 1)
      result.item = leadingWord.replaceFirst(text::trimSpacesAndTabs(match->group(1)), "");
    if (match->groupCount() >= 2 && match->matched(2))
      result.when = text::trimSpacesAndTabs(match->group(2));
    return result;
  }
  return std::nullopt;
}

std::optional<AddRequest> addRequest(std::string_view text) {
  static const Regex politeness(
      R"(^(?i)(please|pls|can you|could you|would you|kindly|hey)[\s,]+|[\s,]+(please|pls|thanks|thank you)[.!]*$)");
  static const Regex remindMe(R"(^remind me\s+(?:to\s+|about\s+|that\s+)?(.+)$)",
                              Regex::kCaseInsensitive);
  static const Regex schedule(
      R"(^schedule\s+(?:a\s+|an\s+)?(?:(?:meeting|event|call|appointment)\s+)?(?:with\s+|for\s+)?(.+)$)",
      Regex::kCaseInsensitive);
  // Group 1 is the optional kind, group 2 the text: "add a task to call the bank" gives a task and
  // "call the bank". The \b after the kind keeps "add notebook" from being read as a note with the
  // text "book".
  static const Regex verb(
      R"(^(?:add|create|make|save|set up|set|put|jot down|jot|log|write down|note down|new)\s+(?:me\s+)?(?:a\s+|an\s+|the\s+)?(?:new\s+)?(?:()" +
          kindAlternation() +
          R"()\b\s*)?(?:to\s+|for\s+|that says\s+|saying\s+|called\s+|named\s+|about\s+|:\s*|-\s*)?(.+)$)",
      Regex::kCaseInsensitive);
  static const Regex label("^(" + kindAlternation() + R"()\s*:\s*(.+)$)", Regex::kCaseInsensitive);
  static const Regex labelWord(R"(^(todo|task|reminder|event|note)s?\s*:)");
  static const Regex destination(
      R"(\s+(?:to|on|in|into|as)\s+(?:my\s+|the\s+|a\s+|an\s+)?(calendar|to-?dos?|tasks?|reminders?|notes?)(?:\s+list)?[.!]*$)",
      Regex::kCaseInsensitive);

  // Unlike in change(), the case is kept, since the body becomes the new entry's text; the
  // patterns ignore case instead.
  const std::string c = politeness.replaceAll(text::trimWhitespaceAndNewlines(text), "");
  const std::string l = text::lowercased(c);

  std::optional<ItemKind> kind;
  std::optional<std::string> body;
  if (auto m = remindMe.firstMatch(c)) {
    kind = ItemKind::reminder;
    body = m->group(1);
  } else if (auto m = schedule.firstMatch(c)) {
    kind = ItemKind::event;
    body = m->group(1);
  } else if (auto m = verb.firstMatch(c)) {
    if (m->matched(1))
      kind = kindOfWord(m->group(1));
    body = m->group(2);
  } else if (auto m = label.firstMatch(c); m && labelWord.search(l)) {
    kind = kindOfWord(m->group(1));
    body = m->group(2);
  } else {
    return std::nullopt;
  }

  // Each branch that gets this far has set the body.
  std::string rest = text::trimWhitespaceAndNewlines(*body);
  if (rest.empty())
    return std::nullopt;
  if (auto m = destination.firstMatch(rest)) {
    const auto range = m->range(0);
    // A kind named at the start wins over the destination: "add task buy stamps to my calendar"
    // stays a task, yet the closing words are still cut off.
    if (!kind) {
      const std::string word = text::lowercased(m->group(1));
      // "calendar" is not among the kind words, so it is mapped here; the other destination words
      // are all found by kindOfWord.
      kind = word == "calendar" ? std::optional(ItemKind::event) : kindOfWord(word);
    }
    // The match range counts UTF-16 units, not bytes: "crème" is 5 units but 6 bytes. In "milk to
    // my to-do list" the match starts at 4, leaving "milk".
    rest = text::utf16Substring(rest, 0, range->location);
  }
  rest =
      text::trimming(rest, [](UChar32 ch) { return text::isWhitespaceOrNewline(ch) || ch == '.'; });
  // The trimming can empty a text that passed the first test, as with "add .".
  if (rest.empty())
    return std::nullopt;
  // The kind is still absent when neither the opening nor the destination named one, as in "add
  // milk".
  return AddRequest{kind, rest};
}

// Looks only at the opening words, so it is looser than addRequest: "book dentist" is true here
// but gives no AddRequest. Nothing is trimmed, so a leading space makes it false.
bool wantsToAdd(std::string_view text) {
  static const Regex pattern(
      R"(^(please\s+|can you\s+|could you\s+)?(add|save|create|remind me|set (a|an|up)|schedule|book|put|note|jot|make (a|an)|new|log|remember)\b)");
  return pattern.search(text::lowercased(text));
}

}  // namespace pavisk::CommandParser
