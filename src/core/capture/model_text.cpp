// The classifier's text request: its record and instructions, and the
// clean-up that tests the model's title and description against the message
// before either enters the guess.

#include <algorithm>

#include "core/capture/capture_classifier.hpp"
#include "core/capture/date_resolver.hpp"
#include "core/capture/model_output.hpp"
#include "core/capture/rule_parser.hpp"
#include "support/regex.hpp"
#include "support/text.hpp"

namespace pavisk {

namespace {

using text::anyOf;
using text::trimming;

// Cleans up after a removed date: "Meet Bren at" becomes "Meet Bren". The white space before the
// word is required, so a text that is only "next" stays, and one replacement takes one word.
const Regex& danglingWord() {
  static const Regex re(R"(\s+(at|on|by|for|from|this|next|due)$)", Regex::kCaseInsensitive);
  return re;
}

// The lookbehind leaves a "#" alone when it follows a word character or "&", as in "a#b" or
// "&#39;".
const Regex& modelTextTagPattern() {
  static const Regex re(R"((?<![\w&])#[\p{L}\p{N}_-]+)");
  return re;
}

const Regex& joiningWord() {
  static const Regex re(
      R"(\s(from|at|near|about|regarding|for|to|in|on|via|before|after|because)\s)",
      Regex::kCaseInsensitive);
  return re;
}

const Regex& spaceBeforePunctuation() {
  static const Regex re(R"(\s+([.,;:!?]))");
  return re;
}

// Space, straight and curly quotes, full stop, comma, semicolon, colon,
// hyphen, en dash.
const auto& edgeCharacters() {
  static const auto set = anyOf(" \"'\u201C\u201D\u2018\u2019.,;:-\u2013");
  return set;
}

// Space, comma, full stop, semicolon, colon, hyphen, en dash.
const auto& titleJoinCharacters() {
  static const auto set = anyOf(" ,.;:-\u2013");
  return set;
}

// False for empty text, which all_of alone would accept.
bool allLetters(std::string_view s) {
  const auto cps = text::codePoints(s);
  return !cps.empty() && std::all_of(cps.begin(), cps.end(), text::isLetter);
}

// The text without the date of the guess's phrase: read there again, its
// words leave wherever they stand (a day and a clock time apart, "7pm …
// thursday", included); else the phrase's own words, as written, give way
// to `replacement`.
std::string withoutGuessDate(std::string_view s, const CaptureGuess& guess,
                             std::string_view replacement, Date now, const Calendar& calendar) {
  if (!guess.whenPhrase || guess.whenPhrase->empty())
    return std::string(s);
  // The date found afresh must be the guess's own phrase; any other date in the text is left to
  // the literal replacement below, which touches only that phrase.
  if (const auto found = DateResolver::findWhere(s, now, calendar);
      found && text::equalsIgnoringCase(found->date.matchedText, *guess.whenPhrase)) {
    return DateResolver::withoutDate(s, *found);
  }
  return model_output::replacingIgnoringCase(s, *guess.whenPhrase, replacement);
}

}  // namespace

const RecordSchema& ModelText::schema() {
  static const RecordSchema schema{
      "ModelText",
      std::nullopt,
      {
          SchemaProperty::text(
              "title",
              "The core of the item in 2 to 4 words, in the language of the message: a verb and "
              "its object for actions ('Buy groceries', 'Call Tovin dai'), the occasion for events "
              "('Dinner with Bren'), a short label for notes ('Quote on life'). No places, "
              "reasons, amounts, dates, times, links or #tags."),
          SchemaProperty::text(
              "detail",
              "A clear description of the item, written from the message: one to three short "
              "sentences that keep every fact, name, amount and reason, with grammar and wording "
              "tidied. Leave out the date and time. Empty only when the title already says "
              "everything. Never invent anything."),
      }};
  return schema;
}

const std::string& ModelText::instructions() {
  static const std::string text =
      "You turn a short note a person texted to themselves into a title and a description for a "
      "to-do app.\n"
      "The title is the bare action, occasion or topic. The description is the whole message "
      "cleaned up: clear sentences that keep every fact, name, amount and reason, in the language "
      "of the message. Never add anything that isn't in the message.\n"
      "Leave out dates and times entirely; the app shows them separately. When the message is only "
      "the title's words, the description is empty.\n"
      "\n"
      "Examples:\n"
      "\"buy groceries from Tovamart tomorrow 9am\" → title \"Buy groceries\", detail \"From "
      "Tovamart.\"\n"
      "\"call Tovin dai about the land papers at 5\" → title \"Call Tovin dai\", detail \"About "
      "the land papers.\"\n"
      "\"send invoice to Kestrelwise for September, 40 hours\" → title \"Send invoice\", detail "
      "\"To Kestrelwise for September, 40 hours.\"\n"
      "\"quillmoor project had retrospective and based on that we need to make a call, velmir "
      "needs to summarize this for me\" → title \"Catch up with Velmir\", detail \"The Quillmoor "
      "project had its retrospective. Based on it we need to make a call, and Velmir needs to "
      "summarize it for me.\"\n"
      "\"prepare slides for monday's review, use the new template\" → title \"Prepare slides\", "
      "detail \"For Monday's review, using the new template.\"\n"
      "\"quote of the day: stay hungry, stay foolish\" → title \"Quote of the day\", detail \"Stay "
      "hungry, stay foolish.\"\n"
      "\"the garage code is 5930\" → title \"Garage code\", detail \"5930\"\n"
      "\"buy milk\" → title \"Buy milk\", detail \"\"";
  return text;
}

// A missing or non-text property arrives as an empty string, which applyText then rejects as a
// title or detail.
ModelText ModelText::fromRecord(const Json& record) {
  return ModelText{model_output::text(record, "title"), model_output::text(record, "detail")};
}

// Short tokens say little about whether two texts agree, so "Pay Rs 500 to Bren" gives only bren,
// pay and 500.
std::set<std::string> FoundationModelClassifier::words(std::string_view s) {
  std::set<std::string> out;
  for (auto& token : model_output::tokens(s)) {
    if (text::graphemeCount(token) > 2)
      out.insert(std::move(token));
  }
  return out;
}

// Removing the phrase and the tags leaves gaps and stray punctuation, so collapsing and edge
// trimming have to come last.
std::string FoundationModelClassifier::strip(std::string_view s, const CaptureGuess& guess) {
  std::string out = text::trimWhitespaceAndNewlines(s);
  if (guess.whenPhrase && !guess.whenPhrase->empty())
    out = model_output::replacingIgnoringCase(out, *guess.whenPhrase, "");
  out = modelTextTagPattern().replaceAll(out, "");
  out = text::collapsingWhitespace(out);
  return trimming(out, edgeCharacters());
}

void FoundationModelClassifier::applyText(std::string_view title, std::string_view detail,
                                          CaptureGuess& guess, std::string_view message, Date now,
                                          const Calendar& calendar) {
  const std::set<std::string> messageWords = words(message);
  const auto sharesMessageWord = [&](const std::set<std::string>& ws) {
    return std::any_of(ws.begin(), ws.end(),
                       [&](const std::string& w) { return messageWords.count(w) > 0; });
  };

  // The title.
  std::string t = danglingWord().replaceFirst(
      strip(withoutGuessDate(title, guess, "", now, calendar), guess), "");
  std::optional<std::string> tail;
  // A long title is cut at its first joining word and the rest kept for the description: "Call
  // Tovin dai about the land papers" has 7 pieces, so the title becomes "Call Tovin dai" and the
  // tail "about the land papers".
  if (model_output::spaceSeparatedCount(t) >= 6 && guess.kind != ItemKind::bookmark &&
      guess.kind != ItemKind::note) {
    if (const auto m = joiningWord().firstMatch(t)) {
      // The match location counts UTF-16 units, so the cuts must use the UTF-16 helpers, not byte
      // offsets.
      const int32_t at = m->range(0)->location;
      std::string before = text::utf16Substring(t, 0, at);
      // Only the first joining word is tried: "Go to the shop for milk" would leave just "Go", so
      // it stays whole.
      if (model_output::spaceSeparatedCount(before) >= 2) {
        tail = text::trimSpacesAndTabs(text::utf16Substring(t, at, text::utf16Length(t) - at));
        t = std::move(before);
      }
    }
  }
  const std::set<std::string> titleWords = words(t);
  // One shared word is enough to accept the title, and a title with no word over 2 characters
  // passes unchecked. A bookmark whose title is empty keeps it empty.
  if (!t.empty() && text::graphemeCount(t) <= 90 &&
      !(guess.kind == ItemKind::bookmark && guess.title.empty()) &&
      (titleWords.empty() || sharesMessageWord(titleWords)))
    guess.title = text::uppercasingFirst(t);

  // The description.
  std::string d = strip(withoutGuessDate(detail, guess, "", now, calendar), guess);
  // Catches a date worded differently from the guess's phrase, which the step above leaves in
  // place.
  if (const auto date = DateResolver::findWhere(d, now, calendar)) {
    d = DateResolver::withoutDate(d, *date);
    d = text::trimSpacesAndTabs(text::collapsingWhitespace(d));
  }
  if (tail) {
    // The tail must not be lost or said twice. With the tail "about the land papers", a
    // description "The land papers" gives way to it, one that contains it stays, and an unrelated
    // one follows it after a full stop.
    if (d.empty() || text::containsIgnoringCase(*tail, d))
      d = *tail;
    else if (!text::containsIgnoringCase(d, *tail))
      d = *tail + ". " + d;
  }
  // With the title "Quote of the day", "Quote of the day: stay hungry" is reduced to "stay
  // hungry".
  if (!guess.title.empty() && model_output::hasPrefixIgnoringCase(d, guess.title))
    d = trimming(text::graphemeDropPrefix(d, text::graphemeCount(guess.title)),
                 titleJoinCharacters());
  d = danglingWord().replaceFirst(d, "");
  // Prefers the user's own spelling when the whole description occurs in the message. This must
  // precede the capitalising below, which it would otherwise undo.
  if (const auto stretch = model_output::firstStretchIgnoringCase(message, d))
    d = *stretch;
  if (guess.kind != ItemKind::note) {
    const std::string firstWord = d.substr(0, d.find(' '));
    // A first word with other characters, such as "notes.txt", keeps its case.
    if (allLetters(firstWord))
      d = text::uppercasingFirst(d);
  }

  const std::set<std::string> detailWords = words(d);
  const std::set<std::string> guessTitleWords = words(guess.title);
  const std::size_t length = text::graphemeCount(d);
  const std::size_t grounded =
      std::count_if(detailWords.begin(), detailWords.end(),
                    [&](const std::string& w) { return messageWords.count(w) > 0; });
  // The share as a real number: 3 of 5 words is exactly 0.6 and passes.
  const bool isGrounded =
      detailWords.empty() ||
      static_cast<double>(grounded) / static_cast<double>(detailWords.size()) >= 0.6;
  // Tested against the final title, so a description that merely rearranges the title's words is
  // dropped. It is also what rejects a description without words, which counts as grounded.
  const bool addsWord =
      std::any_of(detailWords.begin(), detailWords.end(),
                  [&](const std::string& w) { return guessTitleWords.count(w) == 0; });
  if (length >= 3 && length <= 600 && isGrounded && addsWord &&
      !text::equalsIgnoringCase(d, guess.title))
    guess.detail = d;

  // A description from the message itself, when the model's was unusable.
  if (guess.detail || guess.kind == ItemKind::bookmark)
    return;
  // Reached only while the guess has no detail, and never for bookmarks. The space put in for the
  // phrase keeps its neighbours apart, and the next line closes any gap left before punctuation.
  std::string b = withoutGuessDate(RuleParser::extract(message).body, guess, " ", now, calendar);
  b = spaceBeforePunctuation().replaceAll(text::collapsingWhitespace(b), "$1");
  if (!guess.title.empty() && model_output::hasPrefixIgnoringCase(b, guess.title))
    b = text::graphemeDropPrefix(b, text::graphemeCount(guess.title));
  b = trimming(b, edgeCharacters());
  const std::set<std::string> bodyWords = words(b);
  const auto newWords = std::count_if(bodyWords.begin(), bodyWords.end(),
                                      [&](const auto& w) { return guessTitleWords.count(w) == 0; });
  // Distinct words count once. Beside the title "Call Tovin dai", "about the land papers" brings 4
  // new words and is kept, while "from Tovamart" brings 2 and is not.
  if (newWords >= 4 && text::graphemeCount(b) <= 600)
    guess.detail = text::uppercasingFirst(b);
}

}  // namespace pavisk
