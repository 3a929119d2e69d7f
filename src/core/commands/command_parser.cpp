#include "core/commands/command_parser.hpp"

#include <string>
#include <vector>

#include "support/decimal.hpp"
#include "support/regex.hpp"
#include "support/text.hpp"

namespace pavisk::CommandParser {

namespace {

// A list number: a whole decimal number with an optional sign, within the
// signed 64-bit range ("+3", "-2"; not "3.5", "three" or twenty digits).
std::optional<int64_t> number(std::string_view word) {
  return wholeDecimal(word);
}

// The words of the text: split at U+0020 only, runs of spaces counting once.
// Tabs and line breaks stay inside words.
std::vector<std::string_view> words(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] == ' ') {
      ++i;
      continue;
    }
    const std::size_t end = std::min(text.find(' ', i), text.size());
    out.push_back(text.substr(i, end - i));
    i = end;
  }
  return out;
}

std::string joined(const std::vector<std::string_view>& words, std::size_t from) {
  std::string out;
  for (std::size_t i = from; i < words.size(); ++i) {
    if (i > from)
      out += ' ';
    out += words[i];
  }
  return out;
}

// What follows the first `pieces` space-separated pieces of the text, after
// the one space that ends the last of them. Empty pieces (runs of spaces
// before a piece) do not count, so "edit  3  Buy" gives " Buy": further spaces
// the user typed stay at the start of the text.
std::string_view afterPieces(std::string_view text, int pieces) {
  std::size_t i = 0;
  int seen = 0;
  while (i < text.size()) {
    if (text[i] == ' ') {
      ++i;
      continue;
    }
    const std::size_t end = text.find(' ', i);
    if (end == std::string_view::npos)
      return {};
    i = end + 1;
    if (++seen == pieces)
      return text.substr(i);
  }
  return {};
}

bool startsWithHash(std::string_view word) {
  return !word.empty() && word.front() == '#';
}

// "no, it's a task", "no events": the last capture is of another kind.
// Curly apostrophes count as the straight one, as phones type them.
const Regex& correctionPattern() {
  static const Regex pattern(
      "^no[,.!]?\\s+(it['\u2019\u2018]?s\\s+)?(an?\\s+)?"
      "(reminder|todo|task|event|bookmark|note)s?$");
  return pattern;
}

std::optional<Command> correction(const std::string& lower) {
  if (!lower.starts_with("no"))
    return std::nullopt;
  const auto match = correctionPattern().firstMatch(lower);
  if (!match)
    return std::nullopt;
  const auto kind = itemKindFromRawValue(match->group(3));
  if (!kind)
    return std::nullopt;
  return command::Reclassify{*kind};
}

using W = std::vector<std::string_view>;

// The rules for one-word texts that name a command by their word alone.
std::optional<Command> oneWord(std::string_view w) {
  if (w == "today")
    return command::List{list_filter::Today{}};
  if (w == "week")
    return command::List{list_filter::Week{}};
  if (w == "todos" || w == "todo")
    return command::List{list_filter::Todos{}};
  if (w == "tasks")
    return command::List{list_filter::Tasks{}};
  if (w == "overdue")
    return command::List{list_filter::Overdue{}};
  if (w == "cal")
    return command::List{list_filter::Today{}};
  if (w == "links")
    return command::Links{};
  if (w == "done")
    return command::Done{};
  if (w == "yes" || w == "y")
    return command::Confirm{true};
  if (w == "no" || w == "n" || w == "cancel")
    return command::Confirm{false};
  if (w == "undo")
    return command::Undo{};
  if (w == "more")
    return command::More{};
  if (w == "status")
    return command::Status{};
  if (w == "help" || w == "?")
    return command::Help{};
  if (w == "dash")
    return command::Dash{DashView::today, std::nullopt};
  if (w == "digest" || w == "summary")
    return command::DigestNow{};
  return std::nullopt;
}

// The result of a rule: a command, "no command, stop here", or "no rule
// matched, go on".
struct Outcome {
  bool decided = false;
  std::optional<Command> command;
};
Outcome is(Command c) {
  return {true, std::move(c)};
}
const Outcome kNotACommand{true, std::nullopt};
const Outcome kGoOn{false, std::nullopt};

