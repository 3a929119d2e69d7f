#pragma once

// Turns the text of one message into a CaptureGuess: the kind of entry to
// save, its title and description, and how sure the classification is.
//
// RuleClassifier answers with the rule parser alone. FoundationModelClassifier
// starts from the rule parser's guess and, when the language model is
// available, asks it two questions at once on two sessions: which kind the
// message is (with the user's recent kind corrections in the instructions),
// and what a clean title and description would be. It weighs the model's kind
// against the rules' guess under fixed sanity rules, sets the confidence from
// how far the two agree, and lets the model's title and description in only
// after they are cleaned and found in the message's own words.
//
// Both are stateless: one instance serves any number of threads at once.
// Nothing is locked; every request has a session of its own.

#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/capture/vocabulary.hpp"
#include "model/correction.hpp"
#include "support/calendar.hpp"
#include "support/date.hpp"
#include "support/date_format.hpp"
#include "support/json.hpp"
#include "support/record_schema.hpp"
#include "ports/language_model.hpp"

namespace pavisk {

class CaptureClassifier {
 public:
  virtual ~CaptureClassifier() = default;
  // The guess for a message at `now`, given the user's most recent kind
  // corrections (at most eight are used, oldest first). Never fails; a stop
  // request ends any model request early, and the rules' guess stands.
  virtual CaptureGuess classify(std::string_view text, Date now,
                                const std::vector<Correction>& corrections,
                                std::stop_token stop = {}) const = 0;
};

// The rule parser's guess; the corrections are not consulted.
class RuleClassifier final : public CaptureClassifier {
 public:
  explicit RuleClassifier(Calendar calendar) : calendar_(std::move(calendar)) {}
  CaptureGuess classify(std::string_view text, Date now, const std::vector<Correction>& corrections,
                        std::stop_token stop = {}) const override;

 private:
  Calendar calendar_;
};

// The record of the kind request: one of the six kinds.
struct ModelKind {
  ItemKind kind = ItemKind::note;

  static const RecordSchema& schema();
  // Absent when the record holds no kind.
  static std::optional<ModelKind> fromRecord(const Json& record);
};

// The record of the text request: a short title and a description.
struct ModelText {
  std::string title;
  std::string detail;

  static const RecordSchema& schema();
  // The text request's instructions.
  static const std::string& instructions();
  static ModelText fromRecord(const Json& record);
};

class FoundationModelClassifier final : public CaptureClassifier {
 public:
  // `calendar` and `locale` are the user's: dates in the message are read in
  // the calendar, and the instructions tell the model today's date in both.
  FoundationModelClassifier(std::shared_ptr<LanguageModel> model, Calendar calendar,
                            std::string locale = userLocale());

  CaptureGuess classify(std::string_view text, Date now, const std::vector<Correction>& corrections,
                        std::stop_token stop = {}) const override;

  bool isAvailable() const;
  // "available", or "unavailable (" + the model's reason + ")".
  std::string availability() const;
  // A start-up hint to the model (instructions "Prewarm."); nothing when it
  // is unavailable.
  void prewarm() const;

  struct Tidied {
    std::string title;
    std::optional<std::string> detail;
    bool operator==(const Tidied&) const = default;
  };
  // A cleaner title and description for an item, as the model would have
  // given them at capture; absent when the model is off, the rules decided,
  // or nothing would change. The kind is not consulted.
  std::optional<Tidied> tidy(std::string_view title, const std::optional<std::string>& notes,
                             ItemKind kind, Date now) const;

  // The unordered pairs of kinds that are close enough for a confidence of
  // 0.85 when model and rules differ: {todo, task}, {reminder, event},
  // {reminder, todo}.
  static const std::vector<std::pair<ItemKind, ItemKind>>& closePairs();
  static bool isClosePair(ItemKind a, ItemKind b);

  // The kind request's instructions: today's date, the kinds, the rules, the
  // examples and the last eight corrections.
  static std::string instructions(Date now, const std::vector<Correction>& corrections,
                                  const Calendar& calendar, std::string_view locale);
  // The model's kind weighed against the rules' guess.
  static CaptureGuess combine(ItemKind model, const CaptureGuess& rules, std::string_view text,
                              Date now, const Calendar& calendar);

  // Cleans the model's title and description and takes them into the guess
  // only when they pass their tests against the message; may instead build a
  // description from the message itself. Changes only title and detail.
  static void applyText(std::string_view title, std::string_view detail, CaptureGuess& guess,
                        std::string_view text, Date now, const Calendar& calendar);
  // A model field without the date phrase, #tags, runs of white space and
  // edge punctuation and quotes.
  static std::string strip(std::string_view s, const CaptureGuess& guess);
  // The lower-cased words of more than two letters or digits.
  static std::set<std::string> words(std::string_view s);

 private:
  std::shared_ptr<LanguageModel> model_;
  Calendar calendar_;
  std::string locale_;
};

}  // namespace pavisk
