/*
 * Asks the language model for a short preview of a note and tidies the answer. summarize() first
 * rules out a missing model and a short note, so that no request is spent on them, then sends
 * instructions() and prompt() with the schema of ModelNoteSummary, and passes the reply to
 * clean(). An absent result means that there is no usable preview.
 */
#include "core/notes/note_summarizer.hpp"

#include "core/capture/model_output.hpp"
#include "support/regex.hpp"
#include "support/text.hpp"

namespace pavisk {

namespace {

const Regex& markdownMarks() {
  // Marks are removed wherever they stand, also inside words: "due_date" becomes "duedate".
  static const Regex re("[*_`#>]+");
  return re;
}

}  // namespace

const RecordSchema& ModelNoteSummary::schema() {
  static const RecordSchema schema{
      "ModelNoteSummary",
      std::nullopt,
      {SchemaProperty::text(
          "summary",
          "One or two short plain sentences, at most 30 words in all, giving the main point of the "
          "note and any key dates, names, amounts or to-dos it mentions. Plain text: no Markdown, "
          "no bullet points, no quotes, no 'This note'.")}};
  return schema;
}

ModelNoteSummary ModelNoteSummary::fromRecord(const Json& record) {
  return ModelNoteSummary{model_output::text(record, "summary")};
}

const std::string& NoteSummarizer::instructions() {
  static const std::string text =
      "You write the preview line for a personal note someone saved. The note may use Markdown.\n"
      "Use only what the note says. Never invent details. Write in the note's language.";
  return text;
}

std::string NoteSummarizer::prompt(const std::optional<std::string>& title,
                                   std::string_view trimmedText) {
  std::string out;
  // The title is cut at 120 characters and the note at 2500, which bounds the size of the request.
  if (title && !title->empty())
    out += "Title: " + text::graphemePrefix(*title, 120) + "\n";
  out += "Note:\n" + text::graphemePrefix(trimmedText, 2500);
  return out;
}

std::optional<std::string> NoteSummarizer::summarize(const std::optional<std::string>& title,
                                                     std::string_view text,
                                                     std::stop_token stop) const {
  if (!model_output::isAvailable(model_.get()))
    return std::nullopt;
  const std::string trimmed = text::trimWhitespaceAndNewlines(text);
  // Counted after trimming, so padding does not help a note over the limit: 179 characters give
  // none, 180 are sent.
  if (text::graphemeCount(trimmed) < minLength)
    return std::nullopt;
  const auto answer = model_output::askFor<ModelNoteSummary>(
      *model_, instructions(), prompt(title, trimmed), GenerationOptions::withTemperature(0.2),
      std::move(stop));
  if (!answer)
    return std::nullopt;
  return model_output::guarded([&] { return clean(answer->summary); });
}

std::optional<std::string> NoteSummarizer::clean(std::string_view summary) {
  std::string s = markdownMarks().replaceAll(summary, "");
  s = text::collapsingWhitespace(s);
  s = text::trimming(s, model_output::isWhitespaceOrQuote);
  // Checked after the quotes are trimmed, so that a label inside them is found too. The 8 is the
  // length of "summary:".
  if (text::lowercased(s).starts_with("summary:"))
    s = text::trimSpacesAndTabs(text::graphemeDropPrefix(s, 8));
  // A text of 221 characters is cut to 219 and then back to its last space, so that no word is
  // split; with the ellipsis it has at most 220.
  if (text::graphemeCount(s) > 220) {
    s = text::graphemePrefix(s, 219);
    if (const auto space = s.rfind(' '); space != std::string::npos)
      s.resize(space);
    s += "\u2026";
  }
  if (text::graphemeCount(s) > 11)
    return s;
  return std::nullopt;
}

}  // namespace pavisk
