/*
 * Guesses what kind of item a captured text is and gives it a title and detail, by fixed rules
 * alone or by rules refined with a language model. The rule parse comes first, and its guess is
 * the fallback when the model is unavailable, a request cannot start or no valid kind comes back.
 * Otherwise two requests run side by side: combine weighs the model's kind against the rules, and
 * the text answer is then laid over that guess. tidy runs an existing title and notes through the
 * same path.
 */
#include "core/capture/capture_classifier.hpp"

#include <algorithm>
#include <thread>

#include "core/capture/model_output.hpp"
#include "core/capture/rule_parser.hpp"
#include "support/text.hpp"

namespace pavisk {

namespace {

// One model request running on a thread of its own, so that two can be in
// flight at once. Cancelling requests a stop; the destructor cancels and
// waits for the end, so no request outlives the classification that made it.
class PendingRecord {
 public:
  // The thread owns its instructions and prompt but holds the model and schema by reference, so
  // both must outlive this object.
  PendingRecord(LanguageModel& model, std::string instructions, std::string prompt,
                const RecordSchema& schema, std::stop_token callerStop)
      : forward_(std::move(callerStop), Canceller{&source_}),
        thread_([this, &model, &schema, instructions = std::move(instructions),
                 prompt = std::move(prompt)]() mutable {
          result_ = model_output::ask(model, std::move(instructions), prompt, schema,
                                      GenerationOptions::greedy(), source_.get_token());
        }) {}

  // The thread and the stop callback hold pointers into this object, so it can be neither copied
  // nor moved.
  PendingRecord(const PendingRecord&) = delete;
  PendingRecord& operator=(const PendingRecord&) = delete;

  // Cancelling first keeps the wait short when the model heeds the token. The join cannot be left
  // out: destroying a joinable std::thread ends the program.
  ~PendingRecord() {
    cancel();
    wait();
  }

  void cancel() { source_.request_stop(); }

  // The record, or absent when the request failed; waits for its end.
  const std::optional<Json>& wait() {
    // The test lets classify wait and the destructor wait again. After the join, the thread's
    // write to `result_` is visible here.
    if (thread_.joinable())
      thread_.join();
    return result_;
  }

 private:
  struct Canceller {
    std::stop_source* source;
    void operator()() const { source->request_stop(); }
  };

