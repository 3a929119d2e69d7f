/*
 * Runs pictures, given as text, labels, links and an optional caption, through
 * FoundationImageInterpreter against a scripted model and compares the resulting ImageIntent. The
 * path under test has two steps: a first request names a kind, then the kind decides which record,
 * if any, is asked for next. Values in a record are kept when the words and digits of the picture
 * or caption bear them out; otherwise the answer of RuleImageInterpreter stands. Answers must be
 * scripted under their schema name before the call that uses them, and the model's recorded
 * sessions and requests show what was asked and in what order. The later tests call the single
 * checks directly, and the last one feeds random pictures and answers through the whole path.
 */
#include "core/capture/model_image_interpreter.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "support/text.hpp"
#include "fakes/manual_clock.hpp"
#include "fakes/scripted_language_model.hpp"
#include "platform/model/unavailable_language_model.hpp"
#include "support/dates.hpp"
#include "support/images.hpp"

namespace pavisk {

// Readable failures: the intent's case and values.
[[maybe_unused]] static void PrintTo(const ImageIntent& intent, std::ostream* os) {
  // Quotes a present value, so that an empty string prints as "" and cannot be mistaken for an
  // absent one, which prints as (none). Several tests turn on just that difference.
  const auto opt = [](const std::optional<std::string>& s) {
    return s ? "\"" + *s + "\"" : std::string("(none)");
  };
  // The cases are tried one by one, and the last branch dereferences the Nothing case without
  // testing it. A new kind of intent therefore needs its own branch above the final else, or
  // printing a failed comparison would itself go wrong.
  if (const auto* r = intent.as<Receipt>()) {
    *os << "receipt{merchant " << opt(r->merchant) << ", total " << opt(r->total) << ", date "
        << opt(r->date) << ", category " << opt(r->category) << ", note " << opt(r->note) << ", "
        << r->items.size() << " items}";
  } else if (const auto* c = intent.as<ImageIntent::Capture>()) {
    *os << "capture{";
    for (const auto& line : c->lines)
      *os << "\"" << line << "\" ";
    *os << "detail " << opt(c->detail) << "}";
  } else if (const auto* l = intent.as<ImageIntent::Link>()) {
    *os << "link{" << l->url.absoluteString() << "}";
  } else if (const auto* n = intent.as<ImageIntent::Note>()) {
    *os << "note{\"" << n->title << "\", \"" << n->text << "\"}";
  } else {
    *os << "nothing{" << opt(intent.as<ImageIntent::Nothing>()->text) << "}";
  }
}

namespace {

using testing::kReceiptText;
using testing::ManualClock;
using testing::newYork;
using testing::nyTime;
using testing::RecordedRequest;
using testing::ScriptedAnswer;
using testing::ScriptedLanguageModel;
using testing::seenImage;
using Kind = ModelImageKind::Kind;
using Lines = std::vector<std::string>;

// Compared whole with ModelImageKind::instructions() and with the instructions of the first
// session, so a change of wording there has to be made here too. In a raw string the line breaks
// count as text: the first word follows the opening parenthesis directly and no newline stands
// before the closing one.
const std::string kKindInstructions =
    R"txt(You get what was read from an image a person texted to themselves, and decide what to do with it.
Kinds:
- receipt: a receipt or invoice for something already bought or paid, with amounts.
- event: an invitation, poster, ticket, booking or appointment card for something at a date and time.
- reminder: something the person must do by a date: a bill to pay, a form with a due date, a deadline.
- todos: a to-do list, shopping list or checklist.
- link: mainly a QR code or web address to visit later.
- note: information worth keeping: a recipe, address, quote, password, instructions, a screenshot of facts.
- nothing: a photo of people, places, pets, food or things, or a meme, with nothing to act on or keep.
If the person's message says what to do with the image, follow it.)txt";

// Given to the session of a record request, whatever the kind; the kind request has the longer
// text above. DecideCanBeAskedDirectlyWithThePromptGiven finds it in the very first session,
// because no kind is asked for there.
const std::string kCopyInstructions =
    "You read text scanned from an image. Copy what is written; never invent anything.";

// The "now" of these tests: it is passed to interpret and is also the clock's starting time. Dates
// in the texts are chosen around it: March 1, 2025 is past, while March 8, 11 and 20 are ahead.
// Moving it changes which captures are accepted.
const Date kTuesday10 = nyTime(2025, 3, 4, 10, 0);  // a Tuesday

// Texts of pictures used across the tests.
const char* kBakeryText = "HARBOR LANE\nSourdough loaf\nTOTAL $45.00";
// With no caption the rules answer this picture themselves, and a note kind does not replace that
// answer: no title is even asked for. With the caption "poster at work" the same text does become
// a note titled by the model. The decide table has a row for both.
const char* kFairText = "Spring Fair\nSaturday March 8, 10am\nGreenfield Park";
// Text for the note cases. Its first line, "Network: HomeNet", is the title a note falls back on
// when the model's title is turned down.
const char* kWifiText = "Network: HomeNet\nPassword: blue-river-42\nRouter in hallway";

// Builds a well-formed record with all four keys present. A value not printed on the receipt is
// passed as an empty string, as the schema asks, not left out: an answer lacking a key is refused
// whole, which AFailedReceiptRequestKeepsABaseWithATotal checks with raw JSON.
ScriptedAnswer receiptAnswer(std::string_view merchant, std::string_view total,
                             std::string_view date, std::string_view category) {
  return ScriptedAnswer::jsonValue(
      {{"merchant", merchant}, {"total", total}, {"date", date}, {"category", category}});
}

ScriptedAnswer captureAnswer(std::string_view message) {
  return ScriptedAnswer::jsonValue({{"message", message}});
}

ScriptedAnswer todoAnswer(const Lines& items) {
  return ScriptedAnswer::jsonValue({{"items", items}});
}

ScriptedAnswer titleAnswer(std::string_view title) {
  return ScriptedAnswer::jsonValue({{"title", title}});
}

// Keeps the order of the requests, so one comparison shows which records were asked for, in what
// sequence, and that nothing else was asked.
std::vector<std::string> schemaNames(const std::vector<RecordedRequest>& requests) {
  std::vector<std::string> names;
  for (const auto& r : requests)
    names.push_back(r.schema.name);
  return names;
}

// Gives each test its own scripted model, clock and interpreter. GoogleTest builds a new fixture
// object per test, so scripted answers and recorded requests do not carry over from one test to
// the next, though they do add up within one test.
class FoundationImageInterpreterTest : public ::testing::Test {
 protected:
  ImageIntent interpret(const SeenImage& seen,
                        const std::optional<std::string>& caption = std::nullopt) {
    return interpreter.interpret(seen, caption, kTuesday10);
  }
  // Works out the expected fallback with the real rule interpreter, using the same picture,
  // caption, instant and calendar as interpret. Tests of the fallback thus compare two results and
  // need not spell out what the rules answer, so a change to the rules alone does not upset them.
  ImageIntent rules(const SeenImage& seen,
                    const std::optional<std::string>& caption = std::nullopt) {
    return RuleImageInterpreter(newYork()).interpret(seen, caption, kTuesday10);
  }
  // Builds the prompt through the static function, without a model or a request, so that a test
  // can compare it with the prompt the model recorded.
  std::string promptFor(const SeenImage& seen,
                        const std::optional<std::string>& caption = std::nullopt) {
    return FoundationImageInterpreter::prompt(seen, caption, kTuesday10, newYork(), "en_US");
  }

