#pragma once

// The image interpreter the application gives its engines: it asks the
// language model what a picture the user texted to themself is for, and
// trusts the model only as far as the picture's recognised text bears it out.
//
// The rule interpreter always runs first; its answer stands whenever the
// model is unavailable, fails, or says something the text (and the caption)
// does not support. The model is asked once for the kind of picture, then, in
// a fresh session told to copy and never invent, for a small record of that
// kind (a receipt's fields, one line to capture, a to-do list, a note title).
// Every value it returns is tested against the text before use: shared
// words, digits on one printed line, capitalised names, dates still ahead,
// and to-do lines that are not the screen furniture of a to-do app.
//
// Stateless apart from its collaborators: one instance serves any number of
// threads at once; every request has a session of its own, one after another.

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/capture/image_interpreting.hpp"
#include "core/capture/model_output.hpp"
#include "core/capture/rule_image_interpreter.hpp"
#include "support/calendar.hpp"
#include "support/clock.hpp"
#include "support/date.hpp"
#include "support/date_format.hpp"
#include "support/json.hpp"
#include "support/record_schema.hpp"
#include "ports/language_model.hpp"

namespace pavisk {

// The kind request's record: what to do with the picture.
struct ModelImageKind {
  enum class Kind { receipt, event, reminder, todos, link, note, nothing };

  Kind kind = Kind::nothing;

  static const RecordSchema& schema();
  // The kind request's instructions.
  static const std::string& instructions();
  // "receipt", "event", … as the model writes them.
  static std::string_view rawValue(Kind kind);
  static std::optional<Kind> kindFromRawValue(std::string_view raw);
  // Absent when the record holds no known kind.
  static std::optional<ModelImageKind> fromRecord(const Json& record);
};

// A receipt's fields as printed, and what the money was spent on (one of
// `categories()`).
struct ModelReceipt {
  std::string merchant;
  std::string total;
  std::string date;
  std::string category;

  static const RecordSchema& schema();
  // "groceries", "dining", … "other", in the schema's order.
  static const std::vector<std::string>& categories();
  static ModelReceipt fromRecord(const Json& record);
};

// One line the user would text themself to save the picture.
struct ModelImageCapture {
  std::string message;

  static const RecordSchema& schema();
  static ModelImageCapture fromRecord(const Json& record);
};

// The items of a list in the picture, in order (at most 15).
struct ModelTodoList {
  std::vector<std::string> items;

  static const RecordSchema& schema();
  static ModelTodoList fromRecord(const Json& record);
};

// A short name for the text in the picture.
struct ModelImageTitle {
  std::string title;

  static const RecordSchema& schema();
  static ModelImageTitle fromRecord(const Json& record);
};

class FoundationImageInterpreter final : public ImageInterpreting {
 public:
  // `calendar` and `locale` are the user's: the prompt's date is written in
  // them and dates in the model's lines are read in the calendar. `clock`
  // gives the current time for the to-do checks (read afresh there, not the
  // instant passed to `interpret`); it must outlive the interpreter.
  FoundationImageInterpreter(std::shared_ptr<LanguageModel> model, Calendar calendar,
                             std::string locale = userLocale(),
                             const Clock& clock = SystemClock::shared());

  ImageIntent interpret(const SeenImage& image, const std::optional<std::string>& caption,
                        Date now) override;

  // The answer for the kind the model chose, given the rules' answer and the
  // prompt already built; the rules' answer whenever the model's record is
  // missing or rejected.
  ImageIntent decide(ModelImageKind::Kind kind, const SeenImage& image,
                     const std::optional<std::string>& caption, const std::string& prompt,
                     const ImageIntent& rules, Date now) const;

  // The receipt after one ModelReceipt request: the base's total and date
  // kept, the model's merchant, total and date taken only when the text
  // bears them out, the category always the model's. Absent when no total
  // results (also when the request fails and the base has none).
  std::optional<Receipt> completeReceipt(const std::string& prompt, Receipt base,
                                         std::string_view text) const;

  // One request for a record of type Record (ModelReceipt, ModelImageCapture,
  // ModelTodoList, ModelImageTitle) in a new session with the copy
  // instructions and greedy sampling; absent on any failure.
  template <typename Record>
  std::optional<Record> ask(const std::string& prompt) const {
    if (!model_)
      return std::nullopt;
    return model_output::askFor<Record>(*model_, copyInstructions(), prompt,
                                        GenerationOptions::greedy());
  }

  // The instructions of every request but the kind request.
  static const std::string& copyInstructions();

  // Today's date, the caption, the labels, the barcode links and the text
  // (cut to its first 1200 and last 500 characters when over 1800), one part
  // per line.
  static std::string prompt(const SeenImage& image, const std::optional<std::string>& caption,
                            Date now, const Calendar& calendar, std::string_view locale);

  // The words that name parts of to-do and calendar apps ("today", "inbox",
  // "overdue", …): 21 of them.
  static const std::set<std::string>& interfaceWords();

  // The lower-cased pieces between characters that are not letters, marks
  // or numbers: those of more than 2 characters, and numbers of 1 or 2.
  static std::set<std::string> words(std::string_view s);
  // Whether at least `ratio` of the candidate's words are words of the
  // source; never for a candidate without words.
  static bool grounded(std::string_view candidate, std::string_view source, double ratio);
  // Whether the value's number characters (at least 2) stand as one run in
  // the number characters of a single line of the text.
  static bool numberAppears(std::string_view value, std::string_view text);
  // Whether every number of the message occurs in the source's digits and
  // every capitalised word of 2 or more characters is a word of the source.
  static bool namesAppear(std::string_view message, std::string_view source);
  // Whether the message names a date phrase that resolves to after `now`.
  static bool isAhead(std::string_view message, Date now, const Calendar& calendar);
  // Whether a list item reads as something to do: not cut off ("…"), not a
  // counter ("3/5"), and with a word of 3 or more letters, besides its date
  // phrase, that is not an interface word.
  static bool plausibleTodo(std::string_view item, Date now, const Calendar& calendar);

 private:
  ImageIntent captureLine(ModelImageKind::Kind kind, const std::string& prompt,
                          const std::string& text, const std::string& source,
                          const ImageIntent& rules, Date now) const;
  ImageIntent todoLines(const std::string& prompt, const std::string& source,
                        const ImageIntent& rules) const;
  ImageIntent noteTitle(const std::string& prompt, const std::string& text,
                        const std::string& source, const std::optional<std::string>& caption) const;

  std::shared_ptr<LanguageModel> model_;
  Calendar calendar_;
  std::string locale_;
  const Clock* clock_;
  RuleImageInterpreter rules_;
};

}  // namespace pavisk
