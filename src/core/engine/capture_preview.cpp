/*
 * Runs a draft through the command grammar, then the rule parser and the resolver, and packs the
 * outcome for display.
 */
#include "core/engine/capture_preview.hpp"

#include "core/ask/question_grammar.hpp"
#include "core/capture/rule_parser.hpp"
#include "core/capture/vocabulary.hpp"
#include "core/commands/command_parser.hpp"
#include "core/engine/reply_formatter.hpp"
#include "support/text.hpp"

namespace pavisk {

std::optional<CapturePreview> CapturePreview::of(std::string_view text, Date now,
                                                 const Calendar& calendar) {
  const std::string t = text::trimWhitespaceAndNewlines(text);
  // Counts graphemes, not bytes: "né" is three bytes in UTF-8 but two graphemes, so it gets no
  // preview.
  if (text::graphemeCount(t) < 3)
    return std::nullopt;
  if (CommandParser::parse(t) || CommandParser::question(t) || CommandParser::chatMessage(t))
    return std::nullopt;
  const CaptureGuess guess = RuleParser::parse(t, now, calendar);
  const ResolvedCapture resolved = ResolvedCapture::resolve(guess, now, calendar);
  CapturePreview preview;
  preview.kind = resolved.kind();
  preview.title = resolved.title();
  if (resolved.date)
    preview.when = ReplyFormatter::when(*resolved.date, now, calendar);
  preview.forced = guess.source == CaptureGuess::Source::prefix;
  return preview;
}

}  // namespace pavisk