  // The order of these members matters. `thread_` comes last because it starts at once and uses
  // `source_` and `result_`. `forward_` follows `source_` because a caller's token that is already
  // stopped makes it stop `source_` during construction.
  std::stop_source source_;
  std::optional<Json> result_;
  std::stop_callback<Canceller> forward_;
  std::thread thread_;
};

}  // namespace

CaptureGuess RuleClassifier::classify(std::string_view text, Date now,
                                      const std::vector<Correction>&, std::stop_token) const {
  return RuleParser::parse(text, now, calendar_);
}

const RecordSchema& ModelKind::schema() {
  // Built once, on the first call, and kept until the program ends, so the reference held by
  // PendingRecord's thread stays valid. The choices come from kAllItemKinds, so a kind added there
  // is offered to the model too.
  static const RecordSchema schema = [] {
    std::vector<std::string> choices;
    for (const ItemKind k : kAllItemKinds)
      choices.emplace_back(rawValue(k));
    return RecordSchema{
        "ModelKind",
        std::nullopt,
        {SchemaProperty::enumeration("kind", "What kind of item this is.", std::move(choices))}};
  }();
  return schema;
}

std::optional<ModelKind> ModelKind::fromRecord(const Json& record) {
  if (const auto kind = itemKindFromRawValue(model_output::text(record, "kind")))
    return ModelKind{*kind};
  return std::nullopt;
}

FoundationModelClassifier::FoundationModelClassifier(std::shared_ptr<LanguageModel> model,
                                                     Calendar calendar, std::string locale)
    : model_(std::move(model)), calendar_(std::move(calendar)), locale_(std::move(locale)) {}

bool FoundationModelClassifier::isAvailable() const {
  return model_output::isAvailable(model_.get());
}

std::string FoundationModelClassifier::availability() const {
  if (!model_)
    return "unavailable (no language model)";
  try {
    const ModelAvailability a = model_->availability();
    return a.available ? "available" : "unavailable (" + a.reason + ")";
  } catch (const std::exception& e) {
    return std::string("unavailable (") + e.what() + ")";
  }
}

void FoundationModelClassifier::prewarm() const {
  if (!isAvailable())
    return;
  try {
    model_->session("Prewarm.", {})->prewarm();
  } catch (...) {
    // A hint only: a model that cannot be prewarmed is asked cold later.
  }
}

CaptureGuess FoundationModelClassifier::classify(std::string_view text, Date now,
                                                 const std::vector<Correction>& corrections,
                                                 std::stop_token stop) const {
  CaptureGuess rules = RuleParser::parse(text, now, calendar_);
  if (rules.kind == ItemKind::bookmark && rules.title.empty())
    return rules;
  if (!isAvailable())
    return rules;

  const bool prefixed = rules.source == CaptureGuess::Source::prefix;
  // The text request gets the body without its prefix; when nothing follows the prefix, the whole
  // text is kept so that the model still has something to read.
  std::string textPrompt(text);
  if (prefixed) {
    std::string body = RuleParser::extract(text).body;
    if (!body.empty())
      textPrompt = std::move(body);
  }

  try {
    // Both requests start before either is awaited, so the wait is about that of the slower one.
    // If starting the second throws, leaving the block cancels and joins the first before the
    // catch returns.
    PendingRecord kindRequest(*model_, instructions(now, corrections, calendar_, locale_),
                              std::string(text), ModelKind::schema(), stop);
    PendingRecord textRequest(*model_, ModelText::instructions(), std::move(textPrompt),
                              ModelText::schema(), stop);

    CaptureGuess guess = rules;
    if (prefixed) {
      // A prefix letter or kind word has decided the kind.
      kindRequest.cancel();
    } else {
      const auto& kindAnswer = kindRequest.wait();
      const auto kind = kindAnswer ? ModelKind::fromRecord(*kindAnswer) : std::nullopt;
      if (!kind) {
        textRequest.cancel();
        textRequest.wait();
        // The cap lowers and never raises: 0.9 becomes 0.6, 0.4 stays. The source is left as the
        // rules set it, so tidy sees that no kind from the model was used.
        rules.confidence = std::min(rules.confidence, 0.6);
        return rules;
      }
      guess = combine(kind->kind, rules, text, now, calendar_);
    }

    if (const auto& textAnswer = textRequest.wait()) {
      const ModelText answer = ModelText::fromRecord(*textAnswer);
      // applyText works on a copy, so an exception halfway through leaves `guess` whole.
      CaptureGuess applied = guess;
      try {
        applyText(answer.title, answer.detail, applied, text, now, calendar_);
        guess = std::move(applied);
      } catch (...) {
        // The model's text is dropped; the guess keeps the rules' title.
      }
    }
    return guess;
  } catch (...) {
    // Requests that cannot even be started leave the rules' guess.
    return rules;
  }
}

const std::vector<std::pair<ItemKind, ItemKind>>& FoundationModelClassifier::closePairs() {
  static const std::vector<std::pair<ItemKind, ItemKind>> pairs = {
      {ItemKind::todo, ItemKind::task},
      {ItemKind::reminder, ItemKind::event},
      {ItemKind::reminder, ItemKind::todo},
  };
  return pairs;
}

bool FoundationModelClassifier::isClosePair(ItemKind a, ItemKind b) {
  const auto& pairs = closePairs();
  return std::any_of(pairs.begin(), pairs.end(), [&](const auto& p) {
    return (p.first == a && p.second == b) || (p.first == b && p.second == a);
  });
}

CaptureGuess FoundationModelClassifier::combine(ItemKind model, const CaptureGuess& rules,
                                                std::string_view text, Date now,
                                                const Calendar& calendar) {
  CaptureGuess guess = rules;
  guess.source = CaptureGuess::Source::model;
  // The model is asked for a kind alone here, so the date can come just from the rules' guess.
  const bool hasDate = ResolvedCapture::dateOf(rules, now, calendar).has_value();

  // Each rule looks at the kind the rules before it left; a kind that one
  // rule settles is never touched by a later one.
  ItemKind kind = model;
  if (kind == ItemKind::reminder && !hasDate)
    kind = ItemKind::todo;
  if (kind == ItemKind::event && !hasDate)
    kind = rules.kind == ItemKind::event ? ItemKind::todo : rules.kind;
  if (kind == ItemKind::bookmark && !rules.url)
    kind = rules.kind;
  if (kind == ItemKind::note &&
      (hasDate || RuleParser::looksLikeAction(RuleParser::extract(text).body)))
    kind = rules.kind;

  guess.kind = kind;
  if (kind == rules.kind) {
    guess.confidence = 0.95;
    guess.alternative.reset();
  } else {
    guess.confidence = isClosePair(kind, rules.kind) ? 0.85 : 0.6;
    guess.alternative = rules.kind;
  }
  return guess;
}

std::string FoundationModelClassifier::instructions(Date now,
                                                    const std::vector<Correction>& corrections,
                                                    const Calendar& calendar,
                                                    std::string_view locale) {
  // The kinds are spelled out by hand, so a kind added to kAllItemKinds reaches the schema by
  // itself but needs its own line in this text.
  std::string out =
      "You sort short notes a person texts to themselves into one kind of item.\n"
      "Today is ";
  out += formatDate(now, "EEEE, MMMM d, yyyy, h:mm a", calendar, locale);
  out +=
      ".\n"
      "\n"
      "Kinds:\n"
      "- reminder: one thing to do at a specific time, that needs an alert then.\n"
      "- todo: a small action, maybe with a due day, no alert needed.\n"
      "- task: larger work or a step in a project that takes focus or several sittings.\n"
      "- event: a scheduled happening that blocks time on a calendar: meetings, meals with people, "
      "appointments, classes, flights, parties. Doing a chore at a time is a reminder, not an "
      "event.\n"
      "- bookmark: the message is mainly a link to save for later.\n"
      "- note: an idea, fact or piece of information to remember; not an action and not an event.\n"
      "\n"
      "Rules:\n"
      "- Most messages with a time are reminders. A time alone does not make an event. \"call Bren "
      "at 5\" is a reminder; \"coffee with Bren at 5\" is an event.\n"
      "- If a link comes with an action and a time, it is that action, not a bookmark.\n"
      "- Statements of fact (\"X is Y\"), quotes, sayings, thoughts and memories are notes, in any "
      "language.\n"
      "- Only something the person has to do is a todo, task or reminder.\n"
      "\n"
      "Examples:\n"
      "\"pay the electricity bill tomorrow 9am\" → reminder\n"
      "\"call dad at 7\" → reminder\n"
      "\"defrost the chicken in 30 min\" → reminder\n"
      "\"1:1 with Quorla 3pm\" → event\n"
      "\"barber sat 10am\" → event\n"
      "\"drinks with the team thu 6-8pm\" → event\n"
      "\"buy batteries\" → todo\n"
      "\"finish Breaking Bad\" → todo\n"
      "\"send the lease to the landlord by wed\" → todo\n"
      "\"draft the Q4 roadmap doc #work\" → task\n"
      "\"research e-bikes\" → task\n"
      "\"https://example.com/article read later\" → bookmark\n"
      "\"book flights tomorrow https://example.com/flights\" → reminder\n"
      "\"the locker combo is 71-98-03\" → note\n"
      "\"idea: a podcast about old maps\" → note\n"
      "\"quote of the day: the obstacle is the way\" → note\n"
      "\"जीवन एउटा यात्रा हो\" → note\n"
      "\"loved the momos at that place in Marrowgate\" → note";
  if (!corrections.empty()) {
    out += "\n\nThe user corrected these before; follow their preference:";
    // The last eight corrections are used, in list order: with 11, `first` is 3. The comparison
    // keeps the unsigned subtraction from wrapping when there are fewer than eight.
    const std::size_t first = corrections.size() > 8 ? corrections.size() - 8 : 0;
    for (std::size_t i = first; i < corrections.size(); ++i) {
      const Correction& c = corrections[i];
      out += "\n\"";
      out += c.text;
      out += "\" \u2192 ";
      out += rawValue(c.corrected);
      out += " (not ";
      out += rawValue(c.predicted);
      out += ")";
    }
  }
  return out;
}

// Classifies the title and notes as if they were a new capture and keeps just the title and
// detail. The given kind plays no part, and the kind found is dropped.
std::optional<FoundationModelClassifier::Tidied> FoundationModelClassifier::tidy(
    std::string_view title, const std::optional<std::string>& notes, ItemKind, Date now) const {
  if (!isAvailable())
    return std::nullopt;
  std::string text(title);
  if (notes && !text::trimWhitespaceAndNewlines(*notes).empty())
    text += ". " + *notes;
  const CaptureGuess result = classify(text, now, {});
  if (result.source != CaptureGuess::Source::model)
    return std::nullopt;
  // An unchanged title without detail counts as nothing to offer, so a returned Tidied has a new
  // title or adds a detail.
  if (result.title == title && !result.detail)
    return std::nullopt;
  return Tidied{result.title, result.detail};
}

}  // namespace pavisk