// The rules whose command word comes with arguments, in their order.
Outcome withArguments(const W& w, std::string_view trimmed) {
  const std::string_view first = w[0];
  const std::size_t n = w.size();
  const std::string_view second = w[1];

  if (first == "cal" && n == 2)
    return is(command::List{list_filter::Day{std::string(second)}});
  if (first == "links" && n == 2 && startsWithHash(second))
    return is(command::Links{std::string(second.substr(1))});
  if (first == "find")
    return is(command::Find{std::string(afterPieces(trimmed, 1))});
  if (first == "done" && n == 2) {
    if (const auto k = number(second))
      return is(command::Done{*k});
    return kNotACommand;
  }
  if (first == "snooze") {
    const auto k = number(second);
    if (!k)
      return is(command::Snooze{std::nullopt, joined(w, 1)});
    if (n == 2)
      return kNotACommand;
    return is(command::Snooze{*k, joined(w, 2)});
  }
  if (first == "move" && n >= 3) {
    if (const auto k = number(second))
      return is(command::Move{*k, joined(w, 2)});
    return kNotACommand;
  }
  if (first == "edit" && n >= 3) {
    if (const auto k = number(second))
      return is(command::Edit{*k, std::string(afterPieces(trimmed, 2))});
    return kNotACommand;
  }
  if ((first == "del" || first == "delete") && n == 2) {
    if (const auto k = number(second))
      return is(command::Delete{*k});
    return kNotACommand;
  }
  if (first == "replies" && n == 2) {
    if (second == "on")
      return is(command::Replies{true});
    if (second == "off")
      return is(command::Replies{false});
    return kGoOn;
  }
  if (first == "dash" && n == 2) {
    if (startsWithHash(second))
      return is(command::Dash{DashView::reminders, std::string(second.substr(1))});
    if (const auto view = dashViewFromRawValue(second))
      return is(command::Dash{*view, std::nullopt});
    return kNotACommand;
  }
  if ((first == "alerts" || first == "alert") && n == 2) {
    if (second == "on")
      return is(command::Alerts{AlertMode::unalarmed});
    if (second == "all")
      return is(command::Alerts{AlertMode::all});
    if (second == "off")
      return is(command::Alerts{AlertMode::off});
    return kNotACommand;
  }
  if (first == "digest" && n == 2) {
    if (second == "off")
      return is(command::Digest{std::nullopt});
    return is(command::Digest{std::string(second)});
  }
  if (first == "quiet" && n == 2) {
    if (second == "off")
      return is(command::Quiet{std::nullopt});
    return is(command::Quiet{std::string(second)});
  }
  return kGoOn;
}

}  // namespace

std::optional<Command> parse(std::string_view text) {
  // The trimmed text keeps the user's case for the typed texts of find and
  // edit; every other argument is read from its lower-cased words. Trimming
  // also replaces invalid UTF-8, so every text in a command is valid.
  const std::string trimmed = text::trimWhitespaceAndNewlines(text);
  if (trimmed.empty())
    return std::nullopt;
  const std::string lower = text::lowercased(trimmed);
  const W w = words(lower);
  if (w.empty())
    return std::nullopt;

  if (w.size() == 1) {
    if (auto c = oneWord(w[0]))
      return c;
    if (const auto kind = itemKindFromPrefix(w[0]))
      return command::Reclassify{*kind};
  } else {
    Outcome outcome = withArguments(w, trimmed);
    if (outcome.decided)
      return std::move(outcome.command);
  }

  if (auto c = correction(lower))
    return c;

  if (w.size() == 1 && startsWithHash(w[0]) && text::graphemeCount(w[0]) >= 2)
    return command::List{list_filter::Tag{std::string(w[0].substr(1))}};
  return std::nullopt;
}

namespace {

// The help texts' pieces: the questions, and the shortcuts and settings;
// the first line and the assistant's lines differ.
// clang-format off
constexpr std::string_view kHelpAsking =
    "@quenbo do I have meetings today?\n"
    "@quenbo what's overdue? \u00B7 summarize my week\n"
    "@quenbo mark the internet bill done\n"
    "@quenbo move dentist to fri 4pm\n"
    "Questions with a ? work without @quenbo too.\n"
    "\n";
constexpr std::string_view kHelpShortcuts =
    "\n"
    "\u26A1\uFE0F Shortcuts\n"
    "today \u00B7 week \u00B7 todos \u00B7 tasks \u00B7 links \u00B7 done 2 \u00B7 snooze 2 1h \u00B7 undo\n"
    "e \u00B7 r \u00B7 t \u00B7 no, it's a todo: fix the kind of the last item\n"
    "\n"
    "\u2699\uFE0F Settings\n"
    "replies on \u00B7 replies off \u00B7 alerts on \u00B7 alerts all \u00B7 alerts off\n"
    "digest 8am \u00B7 quiet 23-7 \u00B7 dash \u00B7 status";
const std::string kHelpWithModel =
    std::string("Text anything to save it; Quenbo AI picks the kind. To force one, start with r, t, k, e or b.\n"
                "\n"
                "\U0001F4AC Ask anything\n") +
    std::string(kHelpAsking) +
    "\U0001F916 Chat about anything else\n"
    "@quenai explain compound interest simply\n" +
    std::string(kHelpShortcuts);
const std::string kHelpWithoutModel =
    std::string("Text anything to save it. No language model is installed here, so Quenbo understands by "
                "rules and prefixes: start with r, t, k, e or b to force the kind.\n"
                "\n"
                "\U0001F4AC Ask about your entries\n") +
    std::string(kHelpAsking) +
    "\U0001F916 Chatting with @quenai needs a language model, and none is installed here.\n" +
    std::string(kHelpShortcuts);
// clang-format on

}  // namespace

extern const std::string_view helpText = kHelpWithModel;
extern const std::string_view helpTextWithoutModel = kHelpWithoutModel;


}  // namespace pavisk::CommandParser
