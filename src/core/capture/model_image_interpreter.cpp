/*
 * Decides what a texted picture is for by letting a language model revise the answer of the fixed
 * rules. interpret takes the rules' answer first, asks the model for a kind, and decide then sends
 * that kind to a helper, most of which make a second request with the same prompt for the receipt,
 * line, list or title. What the model copies is compared with the picture's text, and for lines,
 * lists and titles with the caption too, before it is used. Wherever a request or a check fails,
 * the code goes back to the rules' answer or to the parts of it that still hold. The records at
 * the top pair a schema with a fromRecord that reads the same property names back.
 */
#include "core/capture/model_image_interpreter.hpp"

#include <unicode/uchar.h>

#include <algorithm>

#include "core/capture/date_resolver.hpp"
#include "core/capture/model_output.hpp"
#include "core/capture/receipt_parser.hpp"
#include "core/capture/rule_parser.hpp"
#include "support/name_table.hpp"
#include "support/regex.hpp"
#include "support/text.hpp"

namespace pavisk {

namespace {

using Kind = ModelImageKind::Kind;

// One table feeds the schema's choices, rawValue and kindFromRawValue, so a name offered to the
// model is also one that can be read back. The instructions below spell the same names by hand and
// must be changed along with it.
constexpr auto kKinds = nameTable<Kind>({{Kind::receipt, "receipt"},
                                         {Kind::event, "event"},
                                         {Kind::reminder, "reminder"},
                                         {Kind::todos, "todos"},
                                         {Kind::link, "link"},
                                         {Kind::note, "note"},
                                         {Kind::nothing, "nothing"}});

// The prompt's text is cut when longer than this, to its head and tail.
constexpr std::size_t kLongText = 1800;
// Head and tail together must stay below kLongText, or the two pieces would overlap and repeat
// text. With 1200 and 500, a text of 1801 characters loses the 101 in its middle.
constexpr std::size_t kTextHead = 1200;
constexpr std::size_t kTextTail = 500;
// A model title longer than this is not taken.
constexpr std::size_t kModelTitleLength = 60;

// The number characters of the text, in order.
std::string numberCharacters(std::string_view s) {
  // Everything between the numbers is dropped, so "12.50", "12,50" and "$12.50" all give "1250".
  // Callers can then compare amounts and dates whatever separators or currency signs they carry.
  std::string out;
  for (const UChar32 c : text::codePoints(s)) {
    if (text::isNumber(c))
      out += text::fromCodePoint(c);
  }
  return out;
}

// The test for empty is needed because all_of holds for an empty range, which would make an empty
// piece count as a number.
bool allNumbers(std::string_view s) {
  const auto cps = text::codePoints(s);
  return !cps.empty() && std::all_of(cps.begin(), cps.end(), text::isNumber);
}

// A capital at any position counts, not just the first, so "pH" is treated like "Oslo".
bool hasUppercase(std::string_view s) {
  const auto cps = text::codePoints(s);
  return std::any_of(cps.begin(), cps.end(), [](UChar32 c) { return u_isUUppercase(c) != 0; });
}

// The share of the candidate's words that are also source words, compared
// with `ratio`; never for a candidate without words.
bool sharesEnough(const std::set<std::string>& candidate, const std::set<std::string>& source,
                  double ratio) {
  if (candidate.empty())
    return false;
  // Both sides are sets, so a repeated word counts once, and source words missing from the
  // candidate cost nothing. The limit itself passes: 3 shared words out of 5 meet a ratio of 0.6.
  const auto shared = std::count_if(candidate.begin(), candidate.end(),
                                    [&](const std::string& w) { return source.count(w) > 0; });
  return static_cast<double>(shared) / static_cast<double>(candidate.size()) >= ratio;
}

// A one-letter kind prefix at the start of a list item ("t buy milk").
const Regex& kindPrefix() {
  // The white space is part of the pattern, so "T buy milk" becomes "buy milk" while "tea" keeps
  // its first letter.
  static const Regex re(R"(^[rtkeb]\s+)", Regex::kCaseInsensitive);
  return re;
}

// A counter such as "3/5".
const Regex& counter() {
  static const Regex re(R"(\d+\s*/\s*\d+)");
  return re;
}

}  // namespace

// --- records ------------------------------------------------------------

const RecordSchema& ModelImageKind::schema() {
  static const RecordSchema schema{
      "ModelImageKind",
      std::nullopt,
      {SchemaProperty::enumeration("kind", "What to do with the image.", [] {
        // The lambda runs once, while the static schema is being built, and lists the kinds in the
        // table's order.
        std::vector<std::string> choices;
        for (const Kind k : kKinds.values())
          choices.emplace_back(kKinds.name(k));
        return choices;
      }())}};
  return schema;
}

// The last sentence of the text gives the caption priority over what the picture looks like; the
// caption reaches the model through prompt.
const std::string& ModelImageKind::instructions() {
  static const std::string text =
      "You get what was read from an image a person texted to themselves, and decide what to do "
      "with it.\n"
      "Kinds:\n"
      "- receipt: a receipt or invoice for something already bought or paid, with amounts.\n"
      "- event: an invitation, poster, ticket, booking or appointment card for something at a "
      "date and time.\n"
      "- reminder: something the person must do by a date: a bill to pay, a form with a due "
      "date, a deadline.\n"
      "- todos: a to-do list, shopping list or checklist.\n"
      "- link: mainly a QR code or web address to visit later.\n"
      "- note: information worth keeping: a recipe, address, quote, password, instructions, a "
      "screenshot of facts.\n"
      "- nothing: a photo of people, places, pets, food or things, or a meme, with nothing to act "
      "on or keep.\n"
      "If the person's message says what to do with the image, follow it.";
  return text;
}

std::string_view ModelImageKind::rawValue(Kind kind) {
  return kKinds.name(kind);
}

std::optional<Kind> ModelImageKind::kindFromRawValue(std::string_view raw) {
  return kKinds.value(raw);
}

std::optional<ModelImageKind> ModelImageKind::fromRecord(const Json& record) {
  // A value outside the table gives no record at all rather than some default kind, so nothing is
  // decided from an unknown word.
  if (const auto kind = kindFromRawValue(model_output::text(record, "kind")))
    return ModelImageKind{*kind};
  return std::nullopt;
}

// The schema below offers exactly this list, so adding a category here is enough to offer it to
// the model.
const std::vector<std::string>& ModelReceipt::categories() {
  static const std::vector<std::string> values = {"groceries",     "dining", "transport", "fuel",
                                                  "shopping",      "bills",  "health",    "travel",
                                                  "entertainment", "other"};
  return values;
}

const RecordSchema& ModelReceipt::schema() {
  static const RecordSchema schema{
      "ModelReceipt",
      std::nullopt,
      {
          SchemaProperty::text("merchant",
                               "The shop, restaurant or company the receipt is from, exactly as "
                               "printed. Empty if not shown."),
          SchemaProperty::text("total",
                               "The final amount paid, exactly as printed, with its currency. Not "
                               "the subtotal. Empty if not shown."),
          SchemaProperty::text("date", "The purchase date exactly as printed. Empty if not shown."),
          SchemaProperty::enumeration("category", "What the money was spent on.", categories()),
      }};
  return schema;
}

// The keys must match the property names in schema(). The values are taken as they come;
// completeReceipt compares merchant, total and date with the picture's text before using them.
ModelReceipt ModelReceipt::fromRecord(const Json& record) {
  return ModelReceipt{model_output::text(record, "merchant"), model_output::text(record, "total"),
                      model_output::text(record, "date"), model_output::text(record, "category")};
}

const RecordSchema& ModelImageCapture::schema() {
  static const RecordSchema schema{
      "ModelImageCapture",
      std::nullopt,
      {SchemaProperty::text(
          "message",
          "One short line, under 15 words, the person would text themselves to save this, like "
          "'eye checkup tue 4pm at City Clinic' or 'renew library card by march 3'. Names, "
          "places, amounts, dates and times copied exactly as written.")}};
  return schema;
}

ModelImageCapture ModelImageCapture::fromRecord(const Json& record) {
  return ModelImageCapture{model_output::text(record, "message")};
}

const RecordSchema& ModelTodoList::schema() {
  static const RecordSchema schema{
      "ModelTodoList",
      std::nullopt,
      {SchemaProperty::listOf(
          "items", "Each item on the list as written, in order, without checkboxes or bullets.",
          SchemaProperty::text("item", std::nullopt), 15)}};
  return schema;
}

ModelTodoList ModelTodoList::fromRecord(const Json& record) {
  ModelTodoList list;
  const auto it = record.find("items");
  if (it == record.end() || !it->is_array())
    return list;
  for (const auto& element : *it)
    list.items.push_back(model_output::textValue(element));
  return list;
}

const RecordSchema& ModelImageTitle::schema() {
  static const RecordSchema schema{
      "ModelImageTitle",
      std::nullopt,
      {SchemaProperty::text("title",
                            "2 to 5 words naming what this text is, like 'Pasta recipe', 'Wi-Fi "
                            "password', 'Clinic address'.")}};
  return schema;
}

ModelImageTitle ModelImageTitle::fromRecord(const Json& record) {
  return ModelImageTitle{model_output::text(record, "title")};
}

// --- the interpreter ----------------------------------------------------

FoundationImageInterpreter::FoundationImageInterpreter(std::shared_ptr<LanguageModel> model,
                                                       Calendar calendar, std::string locale,
                                                       const Clock& clock)
    : model_(std::move(model)),
      calendar_(calendar),
      locale_(std::move(locale)),
      clock_(&clock),
      rules_(std::move(calendar)) {}

const std::string& FoundationImageInterpreter::copyInstructions() {
  static const std::string text =
      "You read text scanned from an image. Copy what is written; never invent anything.";
  return text;
}

ImageIntent FoundationImageInterpreter::interpret(const SeenImage& image,
                                                  const std::optional<std::string>& caption,
                                                  Date now) {
  // This is both the fallback for every exit below and an input to decide, where a receipt, a note
  // or a link found by the rules limits what the model's kind may change.
  ImageIntent rules = rules_.interpret(image, caption, now);
  const std::string text = text::trimWhitespaceAndNewlines(image.text);
  if (!model_output::isAvailable(model_.get()))
    return rules;
  // A photo with only labels never reaches the model.
  if (text.empty() && image.links.empty())
    return rules;

  // The prompt, all the requests and the checks on their answers sit inside the try, so an
  // exception from any of them ends in the rules' answer and interpret keeps its promise not to
  // throw.
  try {
    // Built once and handed on to the follow-up requests, so they see the same picture, caption
    // and date as the choice of kind.
    const std::string request = prompt(image, caption, now, calendar_, locale_);
    const auto kind = model_output::askFor<ModelImageKind>(*model_, ModelImageKind::instructions(),
                                                           request, GenerationOptions::greedy());
    if (!kind)
      return rules;

    ImageIntent decided = decide(kind->kind, image, caption, request, rules, now);
    // A receipt without a category (the rules' own, or one whose record
    // request failed) gets one more try at the model's fields.
    if (const Receipt* receipt = decided.as<Receipt>(); receipt && !receipt->category) {
      // completeReceipt works on its own copy, so if it gives nothing, `decided` is returned
      // unchanged. This is a single extra try: a receipt costs at most three requests, namely the
      // kind, the record and this one.
      if (auto completed = completeReceipt(request, *receipt, text))
        return ImageIntent::receipt(std::move(*completed));
    }
    return decided;
  } catch (...) {
    return rules;
  }
}

ImageIntent FoundationImageInterpreter::decide(Kind kind, const SeenImage& image,
                                               const std::optional<std::string>& caption,
                                               const std::string& prompt, const ImageIntent& rules,
                                               Date now) const {
  const std::string text = text::trimWhitespaceAndNewlines(image.text);
  // Lines, list items and titles may draw on the caption as well as the picture, so they are
  // checked against both; receipt fields are checked against the picture's text alone. The line
  // break keeps the last word of the one from running into the first of the other.
  const std::string source = text + "\n" + caption.value_or("");

  switch (kind) {
    case Kind::receipt: {
      // What the rules already read is the starting point. When they saw no receipt, a blank one
      // is used and the caption is kept as its note, since nothing else would carry it.
      Receipt base;
      if (const Receipt* found = rules.as<Receipt>())
        base = *found;
      else
        base.note = caption;
      if (auto completed = completeReceipt(prompt, std::move(base), text))
        return ImageIntent::receipt(std::move(*completed));
      return rules;
    }
    // Both kinds become one captured line and differ only in the prefix that captureLine puts
    // before it.
    case Kind::event:
    case Kind::reminder:
      return captureLine(kind, prompt, text, source, rules, now);
    case Kind::todos:
      // The printed lines of a receipt share their words with the text and could pass as list
      // items, so a receipt found by the rules is not turned into a list.
      if (rules.is<Receipt>())
        return rules;
      return todoLines(prompt, source, rules);
    case Kind::link:
      // An address read from the picture's own links is taken before one that has to be found in
      // the scanned text.
      if (!image.links.empty())
        return ImageIntent::link(image.links.front());
      if (auto link = RuleImageInterpreter::firstLink(text))
        return ImageIntent::link(std::move(*link));
      return rules;
    case Kind::note:
      // A note is made only when the rules also saw one or the user wrote a caption; otherwise the
      // rules' answer stands.
      if (rules.is<ImageIntent::Note>() || caption)
        return noteTitle(prompt, text, source, caption);
      return rules;
    case Kind::nothing:
      // Answering "nothing" would drop a receipt the rules found or words the user wrote, so
      // either of them overrules the model here.
      if (rules.is<Receipt>() || caption)
        return rules;
      return ImageIntent::nothing(RuleImageInterpreter::labelSummary(image.labels));
  }
  return rules;
}

// The model may replace the merchant and sets the category, but it only fills in a total or date
// that the base lacks. The result is absent when no total is known in the end, and decide then
// returns the rules' answer.
std::optional<Receipt> FoundationImageInterpreter::completeReceipt(const std::string& prompt,
                                                                   Receipt base,
                                                                   std::string_view text) const {
  const auto answer = ask<ModelReceipt>(prompt);
  if (!answer) {
    // A base with a total is good enough without the model. Its category may still be unset, which
    // is what makes interpret try once more.
    if (base.total)
      return base;
    return std::nullopt;
  }
  const ModelReceipt& m = *answer;

  const std::string merchant = text::trimSpacesAndTabs(m.merchant);
  // At 0.6, two of three words found in the text are enough (0.67) but one of two is not (0.5). A
  // rejected merchant leaves the base's own in place.
  if (!merchant.empty() && !text::hasLineBreak(merchant) && grounded(merchant, text, 0.6))
    base.merchant = merchant;
  // A total the rules read is never replaced. The model's is taken only if its digits stand within
  // a single line: "$12.50" is accepted for a line "Total 12,50".
  if (!base.total && !text::hasLineBreak(m.total) && numberAppears(m.total, text))
    base.total = ReceiptParser::withCurrency(m.total, text);
  if (!base.date && !text::hasLineBreak(m.date) && numberAppears(m.date, text))
    base.date = m.date;
  // The category is a judgement about the purchase and not something printed, so there is no text
  // to compare it with.
  base.category = m.category;

  if (!base.total)
    return std::nullopt;
  return base;
}

ImageIntent FoundationImageInterpreter::captureLine(Kind kind, const std::string& prompt,
                                                    const std::string& text,
                                                    const std::string& source,
                                                    const ImageIntent& rules, Date now) const {
  const auto answer = ask<ModelImageCapture>(prompt);
  if (!answer)
    return rules;
  const std::string& message = answer->message;
  if (text::hasLineBreak(message))
    return rules;
  // The two checks catch different errors. For "dinner Friday Oslo" against a picture saying
  // "Dinner Friday 7pm", two of three words are shared and the first check passes, but "Oslo"
  // appears nowhere and the second rejects the line.
  if (!grounded(message, source, 0.5) || !namesAppear(message, source))
    return rules;
  // Against a receipt the rules found, only a date still ahead makes the
  // picture something to do rather than something paid.
  if (rules.is<Receipt>() && !isAhead(message, now, calendar_))
    return rules;
  // The line is captured as if the user had texted it, so the prefix is what carries the model's
  // choice of kind along with the wording.
  const std::string prefix = kind == Kind::event ? "e " : "r ";
  return ImageIntent::capture({prefix + message}, RuleImageInterpreter::detail(text));
}

// Items are judged one by one, so a bad one is dropped without losing the rest. The rules' answer
// comes back only when none is left, which includes a failed request.
ImageIntent FoundationImageInterpreter::todoLines(const std::string& prompt,
                                                  const std::string& source,
                                                  const ImageIntent& rules) const {
  const auto answer = ask<ModelTodoList>(prompt);
  const std::vector<std::string> items = answer ? answer->items : std::vector<std::string>{};

  const std::set<std::string> sourceWords = words(source);
  // The moment for reading dates in the items comes from the clock given to the constructor, which
  // is held by pointer and so must outlive this object.
  const Date current = clock_->now();
  const auto notLetter = [](UChar32 c) { return !text::isLetter(c); };
  std::vector<std::string> lines;
  std::set<std::string> keys;
  for (const auto& raw : items) {
    const std::string item = text::trimSpacesAndTabs(raw);
    if (item.empty() || text::hasLineBreak(item))
      continue;
    if (!sharesEnough(words(item), sourceWords, 0.5))
      continue;
    if (!plausibleTodo(item, current, calendar_))
      continue;
    // The key ignores case and whatever is not a letter at either end, so "Milk", "milk!" and "2
    // milk" are one item and the first is kept. This test comes last so that a rejected item
    // leaves no key behind to block a later one. The key is never empty, because plausibleTodo has
    // already required a word.
    if (!keys.insert(text::trimming(text::lowercased(item), notLetter)).second)
      continue;
    lines.push_back("t " + item);
  }
  if (lines.empty())
    return rules;
  return ImageIntent::capture(std::move(lines));
}

// Only the title can come from the model. The body is the user's caption followed by the picture's
// text, so a poor answer cannot alter what is kept.
ImageIntent FoundationImageInterpreter::noteTitle(const std::string& prompt,
                                                  const std::string& text,
                                                  const std::string& source,
                                                  const std::optional<std::string>& caption) const {
  const auto answer = ask<ModelImageTitle>(prompt);
  const std::string title = answer ? text::trimWhitespaceAndNewlines(answer->title) : std::string();

  std::vector<std::string> parts;
  // An empty caption adds nothing, not a leading blank line.
  if (caption && !caption->empty())
    parts.push_back(*caption);
  if (!text.empty())
    parts.push_back(text);
  std::string body = text::joined(parts, "\n\n");

  // The ratio is low because a title may name the text in words of its own: "Pasta recipe" passes
  // if only "pasta" is in the source (0.5), while one word out of four (0.25) does not.
  if (!title.empty() && !text::hasLineBreak(title) &&
      text::graphemeCount(title) <= kModelTitleLength && grounded(title, source, 0.3))
    return ImageIntent::note(title, std::move(body));
  // A failed request leaves the title empty and lands here as well, where the title is made from
  // the text's lines.
  return ImageIntent::note(RuleImageInterpreter::title(RuleImageInterpreter::lines(text)),
                           std::move(body));
}

std::string FoundationImageInterpreter::prompt(const SeenImage& image,
                                               const std::optional<std::string>& caption, Date now,
                                               const Calendar& calendar, std::string_view locale) {
  // The weekday and full date let the model relate words such as "Friday" in the picture to a day.
  std::string out = "Today is " + formatDate(now, "EEEE, MMMM d, yyyy", calendar, locale) + ".\n";
  if (caption && !caption->empty())
    out += "The person's message with the image: " + *caption + "\n";
  if (!image.labels.empty())
    out += "The picture shows: " + text::joined(image.labels, ", ") + "\n";
  if (!image.links.empty()) {
    std::vector<std::string> addresses;
    for (const auto& link : image.links)
      addresses.push_back(link.absoluteString());
    out += "QR code: " + text::joined(addresses, " ") + "\n";
  }
  std::string t = text::trimWhitespaceAndNewlines(image.text);
  // Lengths are counted in whole visible characters, so the cut never falls inside one. The tail
  // is kept as well as the head because the end of a text can matter, as with a receipt's total.
  if (text::graphemeCount(t) > kLongText)
    t = text::graphemePrefix(t, kTextHead) + "\n…\n" + text::graphemeSuffix(t, kTextTail);
  // Text can be missing here when the picture has links, since interpret lets such pictures
  // through; the prompt then says so outright.
  if (!t.empty())
    out += "Text in the image:\n" + t;
  else
    out += "There is no text in the image.";
  return out;
}

// --- checks -------------------------------------------------------------

const std::set<std::string>& FoundationImageInterpreter::interfaceWords() {
  // Labels found on the screen of a task list or calendar. plausibleTodo looks up lower-cased
  // words here, so entries must be in lower case; words of one or two letters need no entry
  // because it skips them anyway.
  static const std::set<std::string> set = {
      "today",  "tomorrow", "calendar", "late",  "left",     "priority", "open",
      "delete", "done",     "task",     "tasks", "add",      "notes",    "time",
      "tag",    "subtasks", "subtask",  "inbox", "upcoming", "search",   "overdue"};
  return set;
}

std::set<std::string> FoundationImageInterpreter::words(std::string_view s) {
  std::set<std::string> out;
  for (auto& piece : model_output::tokens(s)) {
    const std::size_t length = text::graphemeCount(piece);
    // Short words such as "at" or "to" would match almost any source, so they are left out, but
    // numbers of any length stay: "4" is kept.
    if (length > 2 || allNumbers(piece))
      out.insert(std::move(piece));
  }
  return out;
}

// The order of the arguments matters: the share is taken of the candidate's words, so a short
// candidate can be grounded in a long source but seldom the reverse.
bool FoundationImageInterpreter::grounded(std::string_view candidate, std::string_view source,
                                          double ratio) {
  return sharesEnough(words(candidate), words(source), ratio);
}

bool FoundationImageInterpreter::numberAppears(std::string_view value, std::string_view text) {
  const std::string digits = numberCharacters(value);
  // A single digit would be found in nearly any text and prove nothing, so a value needs at least
  // two. This also turns away an empty value.
  if (text::codePoints(digits).size() < 2)
    return false;
  // Lines are compared separately so that digits from two of them cannot combine: "Table 12"
  // followed by "50 points" does not confirm "12.50".
  const auto lines = RuleImageInterpreter::lines(text);
  return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
    return numberCharacters(line).find(digits) != std::string::npos;
  });
}

