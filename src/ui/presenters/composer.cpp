/*
 * Holds the text rules for a message being written and the timed line that shows its reply.
 * `ReplyLine` reads no clock: the caller passes `now` to `show` and has to keep calling `expire`
 * for the line to time out.
 */
#include "ui/presenters/composer.hpp"

#include "support/regex.hpp"
#include "support/text.hpp"

namespace pavisk::ui {

bool canSend(std::string_view draft, bool sending) {
  return !sending && !text::trimWhitespaceAndNewlines(draft).empty();
}

std::string previewLine(const CapturePreview& preview) {
  std::string word(rawValue(preview.kind));
  std::string head;
  if (preview.forced) {
    head = word;
    // This shift works only for a first letter from a to z, so the kind's raw value must start
    // with one.
    head[0] = static_cast<char>(head[0] - 'a' + 'A');
  } else {
    head = std::string("Looks like ") + (preview.kind == ItemKind::event ? "an " : "a ") + word;
  }
  return preview.when ? head + " \u00b7 " + *preview.when : head;
}

std::string withInserted(std::string_view draft, std::string_view text) {
  std::string result(draft);
  if (!result.empty() && result.back() != ' ')
    result += ' ';
  result += text;
  return result;
}

std::string replyLineText(std::string_view reply) {
  static const Regex hint(R"( Reply [a-z] if it's an? \w+\.)");
  return hint.replaceAll(reply, "");
}

bool clearsDraft(bool saved, std::string_view submitted, std::string_view current) {
  // A draft changed while the save was running no longer matches and is kept.
  return saved && submitted == current;
}

void ReplyLine::show(const std::optional<std::string>& reply, bool offersUndo, double now) {
  if (!reply) {
    clear();
    return;
  }
  offersUndo_ = offersUndo;
  // The same reply shown again keeps its first deadline, so repeated refreshes can't hold the line
  // open.
  if (raw_ == reply)
    return;
  raw_ = reply;
  shown_ = replyLineText(*reply);
  deadline_ = now + replySeconds(offersUndo);
}

void ReplyLine::clear() {
  raw_.reset();
  shown_.reset();
  deadline_.reset();
  offersUndo_ = false;
}

bool ReplyLine::expire(double now) {
  if (!deadline_ || now < *deadline_)
    return false;
  clear();
  return true;
}

std::optional<std::string> dashboardWarning(std::string_view line) {
  static constexpr std::string_view warning = "\u26a0";
  if (line.substr(0, warning.size()) != warning)
    return std::nullopt;
  return std::string(line);
}

}  // namespace pavisk::ui