  // An interpreter on a fresh model, scripted with the kind and then the
  // records, in order.
  FoundationImageInterpreter scripted(
      const char* kind, const std::vector<std::pair<std::string, ScriptedAnswer>>& records) {
    // Puts a new model in the fixture's member, so that model->requests() afterwards starts with
    // this subject's kind request. In a loop over cases this keeps unused answers and earlier
    // requests of one case out of the next.
    model = std::make_shared<ScriptedLanguageModel>();
    model->script("ModelImageKind", ScriptedAnswer::kindRecord(kind));
    // The same name may occur twice: the answers are then given in the order scripted. The
    // twice-asked receipt relies on this, with a failure first and a category second.
    for (const auto& [name, answer] : records)
      model->script(name, answer);
    return FoundationImageInterpreter(model, newYork(), "en_US", clock);
  }

  // The model and clock must stay declared above the interpreter. Members are initialised in order
  // of declaration, and the interpreter's initialiser uses both.
  std::shared_ptr<ScriptedLanguageModel> model = std::make_shared<ScriptedLanguageModel>();
  // The interpreter sees later changes to this clock: a test sets it after construction and gets a
  // different answer. It is separate from the instant passed to interpret, which stays at
  // kTuesday10.
  ManualClock clock{kTuesday10};
  FoundationImageInterpreter interpreter{model, newYork(), "en_US", clock};
};

// --- the texts sent -------------------------------------------------------

TEST_F(FoundationImageInterpreterTest, InstructionsAndRecords) {
  EXPECT_EQ(ModelImageKind::instructions(), kKindInstructions);
  EXPECT_EQ(FoundationImageInterpreter::copyInstructions(), kCopyInstructions);

  EXPECT_EQ(ModelImageKind::schema(),
            (RecordSchema{"ModelImageKind",
                          std::nullopt,
                          {SchemaProperty::enumeration("kind", "What to do with the image.",
                                                       {"receipt", "event", "reminder", "todos",
                                                        "link", "note", "nothing"})}}));
  EXPECT_EQ(
      ModelReceipt::schema(),
      (RecordSchema{
          "ModelReceipt",
          std::nullopt,
          {SchemaProperty::text("merchant",
                                "The shop, restaurant or company the receipt is from, "
                                "exactly as printed. Empty if not shown."),
           SchemaProperty::text("total",
                                "The final amount paid, exactly as printed, with its "
                                "currency. Not the subtotal. Empty if not shown."),
           SchemaProperty::text("date",
                                "The purchase date exactly as printed. Empty if not shown."),
           SchemaProperty::enumeration("category", "What the money was spent on.",
                                       {"groceries", "dining", "transport", "fuel", "shopping",
                                        "bills", "health", "travel", "entertainment", "other"})}}));
  EXPECT_EQ(ModelImageCapture::schema(),
            (RecordSchema{"ModelImageCapture",
                          std::nullopt,
                          {SchemaProperty::text(
                              "message",
                              "One short line, under 15 words, the person would text themselves "
                              "to save this, like 'eye checkup tue 4pm at City Clinic' or 'renew "
                              "library card by march 3'. Names, places, amounts, dates and times "
                              "copied exactly as written.")}}));
  // This schema is checked field by field because its property is a list: the elements are plain
  // text, there are no fixed choices, and the number of items has an upper bound.
  const RecordSchema todos = ModelTodoList::schema();
  EXPECT_EQ(todos.name, "ModelTodoList");
  EXPECT_EQ(todos.description, std::nullopt);
  ASSERT_EQ(todos.properties.size(), 1u);
  EXPECT_EQ(todos.properties[0].name, "items");
  EXPECT_EQ(todos.properties[0].guide,
            "Each item on the list as written, in order, without checkboxes or bullets.");
  EXPECT_TRUE(todos.properties[0].list);
  EXPECT_EQ(todos.properties[0].type, SchemaValueType::text);
  EXPECT_TRUE(todos.properties[0].choices.empty());
  EXPECT_EQ(todos.properties[0].maximumCount, 15);
  EXPECT_EQ(ModelImageTitle::schema(),
            (RecordSchema{"ModelImageTitle",
                          std::nullopt,
                          {SchemaProperty::text("title",
                                                "2 to 5 words naming what this text is, like "
                                                "'Pasta recipe', 'Wi-Fi password', 'Clinic "
                                                "address'.")}}));
}

// The text is trimmed at its ends but keeps its inner line breaks, while the caption goes in
// untouched. The last check needs two zones: 23:30 in New York on March 4 is 04:30 UTC on March 5,
// and Kathmandu, 5:45 ahead of UTC, then reads 10:15 on Wednesday, March 5.
TEST_F(FoundationImageInterpreterTest, PromptWritesEachPartOnItsLine) {
  SeenImage seen = seenImage("  Pasta\nBoil water  \n", {"food", "plate"},
                             {"https://a.example/x", "http://b.example/y?z=1"});
  // A code that is not a web link stays out of the prompt: the expected QR line lists the two
  // links and nothing of this code.
  seen.codes = {"WIFI:S:secret;;"};
  EXPECT_EQ(promptFor(seen, "keep this"),
            "Today is Tuesday, March 4, 2025.\n"
            "The person's message with the image: keep this\n"
            "The picture shows: food, plate\n"
            "QR code: https://a.example/x http://b.example/y?z=1\n"
            "Text in the image:\nPasta\nBoil water");
  // No caption line for an empty caption; no text says so.
  EXPECT_EQ(promptFor(seenImage(""), ""),
            "Today is Tuesday, March 4, 2025.\nThere is no text in the image.");
  // A caption of any length is written unchanged.
  const std::string caption = "  " + std::string(3000, 'c') + "\n";
  // About three thousand characters with spaces in front and a newline behind. The caption is
  // neither trimmed nor cut, unlike the picture's text, which is shortened when it is long.
  EXPECT_EQ(promptFor(seenImage("x"), caption),
            "Today is Tuesday, March 4, 2025.\nThe person's message with the image: " + caption +
                "\nText in the image:\nx");
  // The date is written in the calendar's time zone.
  EXPECT_EQ(
      FoundationImageInterpreter::prompt(seenImage(""), std::nullopt, nyTime(2025, 3, 4, 23, 30),
                                         *Calendar::inZone("Asia/Kathmandu"), "en_US"),
      "Today is Wednesday, March 5, 2025.\nThere is no text in the image.");
}

TEST_F(FoundationImageInterpreterTest, PromptCutsALongTextToItsHeadAndTail) {
  // The 2000 letters are over the limit of 1800, so the prompt takes the first 1200 and the last
  // 500 (from position 1500) with an ellipsis on a line of its own between them. Cycling through
  // the alphabet makes a cut at a wrong place show up, which one repeated letter would not.
  std::string text;
  for (int i = 0; i < 2000; ++i)
    text += static_cast<char>('a' + i % 26);
  EXPECT_EQ(promptFor(seenImage(text)), "Today is Tuesday, March 4, 2025.\nText in the image:\n" +
                                            text.substr(0, 1200) + "\n…\n" + text.substr(1500));
  // 1800 characters (here grapheme clusters of two code points) stay whole.
  std::string accents;
  // Each round adds one visible character made of two code points and three bytes. The text is
  // 1800 characters but 3600 code points and 5400 bytes, so a limit counted in either of those
  // units would cut it and fail here.
  for (int i = 0; i < 1800; ++i)
    accents += "e\u0301";
  EXPECT_EQ(promptFor(seenImage(accents)),
            "Today is Tuesday, March 4, 2025.\nText in the image:\n" + accents);
}

TEST_F(FoundationImageInterpreterTest, EveryRequestHasItsOwnSessionPromptAndGreedyOptions) {
  // The intent returned by interpret is ignored here; what matters is what the model recorded.
  // Both requests must carry the same full prompt, because the second runs in a new session and so
  // cannot draw on what was said in the first.
  const SeenImage seen = seenImage(kBakeryText, {"document"});
  model->script("ModelImageKind", ScriptedAnswer::kindRecord("receipt"));
  model->script("ModelReceipt", receiptAnswer("Harbor Lane Bakery", "45.00", "", "groceries"));
  interpret(seen, "bread");

  const auto sessions = model->sessions();
  ASSERT_EQ(sessions.size(), 2u);
  EXPECT_EQ(sessions[0].instructions, kKindInstructions);
  EXPECT_EQ(sessions[1].instructions, kCopyInstructions);
  EXPECT_TRUE(sessions[0].tools.empty());
  EXPECT_TRUE(sessions[1].tools.empty());
  const auto requests = model->requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(schemaNames(requests), (Lines{"ModelImageKind", "ModelReceipt"}));
  for (std::size_t i = 0; i < requests.size(); ++i) {
    // Request 0 belongs to session 0 and request 1 to session 1. Were a session reused, the second
    // index would be 0, and the record request would run under the instructions for choosing a
    // kind.
    EXPECT_EQ(requests[i].session, i);
    EXPECT_EQ(requests[i].prompt, promptFor(seen, "bread"));
    EXPECT_EQ(requests[i].options, GenerationOptions::greedy());
  }
  EXPECT_EQ(requests[0].schema, ModelImageKind::schema());
  EXPECT_EQ(requests[1].schema, ModelReceipt::schema());
  // One after another, never two at once.
  EXPECT_EQ(model->mostInFlight(), 1u);
}

// --- when the model is not asked -------------------------------------------

TEST_F(FoundationImageInterpreterTest, WithoutTheModelEveryPictureGetsTheRulesAnswer) {
  const std::vector<std::pair<SeenImage, std::optional<std::string>>> pictures = {
      {seenImage(kReceiptText), std::nullopt},
      {seenImage(kFairText), std::nullopt},
      {seenImage(kWifiText), "wifi"},
      {seenImage("", {"dog", "animal", "pet", "mammal"}), std::nullopt},
      {seenImage("", {}, {"https://qr.example.com/a"}), std::nullopt},
      {seenImage(""), std::nullopt},
  };
  // There are three ways to be without a model: one that reports itself unavailable, a null
  // pointer, and the UnavailableLanguageModel class. Each must give exactly the rules' answer for
  // the picture and caption.
  model->setAvailability(ModelAvailability::unavailable("off"));
  // The scripted model would answer if it were asked. The empty lists at the end therefore show
  // that it was left alone, and not that it was asked and failed.
  model->setResponder(
      [](const auto&, const auto&) { return ScriptedAnswer::kindRecord("nothing"); });
  FoundationImageInterpreter noModel(nullptr, newYork(), "en_US", clock);
  FoundationImageInterpreter unavailable(std::make_shared<UnavailableLanguageModel>(), newYork(),
                                         "en_US", clock);
  for (const auto& [seen, caption] : pictures) {
    const ImageIntent expected = rules(seen, caption);
    EXPECT_EQ(interpret(seen, caption), expected) << seen.text;
    EXPECT_EQ(noModel.interpret(seen, caption, kTuesday10), expected) << seen.text;
    EXPECT_EQ(unavailable.interpret(seen, caption, kTuesday10), expected) << seen.text;
  }
  // Sessions are checked as well as requests: availability has to be looked at before a session is
  // opened, not just before a question is put.
  EXPECT_TRUE(model->sessions().empty());
  EXPECT_TRUE(model->requests().empty());
}

TEST_F(FoundationImageInterpreterTest, APictureWithoutTextOrLinkNeverReachesTheModel) {
  model->setResponder([](const auto&, const auto&) { return ScriptedAnswer::kindRecord("note"); });
  // Labels alone, whitespace alone and nothing at all count as a picture with nothing to read. A
  // caption does not change that, so both calls below go straight to the rules.
  for (const auto& seen : {seenImage("", {"dog", "animal", "pet", "mammal"}), seenImage(" \n\t "),
                           seenImage("", {}, {})}) {
    EXPECT_EQ(interpret(seen), rules(seen));
    EXPECT_EQ(interpret(seen, "a caption"), rules(seen, "a caption"));
  }
  EXPECT_TRUE(model->requests().empty());
  // A barcode link alone does reach it.
  interpret(seenImage("", {}, {"https://qr.example.com/a"}));
  EXPECT_EQ(model->requests().size(), 1u);
}

TEST_F(FoundationImageInterpreterTest, AFailedKindRequestGivesTheRules) {
  const SeenImage seen = seenImage(kWifiText);
  // Eight ways for a kind request to fail: an unlisted kind, a listed one in the wrong case, an
  // empty object, a number, text that is not JSON, an unclosed object, a reported failure and an
  // exception. The exception too has to end in the rules' answer and not leave interpret.
  for (auto answer : {ScriptedAnswer::json(R"({"kind": "meeting"})"),
                      ScriptedAnswer::json(R"({"kind": "Receipt"})"), ScriptedAnswer::json("{}"),
                      ScriptedAnswer::json(R"({"kind": 3})"), ScriptedAnswer::json("receipt"),
                      ScriptedAnswer::json(R"({"kind": "note")"), ScriptedAnswer::failure(),
                      ScriptedAnswer::thrown()}) {
    model->script("ModelImageKind", answer);
    // Any record asked for after a failed kind request would answer.
    model->setResponder([](const auto&, const auto&) { return titleAnswer("Wi-Fi password"); });
    EXPECT_EQ(interpret(seen), rules(seen)) << answer.text;
  }
  // One request for each of the eight answers: a failed kind is not asked for again, and no record
  // request follows it.
  EXPECT_EQ(schemaNames(model->requests()), Lines(8, "ModelImageKind"));
}

// --- deciding by kind --------------------------------------------------------

struct DecideCase {
  // Shown by SCOPED_TRACE, so a failure inside the loop names its row.
  const char* name;
  SeenImage seen;
  std::optional<std::string> caption;
  const char* kind;
  // Answers by schema name, queued after the kind. A row that expects no record request leaves
  // this empty.
  std::vector<std::pair<std::string, ScriptedAnswer>> records;
  // Absent: the rules' answer.
  std::optional<ImageIntent> expected;
  Lines requested;  // after the kind request
};

TEST_F(FoundationImageInterpreterTest, DecideFollowsTheKindTable) {
  const Url qr = *Url::parse("https://qr.example.com/menu");
  // Two receipt rows show the check on totals. The answer "45.00" has its digits on the line
  // "TOTAL $45.00" and takes the dollar sign from there. The answer "$145.00" has the digits
  // 14500, which that line does not contain, so with no other total to use the whole receipt is
  // dropped for the rules' answer.
  const std::vector<DecideCase> cases = {
      // receipt
      {"receipt from a note",
       seenImage(kBakeryText),
       std::nullopt,
       "receipt",
       {{"ModelReceipt", receiptAnswer("Harbor Lane Bakery", "45.00", "", "groceries")}},
       ImageIntent::receipt(
           {"Harbor Lane Bakery", "$45.00", std::nullopt, "groceries", {}, std::nullopt}),
       {"ModelReceipt"}},
      {"a new receipt carries the caption as passed",
       seenImage(kBakeryText),
       " bread for the week ",
       "receipt",
       {{"ModelReceipt", receiptAnswer("", "$45.00", "", "groceries")}},
       ImageIntent::receipt(
           {std::nullopt, "$45.00", std::nullopt, "groceries", {}, " bread for the week "}),
       {"ModelReceipt"}},
      {"receipt whose total is found nowhere",
       seenImage(kBakeryText),
       std::nullopt,
       "receipt",
       {{"ModelReceipt", receiptAnswer("Harbor Lane Bakery", "$145.00", "", "groceries")}},
       std::nullopt,
       {"ModelReceipt"}},
      {"receipt request failing without a total",
       seenImage(kBakeryText),
       std::nullopt,
       "receipt",
       {{"ModelReceipt", ScriptedAnswer::failure()}},
       std::nullopt,
       {"ModelReceipt"}},
      // event and reminder
      {"event",
       seenImage(kFairText),
       std::nullopt,
       "event",
       {{"ModelImageCapture",
         captureAnswer("Spring Fair Saturday March 8 10am at Greenfield Park")}},
       ImageIntent::capture({"e Spring Fair Saturday March 8 10am at Greenfield Park"}, kFairText),
       {"ModelImageCapture"}},
      {"reminder",
       seenImage("Library notice\nRenew your card by March 20"),
       std::nullopt,
       "reminder",
       {{"ModelImageCapture", captureAnswer("renew library card by March 20")}},
       ImageIntent::capture({"r renew library card by March 20"},
                            "Library notice\nRenew your card by March 20"),
       {"ModelImageCapture"}},
      {"event with a name from nowhere",
       seenImage("Eye checkup\nTuesday March 11, 4pm\nCity Clinic"),
       std::nullopt,
       "event",
       {{"ModelImageCapture", captureAnswer("eye checkup with Dr Brellik March 11 4pm")}},
       std::nullopt,
       {"ModelImageCapture"}},
      {"event request failing",
       seenImage(kFairText),
       std::nullopt,
       "event",
       {{"ModelImageCapture", ScriptedAnswer::thrown()}},
       std::nullopt,
       {"ModelImageCapture"}},
      // todos
      {"todos",
       seenImage("Groceries\nBuy milk\nEggs"),
       std::nullopt,
       "todos",
       {{"ModelTodoList", todoAnswer({"Buy milk", "Eggs"})}},
       ImageIntent::capture({"t Buy milk", "t Eggs"}),
       {"ModelTodoList"}},
      {"todos on a receipt",
       seenImage(kReceiptText),
       std::nullopt,
       "todos",
       {{"ModelReceipt", receiptAnswer("", "", "", "dining")}},
       ImageIntent::receipt(
           {"Corner Cafe", "4.50", std::nullopt, "dining", {"Latte 4.50"}, std::nullopt}),
       {"ModelReceipt"}},
      // link
      {"link from a barcode",
       seenImage("Scan for our menu and our daily specials and our opening hours", {},
                 {qr.absoluteString()}),
       std::nullopt,
       "link",
       {},
       ImageIntent::link(qr),
       {}},
      {"link from the text, however long",
       seenImage("Read the whole story with every photo and all comments at "
                 "https://news.example.com/a today"),
       std::nullopt,
       "link",
       {},
       ImageIntent::link(*Url::parse("https://news.example.com/a")),
       {}},
      {"link without an address", seenImage(kWifiText), std::nullopt, "link", {}, std::nullopt, {}},
      // note
      {"note titled by the model",
       seenImage(kWifiText),
       std::nullopt,
       "note",
       {{"ModelImageTitle", titleAnswer("  Wi-Fi password\n")}},
       ImageIntent::note("Wi-Fi password", kWifiText),
       {"ModelImageTitle"}},
      {"note over a caption",
       seenImage(kFairText),
       "poster at work",
       "note",
       {{"ModelImageTitle", titleAnswer("Spring Fair poster")}},
       ImageIntent::note("Spring Fair poster", std::string("poster at work\n\n") + kFairText),
       {"ModelImageTitle"}},
      {"note on a picture the rules capture",
       seenImage(kFairText),
       std::nullopt,
       "note",
       {},
       std::nullopt,
       {}},
      // nothing
      {"nothing with labels",
       seenImage("SALE SALE SALE", {"shop", "street", "people", "car"}),
       std::nullopt,
       "nothing",
       {},
       ImageIntent::nothing("shop, street, people"),
       {}},
      {"nothing without labels",
       seenImage(kWifiText),
       std::nullopt,
       "nothing",
       {},
       ImageIntent::nothing(),
       {}},
      {"nothing with a caption", seenImage(kWifiText), "router", "nothing", {}, std::nullopt, {}},
      {"nothing on a receipt",
       seenImage(kReceiptText),
       std::nullopt,
       "nothing",
       {{"ModelReceipt", ScriptedAnswer::failure()}},
       std::nullopt,
       {"ModelReceipt"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FoundationImageInterpreter subject = scripted(c.kind, c.records);
    EXPECT_EQ(subject.interpret(c.seen, c.caption, kTuesday10),
              c.expected.value_or(rules(c.seen, c.caption)));
    // The kind request comes first in every row, so the table lists just what follows it. An empty
    // list checks that the kind alone settled the matter.
    Lines requested = {"ModelImageKind"};
    requested.insert(requested.end(), c.requested.begin(), c.requested.end());
    EXPECT_EQ(schemaNames(model->requests()), requested);
  }
}

// Here decide is handed the kind, the prompt and the rules' answer that interpret otherwise works
// out. It must send the given prompt as it is and not build its own, and it opens a single
// session, for the title.
TEST_F(FoundationImageInterpreterTest, DecideCanBeAskedDirectlyWithThePromptGiven) {
  const SeenImage seen = seenImage(kWifiText);
  model->script("ModelImageTitle", titleAnswer("Wi-Fi password"));
  EXPECT_EQ(
      interpreter.decide(Kind::note, seen, std::nullopt, "the prompt", rules(seen), kTuesday10),
      ImageIntent::note("Wi-Fi password", kWifiText));
  const auto requests = model->requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].prompt, "the prompt");
  EXPECT_EQ(model->sessions()[0].instructions, kCopyInstructions);
}

// --- receipts --------------------------------------------------------------

TEST_F(FoundationImageInterpreterTest, TheModelsMerchantIsTakenWhenGrounded) {
  // A merchant is accepted by the share of its words found in the text. "Harbor Lane Bakery" has 2
  // of 3, about 0.67, and passes; adding "Shop" makes it 2 of 4, or 0.5, and fails. An accepted
  // name is trimmed but keeps the model's spelling; one containing a line break is refused.
  const std::string text = "HARBOR LANE\nSourdough 4.00\nTOTAL $45.00";
  struct Case {
    const char* merchant;
    std::optional<std::string> expected;
  };
  for (const Case& c : {Case{"Harbor Lane Bakery", "Harbor Lane Bakery"},  // 2 of 3
                        Case{"Harbor Lane Bakery Shop", std::nullopt},     // 2 of 4
                        Case{" \tHarbor Lane\t ", "Harbor Lane"}, Case{"", std::nullopt},
                        Case{"  ", std::nullopt}, Case{"Harbor\nLane", std::nullopt}}) {
    // The total is filled in so that there is a receipt to look at: with an empty base and no
    // total, completeReceipt returns nothing, and a refused merchant could not be told from a
    // refused receipt.
    model->script("ModelReceipt", receiptAnswer(c.merchant, "45.00", "", "other"));
    const auto receipt = interpreter.completeReceipt("p", Receipt{}, text);
    ASSERT_TRUE(receipt) << c.merchant;
    EXPECT_EQ(receipt->merchant, c.expected) << c.merchant;
  }
  // A grounded merchant replaces the one the rules found.
  model->script("ModelReceipt", receiptAnswer("Harbor Lane Bakery", "", "", "other"));
  // The base has a total this time and the answer has none, so the base supplies the total while
  // the merchant comes from the model.
  Receipt base;
  base.merchant = "HARBOR LANE";
  base.total = "$45.00";
  EXPECT_EQ(interpreter.completeReceipt("p", base, text)->merchant, "Harbor Lane Bakery");
}

TEST_F(FoundationImageInterpreterTest, TheRulesTotalAndDateArePreferredToTheModels) {
  // The model's "5.00" would pass the digit check, since it stands on the cash line, and is still
  // not used: a total already found by the rules is not replaced. The same holds for the date,
  // which keeps its printed form.
  const std::string text = "Corner Cafe\nLatte 4.50\nTotal 4.50\nCash 5.00\n12/03/2025";
  Receipt base;
  base.merchant = "Corner Cafe";
  base.total = "4.50";
  base.date = "12/03/2025";
  base.items = {"Latte 4.50"};
  base.note = "coffee";
  model->script("ModelReceipt", receiptAnswer("Corner Cafe Ltd", "5.00", "2025-03-12", "dining"));
  // Starting from the base and changing two fields makes the comparison cover the rest: total,
  // date, items and note must come through unchanged.
  Receipt expected = base;
  expected.merchant = "Corner Cafe Ltd";
  expected.category = "dining";
  EXPECT_EQ(interpreter.completeReceipt("p", base, text), expected);
}

TEST_F(FoundationImageInterpreterTest, TheModelsTotalAndDateNeedTheirDigitsOnOneLine) {
  struct Case {
    const char* text;
    const char* total;
    const char* date;
    std::optional<std::string> expectedTotal;
    std::optional<std::string> expectedDate;
  };
  // Punctuation and currency signs are ignored, so "₹1,250.00" is looked for as 125000. The
  // currency may stand on another line: INR below the amount turns "1250.00" into "₹1250.00". A
  // value that already has its sign does not get a second one. For dates the order of digits
  // counts: "4/3/2025" gives 432025, which does not occur in 20250304, and "March 4" has too few
  // digits to be looked for.
  const Case cases[] = {
      {"TOTAL $45.00", "45.00", "", "$45.00", std::nullopt},
      {"TOTAL $45.00", "$45.00", "", "$45.00", std::nullopt},
      {"Total Rs 1,250.00\nDate 04 Mar 2025", "₹1,250.00", "04 Mar 2025", "₹1,250.00",
       "04 Mar 2025"},
      {"Total 1,250.00\nINR", "1250.00", "", "₹1250.00", std::nullopt},
      // Digits split over two lines, or a single digit, are not found.
      {"Total 1,2\n50.00", "1,250.00", "", std::nullopt, std::nullopt},
      {"Total 5", "5", "", std::nullopt, std::nullopt},
      {"Total 45.00\n4 March", "45.00", "March 4", "45.00", std::nullopt},
      {"Total 45.00\n2025-03-04", "45.00", "4/3/2025", "45.00", std::nullopt},
      {"Total 45.00\n2025-03-04", "45.00", "2025-03-04", "45.00", "2025-03-04"},
      // A value broken over lines is not as printed.
      {"TOTAL $45.00", "45.00\nthank you", "", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    model->script("ModelReceipt", receiptAnswer("", c.total, c.date, "shopping"));
    const auto receipt = interpreter.completeReceipt("p", Receipt{}, c.text);
    // Ends the round here, because there is no receipt whose date and category could be read.
    if (!c.expectedTotal) {
      // A receipt is never answered without a total.
      EXPECT_EQ(receipt, std::nullopt);
      continue;
    }
    ASSERT_TRUE(receipt);
    EXPECT_EQ(receipt->total, c.expectedTotal);
    EXPECT_EQ(receipt->date, c.expectedDate);
    EXPECT_EQ(receipt->category, "shopping");
  }
}

TEST_F(FoundationImageInterpreterTest, AFailedReceiptRequestKeepsABaseWithATotal) {
  Receipt base;
  base.total = "4.50";
  base.items = {"Latte 4.50"};
  // An invalid record is thrown away whole, not field by field. The first answer has a total of
  // 4.50 that is printed in the text, yet its unlisted category "coffee" makes it useless: the
  // base comes back unchanged, and an empty base gives no receipt at all.
  for (auto answer :
       {ScriptedAnswer::json(R"({"merchant": "A", "total": "4.50", "date": "",
                                               "category": "coffee"})"),
        ScriptedAnswer::json(R"({"merchant": "A", "total": "4.50", "date": ""})"),
        ScriptedAnswer::json("merchant: A"), ScriptedAnswer::failure(), ScriptedAnswer::thrown()}) {
    model->script("ModelReceipt", answer);
    EXPECT_EQ(interpreter.completeReceipt("p", base, "Total 4.50"), base) << answer.text;
    // Scripted a second time because an answer serves one request, and the next call makes
    // another.
    model->script("ModelReceipt", answer);
    EXPECT_EQ(interpreter.completeReceipt("p", Receipt{}, "Total 4.50"), std::nullopt);
  }
}

TEST_F(FoundationImageInterpreterTest, ARulesReceiptWithoutCategoryIsCompletedOnceMore) {
  const SeenImage seen = seenImage(kReceiptText);
  // What the rules read from the picture, without a category. In every case below it remains the
  // body of the answer, and the model can add just the category.
  const Receipt found = *rules(seen).as<Receipt>();
  struct Case {
    const char* name;
    const char* kind;
    std::vector<std::pair<std::string, ScriptedAnswer>> records;
    std::optional<std::string> category;
    Lines requested;
  };
  // After the kind has been dealt with, a receipt from the rules that still lacks a category gets
  // one more request. With the kind "receipt" that makes two record requests if the first fails,
  // and one if it succeeds. With "nothing" and "link" no record was asked for before, so there is
  // a single one. There is no third try.
  const std::vector<Case> cases = {
      // The first record request failed; the second gives the category.
      {"receipt",
       "receipt",
       {{"ModelReceipt", ScriptedAnswer::failure()},
        {"ModelReceipt", receiptAnswer("", "", "", "dining")}},
       "dining",
       {"ModelImageKind", "ModelReceipt", "ModelReceipt"}},
      // Both failed: the receipt stands without a category.
      {"receipt twice failed",
       "receipt",
       {{"ModelReceipt", ScriptedAnswer::failure()}, {"ModelReceipt", ScriptedAnswer::thrown()}},
       std::nullopt,
       {"ModelImageKind", "ModelReceipt", "ModelReceipt"}},
      // A category on the first answer needs no second request.
      {"receipt at once",
       "receipt",
       {{"ModelReceipt", receiptAnswer("", "", "", "other")}},
       "other",
       {"ModelImageKind", "ModelReceipt"}},
      {"nothing",
       "nothing",
       {{"ModelReceipt", receiptAnswer("", "", "", "dining")}},
       "dining",
       {"ModelImageKind", "ModelReceipt"}},
      {"link",
       "link",
       {{"ModelReceipt", receiptAnswer("", "", "", "dining")}},
       "dining",
       {"ModelImageKind", "ModelReceipt"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FoundationImageInterpreter subject = scripted(c.kind, c.records);
    Receipt expected = found;
    expected.category = c.category;
    EXPECT_EQ(subject.interpret(seen, std::nullopt, kTuesday10), ImageIntent::receipt(expected));
    EXPECT_EQ(schemaNames(model->requests()), c.requested);
  }
}

// --- capture lines ---------------------------------------------------------

TEST_F(FoundationImageInterpreterTest, ALineIsCapturedOnlyWhenTheTextBearsItOut) {
  const std::string text = "Eye checkup\nTuesday March 11, 4pm\nCity Clinic";
  struct Case {
    const char* message;
    std::optional<std::string> caption;
    bool accepted;
  };
  // Two checks work together. At least half of the words must be found: "remember eye checkup at
  // the clinic" has 3 of 5, since "at" is too short to count. Then capitals and numbers are
  // checked apart: with "March 12" five of six words are found, but 12 is not in the text, so the
  // line fails. A name may come from the caption instead, as in the row with Dr Brellik.
  const Case cases[] = {
      {"eye checkup tue March 11 4pm at City Clinic", std::nullopt, true},
      // Lower-case words may be the model's own, within half of the words.
      {"remember eye checkup at the clinic", std::nullopt, true},
      {"remember to book transport for the appointment", std::nullopt, false},
      // Capitalised words and numbers must come from the text or caption.
      {"eye checkup with Dr Brellik March 11 4pm", std::nullopt, false},
      {"eye checkup with Dr Brellik March 11 4pm", "with Dr Brellik", true},
      {"Eye checkup March 12 at City Clinic", std::nullopt, false},
      {"Eye checkup March 11 at City Clinic", std::nullopt, true},
      {"", std::nullopt, false},
      {"!!! ...", std::nullopt, false},
      {"eye checkup\nCity Clinic", std::nullopt, false},
      {" eye checkup at City Clinic ", std::nullopt, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    model->script("ModelImageKind", ScriptedAnswer::kindRecord("event"));
    model->script("ModelImageCapture", captureAnswer(c.message));
    const SeenImage seen = seenImage(text);
    // The accepted message is kept as answered, including the outer spaces in the last row. The
    // detail is the picture's text alone: a caption helps to bear out a line but is not copied
    // into the detail.
    const ImageIntent expected = c.accepted
                                     ? ImageIntent::capture({std::string("e ") + c.message}, text)
                                     : rules(seen, c.caption);
    EXPECT_EQ(interpret(seen, c.caption), expected);
  }
}

TEST_F(FoundationImageInterpreterTest, TheCapturesDetailIsTheFirst600Characters) {
  // The text is 17 characters and then 100 times 17, so 1717 in all. Being ASCII, its first 600
  // characters are also its first 600 bytes, which lets substr give the expected value. The cut
  // falls right after a "Bring" in mid-sentence, so it is not moved to a word or line boundary.
  std::string text = "Dentist March 20\n";
  for (int i = 0; i < 100; ++i)
    text += "Bring your card. ";
  model->script("ModelImageKind", ScriptedAnswer::kindRecord("reminder"));
  model->script("ModelImageCapture", captureAnswer("Dentist March 20"));
  const auto intent = interpret(seenImage(text));
  ASSERT_TRUE(intent.is<ImageIntent::Capture>());
  EXPECT_EQ(intent.as<ImageIntent::Capture>()->lines, Lines{"r Dentist March 20"});
  EXPECT_EQ(intent.as<ImageIntent::Capture>()->detail, text.substr(0, 600));
}

TEST_F(FoundationImageInterpreterTest, AgainstARulesReceiptOnlyADateAheadMakesACapture) {
  // The two pictures differ in one date, before or after kTuesday10. A model that calls a receipt
  // an event is believed only if its line names a date still to come.
  const SeenImage past = seenImage(std::string(kReceiptText) + "\nMarch 1, 2025");
  const SeenImage ahead = seenImage(std::string(kReceiptText) + "\nMarch 20, 2025");
  // Without these two the test would prove little: it is about overruling the rules when they have
  // found a receipt, so both pictures must be receipts to them.
  ASSERT_TRUE(rules(past).is<Receipt>());
  ASSERT_TRUE(rules(ahead).is<Receipt>());

  // The past date: the receipt stands and, having no category, is completed.
  model->script("ModelImageKind", ScriptedAnswer::kindRecord("event"));
  // The line is made of words from the picture, so it is the past date that has it turned down.
  // The capture is asked for first, and the receipt's category after it was refused, as the list
  // of requests shows.
  model->script("ModelImageCapture", captureAnswer("latte at Corner Cafe March 1, 2025"));
  model->script("ModelReceipt", receiptAnswer("", "", "", "dining"));
  Receipt completed = *rules(past).as<Receipt>();
  completed.category = "dining";
  EXPECT_EQ(interpret(past), ImageIntent::receipt(completed));
  EXPECT_EQ(schemaNames(model->requests()),
            (Lines{"ModelImageKind", "ModelImageCapture", "ModelReceipt"}));

  // No date at all counts as not ahead.
  model->script("ModelImageKind", ScriptedAnswer::kindRecord("reminder"));
  model->script("ModelImageCapture", captureAnswer("latte at Corner Cafe"));
  // The request for a category fails here as well, which leaves the rules' receipt exactly as it
  // was.
  model->script("ModelReceipt", ScriptedAnswer::failure());
  EXPECT_EQ(interpret(past), rules(past));

  model->script("ModelImageKind", ScriptedAnswer::kindRecord("event"));
  model->script("ModelImageCapture", captureAnswer("Corner Cafe March 20, 2025"));
  EXPECT_EQ(interpret(ahead), ImageIntent::capture({"e Corner Cafe March 20, 2025"},
                                                   std::string(kReceiptText) + "\nMarch 20, 2025"));
}

// --- to-do lines -----------------------------------------------------------

TEST_F(FoundationImageInterpreterTest, OnlyPlausibleGroundedTodosAreCapturedOnce) {
  // From twelve items four remain, in the model's order. "Today" and "Add task" are words of an
  // app's screen, "3/5" is a count, and the item ending in an ellipsis is cut off. "milk." and
  // "buy milk" repeat earlier items but for case and punctuation. "Bake bread" has no word in the
  // text; "Buy bread" has one of two, which is just enough.
  const SeenImage seen =
      seenImage("Today\nAdd task\n3/5\nWalk the dog…\nBuy milk\nMilk.\nCall Mum tomorrow 5pm");
  model->script("ModelImageKind", ScriptedAnswer::kindRecord("todos"));
  model->script(
      "ModelTodoList",
      todoAnswer({"Today", "Add task", "3/5", "Walk the dog…", " Buy milk\t", "Milk", "milk.",
                  "Bake bread", "Buy bread", "Call Mum tomorrow 5pm", "buy milk", ""}));
  EXPECT_EQ(interpret(seen), ImageIntent::capture({"t Buy milk", "t Milk", "t Buy bread",
                                                   "t Call Mum tomorrow 5pm"}));
}

TEST_F(FoundationImageInterpreterTest, TodosWithoutASurvivorGiveTheRules) {
  const SeenImage seen = seenImage("Today\nAdd task\nUpcoming\nInbox\nOverdue tasks");
  // Each answer leaves no line to capture: screen words, items not found in the text, an empty
  // list, sixteen items against a limit of 15, JSON of the wrong shape, a failure and an
  // exception. An empty capture is not returned; the rules answer instead.
  for (auto answer : {todoAnswer({"Today", "Add task", "Overdue tasks", "Inbox"}),
                      todoAnswer({"Feed the cat", "Water plants"}), todoAnswer({}),
                      todoAnswer(Lines(16, "Upcoming work")), ScriptedAnswer::json("[]"),
                      ScriptedAnswer::failure(), ScriptedAnswer::thrown()}) {
    model->script("ModelImageKind", ScriptedAnswer::kindRecord("todos"));
    model->script("ModelTodoList", answer);
    EXPECT_EQ(interpret(seen), rules(seen)) << answer.text;
  }
}

TEST_F(FoundationImageInterpreterTest, TheTodoCheckReadsTheClockNotTheGivenInstant) {
  // An item that is only a date phrase is dropped once the phrase is taken
  // out. The phrase is looked for at the clock's time: at an instant where no
  // date can be found, "Friday 3pm" keeps its words and passes.
  const SeenImage seen = seenImage("Groceries\nFriday 3pm\nBuy eggs");
  for (const bool clockWorks : {true, false}) {
    // The instant passed to interpret is kTuesday10 in both rounds, so a difference between the
    // two answers can come from the clock alone.
    clock.set(clockWorks ? kTuesday10 : Date::fromSecondsSince1970(std::nan("")));
    model->script("ModelImageKind", ScriptedAnswer::kindRecord("todos"));
    model->script("ModelTodoList", todoAnswer({"Friday 3pm", "Buy eggs"}));
    EXPECT_EQ(interpret(seen), clockWorks ? ImageIntent::capture({"t Buy eggs"})
                                          : ImageIntent::capture({"t Friday 3pm", "t Buy eggs"}));
  }
}

TEST(FoundationImageInterpreterChecksTest, PlausibleTodo) {
  struct Case {
    const char* item;
    bool plausible;
  };
  // A leading capture letter, as in "t Inbox", is taken off before the check, so it cannot hide a
  // screen word. Date phrases are removed as well: "Call Mum tomorrow" still has words left,
  // "tomorrow at 5pm" has none. What remains must hold more than two letters, so "Go" and "ok 12"
  // fail, and accented letters count, as "Éclairs" shows.
  const Case cases[] = {
      {"Buy milk", true},
      {"t Buy milk", true},
      {"  B  pay rent", true},
      {"Call Mum tomorrow", true},
      {"Today", false},
      {"Add task", false},
      {"Overdue tasks", false},
      {"t Inbox", false},
      {"Walk the dog...", false},
      {"Walk the dog…", false},
      {"3/5", false},
      {"Done 3 / 5 chores", false},
      {"tomorrow at 5pm", false},
      {"Fri 3pm", false},
      {"Go", false},
      {"", false},
      {"ok 12", false},
      {"Éclairs", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FoundationImageInterpreter::plausibleTodo(c.item, kTuesday10, newYork()), c.plausible)
        << c.item;
  // Pins the size of the word list: adding or removing a word fails here until the number is
  // changed too.
  EXPECT_EQ(FoundationImageInterpreter::interfaceWords().size(), 21u);
}

// --- note titles -----------------------------------------------------------

TEST_F(FoundationImageInterpreterTest, ARejectedTitleStillGivesANoteWithTheRuleTitle) {
  const SeenImage seen = seenImage(kWifiText);
  const std::string ruleTitle = "Network: HomeNet";
  // "Password " is 9 characters, so 52 more make 61 and 51 make 60. The pair shows that 60 is
  // still allowed. Both begin with a word from the text, so length is what separates them.
  const std::string long61 = "Password " + std::string(52, 'x');
  ASSERT_EQ(long61.size(), 61u);
  const std::string long60 = "Password " + std::string(51, 'x');
  struct Case {
    ScriptedAnswer answer;
    std::string title;
  };
  // A title must share enough words with the text, so "Holiday plans" is refused; it must also be
  // on one line and hold something besides spaces. A refused title costs only the title: the body
  // is the same in every row, and the answer is still a note, not the rules' answer.
  for (const Case& c :
       {Case{titleAnswer("Router password"), "Router password"}, Case{titleAnswer(long60), long60},
        Case{titleAnswer(long61), ruleTitle}, Case{titleAnswer("Holiday plans"), ruleTitle},
        Case{titleAnswer("  "), ruleTitle}, Case{titleAnswer("Home\nNetwork"), ruleTitle},
        Case{ScriptedAnswer::json(R"({"name": "Router password"})"), ruleTitle},
        Case{ScriptedAnswer::failure(), ruleTitle}}) {
    model->script("ModelImageKind", ScriptedAnswer::kindRecord("note"));
    model->script("ModelImageTitle", c.answer);
    EXPECT_EQ(interpret(seen), ImageIntent::note(c.title, kWifiText)) << c.answer.text;
  }
  // The body is the caption and the text; a caption alone stands alone.
  model->script("ModelImageKind", ScriptedAnswer::kindRecord("note"));
  // With no text in the picture there is no first line to use as a title, so the fallback is the
  // fixed "Image text". The body is the caption without the blank line that otherwise separates it
  // from the text. The link is needed for the picture to reach the model at all.
  model->script("ModelImageTitle", ScriptedAnswer::failure());
  EXPECT_EQ(interpret(seenImage("", {}, {"https://x.example/"}), "router login"),
            ImageIntent::note("Image text", "router login"));
}

// --- the checks ------------------------------------------------------------

TEST(FoundationImageInterpreterChecksTest, WordsAndGrounding) {
  using I = FoundationImageInterpreter;
  // Text is lowercased and split at anything that is not a letter or digit. Pieces of three or
  // more characters are kept, and shorter ones only if they are numbers: "up", "at", "on", "dr"
  // and "ko" go, "3" and "11" stay. The result is a set, so a repeated word appears once.
  EXPECT_EQ(I::words("Eye check-up at 4pm, on 3/11 for Dr. Ko: 100% ✓"),
            (std::set<std::string>{"eye", "check", "4pm", "3", "11", "for", "100"}));
  EXPECT_EQ(I::words("Café ÜBER straße"), (std::set<std::string>{"café", "über", "straße"}));
  // The share has to reach the limit, and equal is enough: 2 of 3 is above 0.6, 2 of 4 is below
  // it, and the same 2 of 4 passes at 0.5. Text without any words fails whatever the limit, even
  // at 0.0, so an empty answer never counts as borne out.
  EXPECT_TRUE(I::grounded("Harbor Lane Bakery", "HARBOR LANE\nTOTAL $45.00", 0.6));
  EXPECT_FALSE(I::grounded("Harbor Lane Bakery Shop", "HARBOR LANE\nTOTAL $45.00", 0.6));
  EXPECT_TRUE(I::grounded("Harbor Lane Bakery Shop", "HARBOR LANE\nTOTAL $45.00", 0.5));
  EXPECT_FALSE(I::grounded("at on", "at on", 0.1));  // no words at all
  EXPECT_FALSE(I::grounded("", "anything", 0.0));
}

TEST(FoundationImageInterpreterChecksTest, NumberAppears) {
  using I = FoundationImageInterpreter;
  // Both sides are reduced to their digits and the source is searched line by line. "12/03"
  // becomes 1203, which begins 12032025 from "12.03.2025", so separators need not agree. A value
  // with no digits or just one is refused: a lone 5 would turn up almost anywhere.
  EXPECT_TRUE(I::numberAppears("₹1,250.00", "Shop\nTotal Rs 1,250.00"));
  EXPECT_FALSE(I::numberAppears("₹1,250.00", "Total Rs 1,2\n50.00"));
  EXPECT_FALSE(I::numberAppears("5", "Total 5"));
  EXPECT_FALSE(I::numberAppears("", "Total 5"));
  EXPECT_FALSE(I::numberAppears("45.00", ""));
  EXPECT_TRUE(I::numberAppears("४५", "कुल ४५"));  // other numerals count as numbers
  EXPECT_TRUE(I::numberAppears("12/03", "Date 12.03.2025"));
}

TEST(FoundationImageInterpreterChecksTest, NamesAppear) {
  using I = FoundationImageInterpreter;
  // The digits of this source are 11 and 4, run together as 114. That is why "114" passes and "41"
  // does not. An empty message passes too, having no name or number to look for, so a caller must
  // also use grounded, which refuses text without words.
  const std::string source = "Eye checkup\nTuesday March 11, 4pm\nCity Clinic\n";
  struct Case {
    const char* message;
    bool expected;
  };
  const Case cases[] = {
      {"eye checkup tue 4pm at City Clinic", true},
      {"book a taxi there", true},           // lower-case words are free
      {"Eye checkup at CITY clinic", true},  // case of the source does not matter
      {"Dr Brellik at 4pm", false},          // "Dr" is capitalised, not in the source
      {"X-ray at City Clinic", true},        // one capital letter alone passes
      {"eye checkup March 12", false},       // 12 is not among 11 and 4
      {"eye checkup 114", true},             // digits of the source run together
      {"eye checkup 41", false},
      {"", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(I::namesAppear(c.message, source), c.expected) << c.message;
}

TEST(FoundationImageInterpreterChecksTest, IsAhead) {
  using I = FoundationImageInterpreter;
  // A day without a year is read relative to the given instant: March 20 is sixteen days after
  // March 4. A dated past day and a line with no date both give false, so a caller cannot tell the
  // two apart.
  EXPECT_TRUE(I::isAhead("dentist March 20", kTuesday10, newYork()));
  EXPECT_TRUE(I::isAhead("dentist tomorrow 9am", kTuesday10, newYork()));
  EXPECT_FALSE(I::isAhead("dentist March 1, 2025", kTuesday10, newYork()));
  EXPECT_FALSE(I::isAhead("dentist", kTuesday10, newYork()));
  EXPECT_FALSE(I::isAhead("", kTuesday10, newYork()));
}

// --- bad input ---------------------------------------------------------------

TEST_F(FoundationImageInterpreterTest, OverLongAnswersAreCheckedLikeAnyOther) {
  const SeenImage seen = seenImage(kFairText);
  // About 16,000 characters of one capitalised word that the picture does not contain. The line
  // still starts with the real words "Spring Fair", so it takes the check on names to refuse it.
  std::string invented;
  for (int i = 0; i < 2000; ++i)
    invented += "Zorblat ";
  model->script("ModelImageKind", ScriptedAnswer::kindRecord("event"));
  model->script("ModelImageCapture", captureAnswer("Spring Fair " + invented));
  EXPECT_EQ(interpret(seen), rules(seen));

  model->script("ModelImageKind", ScriptedAnswer::kindRecord("note"));
  // Far beyond the 60 characters allowed, so the title falls back to the first line of the text.
  // It is not shortened to fit. The body is the caption, a blank line and the text.
  model->script("ModelImageTitle", titleAnswer(std::string(100000, 'a')));
  EXPECT_EQ(interpret(seen, "poster"),
            ImageIntent::note("Spring Fair", std::string("poster\n\n") + kFairText));

  model->script("ModelImageKind", ScriptedAnswer::kindRecord("receipt"));
  // Neither the name nor the long runs of digits are in the picture. With no total from the model
  // or the rules there is no receipt, and the rules' answer is given.
  model->script("ModelReceipt",
                receiptAnswer(invented, std::string(50000, '9'), std::string(50000, '1'), "other"));
  EXPECT_EQ(interpret(seen), rules(seen));
}

TEST_F(FoundationImageInterpreterTest, RandomPicturesAndAnswersNeverCrashAndStayChecked) {
  // A fixed seed makes a failure repeatable with the same build. Pictures and answers draw from
  // this one generator, so adding or removing a draw changes everything after it. The
  // distributions are not specified exactly by the standard, so another library may produce other
  // pictures.
  std::mt19937 random(20250304);
  // The list must not be empty: size() - 1 would wrap round to a huge upper bound and the index
  // would run past the end.
  const auto pick = [&](const std::vector<std::string>& from) {
    return from[std::uniform_int_distribution<std::size_t>(0, from.size() - 1)(random)];
  };
  // A mix of parts the checks look at, such as totals, dates, links and screen words, with parts
  // that strain text handling: bytes that are not UTF-8, a control character, an emoji, a
  // combining accent and the characters that JSON has to escape.
  const std::vector<std::string> fragments = {"Total",
                                              "45.00",
                                              "$",
                                              "Rs",
                                              "₹",
                                              "\n",
                                              " ",
                                              "Milk",
                                              "today",
                                              "3/5",
                                              "…",
                                              "March 8",
                                              "10am",
                                              "https://x.example/a",
                                              "www.y.example",
                                              "\xff\xfe",
                                              "\x01",
                                              "🧾",
                                              "e\u0301",
                                              "Tax 1.00",
                                              "Cash",
                                              "Dr",
                                              "Brellik",
                                              "add task",
                                              "&",
                                              "\t",
                                              "{",
                                              "\"",
                                              "\\"};
  // "invoice" is not among the schema's kinds, so some of the kind answers are refused. "food"
  // does the same for the receipt category further down.
  const std::vector<std::string> kinds = {"receipt", "event", "reminder", "todos",
                                          "link",    "note",  "nothing",  "invoice"};
  const auto randomText = [&](int maxPieces) {
    std::string s;
    const int n = std::uniform_int_distribution<int>(0, maxPieces)(random);
    for (int i = 0; i < n; ++i)
      s += pick(fragments);
    return s;
  };
  // The model's answers are valid UTF-8 (JSON carries nothing else).
  const auto answerText = [&](int maxPieces) { return text::sanitizeUtf8(randomText(maxPieces)); };
  // The responder holds references to locals of this test, the generator among them. That works
  // because interpret is called within this function alone, while they still exist.
  model->setResponder([&](const auto&, const RecordedRequest& request) {
    const std::string& name = request.schema.name;
    // One request in ten throws, kind and record alike, so the fallback is exercised at both
    // steps.
    if (std::uniform_int_distribution<int>(0, 9)(random) == 0)
      return ScriptedAnswer::thrown();
    if (name == "ModelImageKind")
      return ScriptedAnswer::kindRecord(pick(kinds));
    if (name == "ModelReceipt")
      return receiptAnswer(answerText(6), answerText(4), answerText(3),
                           pick({"dining", "other", "food"}));
    if (name == "ModelImageCapture")
      return captureAnswer(answerText(12));
    if (name == "ModelTodoList") {
      Lines items;
      // Up to 17 items, so lists over the limit of 15 occur, as do empty ones.
      for (int i = std::uniform_int_distribution<int>(0, 17)(random); i > 0; --i)
        items.push_back(answerText(5));
      return todoAnswer(items);
    }
    return titleAnswer(answerText(8));
  });

  for (int i = 0; i < 300; ++i) {
    SeenImage seen = seenImage(randomText(30), {randomText(2)});
    // Every seventh picture has a barcode link and every third a caption. Since 3 and 7 share no
    // factor, the 300 rounds include pictures with both, with one and with neither.
    if (i % 7 == 0)
      seen.links.push_back(*Url::parse("https://qr.example/" + std::to_string(i)));
    std::optional<std::string> caption;
    if (i % 3 == 0)
      caption = randomText(5);
    const ImageIntent answer = interpret(seen, caption);
    const ImageIntent fallback = rules(seen, caption);
    // An answer equal to the rules' owes nothing to the model, so there is nothing to hold against
    // the picture. What goes on from here was changed by the model.
    if (answer == fallback)
      continue;
    const std::string text = text::trimWhitespaceAndNewlines(seen.text);
    // A captured line may draw on the caption as well as the text, so both are joined here. The
    // receipt's total below is looked for in the text alone.
    const std::string source = text + "\n" + caption.value_or("");
    if (const auto* capture = answer.as<ImageIntent::Capture>()) {
      // Every line the model wrote is grounded in what the picture shows.
      for (const auto& line : capture->lines) {
        // Drops the letter and space that mark an event, reminder or to-do. They come from the
        // interpreter, not the model, so they are not part of what has to be borne out.
        const std::string body = line.substr(2);
        EXPECT_TRUE(FoundationImageInterpreter::grounded(body, source, 0.5)) << line;
        EXPECT_EQ(line.find('\n'), std::string::npos) << line;
      }
    } else if (const auto* receipt = answer.as<Receipt>()) {
      ASSERT_TRUE(receipt->total);
      // The total must be printed in the picture or be the one the rules had found: the model may
      // complete a receipt of the rules without touching its total, and that total need not pass
      // this digit check.
      EXPECT_TRUE(FoundationImageInterpreter::numberAppears(*receipt->total, text) ||
                  (fallback.is<Receipt>() && fallback.as<Receipt>()->total == receipt->total));
    }
  }
}

}  // namespace
}  // namespace pavisk