bool FoundationImageInterpreter::namesAppear(std::string_view message, std::string_view source) {
  // The plain tokens are used and not words(), which would drop two-letter names and make a
  // correctly copied one look invented.
  const auto tokens = model_output::tokens(source);
  const std::set<std::string> sourceWords(tokens.begin(), tokens.end());
  const std::string sourceDigits = numberCharacters(source);
  for (const auto& piece : text::runs(message, text::isAlphanumeric)) {
    // A piece made only of numbers must occur in the source's digits, taken together without
    // separators: "18:30" is split into "18" and "30", and both are found in a source that prints
    // "18.30".
    if (allNumbers(piece)) {
      if (sourceDigits.find(piece) == std::string::npos)
        return false;
      continue;
    }
    // Single characters, such as the article "A", and words without a capital are passed over
    // here; lower-case words are weighed by grounded instead.
    if (text::graphemeCount(piece) == 1 || !hasUppercase(piece))
      continue;
    if (sourceWords.count(text::lowercased(piece)) == 0)
      return false;
  }
  return true;
}

bool FoundationImageInterpreter::isAhead(std::string_view message, Date now,
                                         const Calendar& calendar) {
  // The message is read by the same rule parser used for texted lines, before any kind prefix is
  // added. Without a date the answer is no, and a start equal to `now` is not ahead either.
  const auto date =
      ResolvedCapture::dateOf(RuleParser::parse(message, now, calendar), now, calendar);
  return date && date->start > now;
}

bool FoundationImageInterpreter::plausibleTodo(std::string_view item, Date now,
                                               const Calendar& calendar) {
  // The pattern is tied to the start of the string, so the item must be trimmed first or a leading
  // space would hide the prefix.
  std::string s = kindPrefix().replaceFirst(text::trimSpacesAndTabs(item), "");
  // A cut-off line.
  if (s.ends_with("...") || s.ends_with("…"))
    return false;
  // This runs before any date is removed, so an item holding two numbers around a slash is turned
  // down wherever they stand in it.
  if (counter().search(s))
    return false;
  // The date is taken out so that the remaining words decide: an item that is nothing but a date
  // has none left and is refused.
  if (const auto date = DateResolver::findWhere(s, now, calendar))
    s = DateResolver::withoutDate(s, *date);
  const auto& interface = interfaceWords();
  // One word of three or more letters that is not a screen label is enough: "open calendar" is
  // refused, "open bank account" passes on "bank".
  for (const auto& piece : text::runs(text::lowercased(s), text::isLetter)) {
    if (text::codePoints(piece).size() > 2 && interface.count(piece) == 0)
      return true;
  }
  return false;
}

}  // namespace pavisk
