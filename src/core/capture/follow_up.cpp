/*
 * Folds a new message into an existing entry, either through the language model or by plain
 * appending. For the model path, a prompt is built from the entry and the message, the model's
 * record is read back as a title and details, and the result then has to pass tests against the
 * words and numbers it came from. An answer that fails on its details is dropped whole, while a
 * title that fails falls back to the old one. Appending needs no model and works on the text
 * alone. The functions share no changing state.
 */
#include "core/capture/follow_up.hpp"

#include <algorithm>

#include "core/capture/model_output.hpp"
#include "support/regex.hpp"
#include "support/text.hpp"

namespace pavisk {

namespace {

// The lines of a text, split at every line-break character, without empty
// lines.
std::vector<std::string> lines(std::string_view input) {
  return text::runs(input, [](UChar32 c) { return !text::isLineBreak(c); });
}

// Matched against a lower-cased line: "- None", "(n/a)", "Nothing.",
// "No details yet.".
const Regex& placeholderLine() {
  // Anchored at both ends, so a line goes only when the placeholder is all it holds: "- none"
  // matches, "none of the guests eat fish" does not. "No details yet." is here because the prompt
  // itself writes that line and the model may repeat it.
  static const Regex re(R"(^[\s\-•*]*\(?(none|n/a|nothing|no details( yet)?)\)?\.?\s*$)");
  return re;
}

}  // namespace

// The property names must stay the same as the keys fromRecord reads.
const RecordSchema& ModelMerge::schema() {
  static const RecordSchema schema{
      "ModelMerge",
      std::nullopt,
      {
          SchemaProperty::text("title",
                               "The entry's title: unchanged unless the new message clearly "
                               "changes what the entry is about. 2 to 4 words."),
          SchemaProperty::text(
              "detail",
              "The entry's details after adding the new message: one short line per fact, each "
              "starting with '- ', old facts first, the new ones after. Every fact, amount, name "
              "and number kept. Never invent anything."),
      }};
  return schema;
}

// The labels in the examples ("Title:", "Details:", "New message:") are the ones prompt writes, so
// change them in both places.
const std::string& ModelMerge::instructions() {
  static const std::string text =
      "You keep one entry in a person's notes up to date. You get its title, its details and a new "
      "message to add.\n"
      "Write the entry's updated title and details.\n"
      "- Keep the title unless the new message clearly changes what the entry is about.\n"
      "- Keep every fact from the old details and from the new message: amounts, names, numbers, "
      "dates. Never invent anything.\n"
      "- One short line per fact, each starting with \"- \", old facts first and the new ones "
      "after. Keep the person's own words and language.\n"
      "\n"
      "Examples:\n"
      "Title: Bike repair\n"
      "Details: - Chain tightening\n"
      "- Chain cleaning\n"
      "New message: Paid Rs 50 for labor charge.\n"
      "→ title \"Bike repair\", detail \"- Chain tightening\n"
      "- Chain cleaning\n"
      "- Paid Rs 50 for labor charge\"\n"
      "\n"
      "Title: Dinner plan\n"
      "Details: - Friday, 7pm\n"
      "New message: it's actually Bren's birthday party\n"
      "→ title \"Bren's birthday dinner\", detail \"- Friday, 7pm\n"
      "- It's Bren's birthday party\"";
  return text;
}

ModelMerge ModelMerge::fromRecord(const Json& record) {
  return ModelMerge{model_output::text(record, "title"), model_output::text(record, "detail")};
}

std::string FoundationModelFollowUp::prompt(std::string_view text,
                                            const FollowUpCandidate& candidate) {
  std::string out = "Title: " + candidate.title + "\n";
  if (candidate.detail)
    out += "Details: " + *candidate.detail + "\n";
  else
    out += "No details yet.\n";
  out += "New message: ";
  out += text;
  return out;
}

// Absent when the model is unavailable, gives no answer, or gives one that accept refuses. The
// date is not used. Availability is checked before the model is dereferenced.
std::optional<MergedEntry> FoundationModelFollowUp::merge(std::string_view text,
                                                          const FollowUpCandidate& candidate, Date,
                                                          std::stop_token stop) const {
  if (!model_output::isAvailable(model_.get()))
    return std::nullopt;
  const auto answer =
      model_output::askFor<ModelMerge>(*model_, ModelMerge::instructions(), prompt(text, candidate),
                                       GenerationOptions::greedy(), std::move(stop));
  if (!answer)
    return std::nullopt;
  return model_output::guarded(
      [&] { return FollowUpMerge::accept(answer->title, answer->detail, candidate, text); });
}

std::vector<std::string> FollowUpMerge::tokens(std::string_view text) {
  return model_output::tokens(text);
}

std::set<std::string> FollowUpMerge::numbers(std::string_view text) {
  std::set<std::string> out;
  for (auto& token : tokens(text)) {
    if (model_output::isAllNumbers(token))
      out.insert(std::move(token));
  }
  return out;
}

// The first four characters stand for a word, so that "tightening" and "tightened" both count as
// "tigh". Shorter words give no stem, and numbers are left to their own test.
std::set<std::string> FollowUpMerge::stems(std::string_view text) {
  std::set<std::string> out;
  for (const auto& token : tokens(text)) {
    if (text::graphemeCount(token) >= 4 && !model_output::isAllNumbers(token))
      out.insert(text::graphemePrefix(token, 4));
  }
  return out;
}

std::optional<MergedEntry> FollowUpMerge::accept(std::string_view title, std::string_view detail,
                                                 const FollowUpCandidate& candidate,
                                                 std::string_view text) {
  const std::string old = candidate.detail.value_or("");

  std::vector<std::string> kept;
  for (auto& line : lines(detail)) {
    if (!placeholderLine().search(text::lowercased(line)))
      kept.push_back(std::move(line));
  }
  const std::string newDetail = text::trimWhitespaceAndNewlines(text::joined(kept, "\n"));
  if (newDetail.empty())
    return std::nullopt;

  // Room for bullets and light rewording, but not for a long invention: with 40 characters of old
  // details and a message of 30, an answer of over 230 is refused.
  if (text::graphemeCount(newDetail) > text::graphemeCount(old) + text::graphemeCount(text) + 160)
    return std::nullopt;

  // No number of the sources may be lost; numbers the answer adds do not
  // matter here.
  const std::set<std::string> sourceNumbers =
      numbers(old + " " + candidate.title + " " + std::string(text));
  const std::set<std::string> answerNumbers = numbers(newDetail + " " + std::string(title));
  // std::includes needs both ranges sorted, which std::set guarantees. A number counts as kept
  // whether it stands in the answer's title or its details.
  if (!std::includes(answerNumbers.begin(), answerNumbers.end(), sourceNumbers.begin(),
                     sourceNumbers.end()))
    return std::nullopt;

  const std::set<std::string> newStems = stems(newDetail);
  const auto keptStems = [&](std::string_view source, double share) {
    const std::set<std::string> s = stems(source);
    // A source without stems has nothing to lose. Without this exit the share would be 0/0, which
    // is not a number and fails every comparison, so the answer would be refused.
    if (s.empty())
      return true;
    const auto found = std::count_if(s.begin(), s.end(),
                                     [&](const std::string& stem) { return newStems.count(stem); });
    return static_cast<double>(found) / static_cast<double>(s.size()) >= share;
  };
  // Old details are held to a stricter share than the message. With four stems in each, three kept
  // is 0.75: enough for the message, too few for the old details. Of five old stems, four are
  // enough.
  if (!keptStems(text, 0.7) || !keptStems(old, 0.8))
    return std::nullopt;

  // The title: the model's, when it is short and about the same entry.
  static const auto titleEdges = text::anyOf(" \"'\u201C\u201D\u2018\u2019.,;:-\u2013\n");
  // A title is one line: line breaks and tabs inside it become spaces.
  const std::string t = text::trimming(text::collapsingWhitespace(title), titleEdges);
  // The old title stands unless the model's passes every test below; a poor title does not cost
  // the entry its new details.
  std::string newTitle = candidate.title;
  if (!t.empty() && text::graphemeCount(t) <= 60) {
    if (model_output::spaceSeparatedCount(t) <= 8) {
      const std::set<std::string> titleStems = stems(t);
      const std::set<std::string> sourceStems =
          stems(candidate.title + " " + old + " " + std::string(text));
      // One stem shared with the old title, old details or message is enough: "Bren's birthday
      // dinner" passes on "birt" from "birthday party". A title without stems, such as "Gym", has
      // nothing to compare and is let through; any_of alone would be false for it.
      const bool related = titleStems.empty() || std::any_of(titleStems.begin(), titleStems.end(),
                                                             [&](const std::string& stem) {
                                                               return sourceStems.count(stem) > 0;
                                                             });
      if (related)
        newTitle = text::uppercasingFirst(t);
    }
  }
  return MergedEntry{newTitle, newDetail};
}

std::string FollowUpMerge::appended(std::string_view text,
                                    const std::optional<std::string>& detail) {
  const std::string old = text::trimWhitespaceAndNewlines(detail.value_or(""));
  const std::string message = text::trimWhitespaceAndNewlines(text);
  // A first message is stored as it is, without a bullet.
  if (old.empty())
    return message;
  // The message gets a dash only if every old line already has a marker: "- Friday, 7pm" plus
  // "bring cake" gives a second line "- bring cake". One plain line among the old ones, and the
  // message is added plain too.
  bool bulleted = true;
  for (const auto& line : lines(old)) {
    const std::string trimmed = text::trimSpacesAndTabs(line);
    if (!trimmed.starts_with("- ") && !trimmed.starts_with("\u2022 ") && !trimmed.starts_with("* "))
      bulleted = false;
  }
  return old + "\n" + (bulleted ? "- " : "") + message;
}

}  // namespace pavisk
