// The open confirmation of a channel: the answers to "reminder or event?"
// about an unsure capture, and to "Delete …? (yes / no)".

#include "core/commands/command_parser.hpp"
#include "core/engine/engine.hpp"
#include "core/store/app_store.hpp"

namespace pavisk {

namespace {

std::string eventNeedsDay(std::string_view lead, const std::string& title) {
  return "📅 An event needs a day or time. " + std::string(lead) + " with one, like: e " + title +
         " fri 1pm";
}

}  // namespace

std::optional<EngineReply> Engine::answerPending(const EnginePending& question,
                                                 const std::string& text) {
  // A copy: clearing `pending_` must not pull the question from under us.
  const EnginePending open = question;
  const std::optional<Command> command = CommandParser::parse(text);
  const auto* confirm = command ? std::get_if<command::Confirm>(&*command) : nullptr;
  const auto* kind = command ? std::get_if<command::Reclassify>(&*command) : nullptr;

  if (const auto* ask = std::get_if<pending::Ask>(&open)) {
    if (confirm) {
      pending_.reset();
      if (confirm->yes)
        return saveChecked(ask->capture, ask->text, ask->sourceGUID);
      return textReply("OK, not saved.");
    }
    if (!kind)
      return std::nullopt;
    CaptureGuess guess = ask->capture.guess;
    guess.kind = kind->kind;
    const ResolvedCapture again = ResolvedCapture::resolve(guess, clock_.now(), calendar_);
    if (again.kind() == ItemKind::event && !again.date) {
      // The question stays open, so that another kind or yes/no can follow.
      return textReply(eventNeedsDay("Pick another kind, or send it again", ask->capture.title()));
    }
    pending_.reset();
    if (kind->kind != ask->capture.kind())
      store_.addCorrection(Correction{ask->text, ask->capture.kind(), kind->kind}, clock_.now());
    return save(again, ask->text, ask->sourceGUID);
  }

  const auto& remove = std::get<pending::Delete>(open);
  pending_.reset();
  if (!confirm)
    return std::nullopt;
  if (!confirm->yes)
    return textReply("Kept " + remove.title + ".");
  if (remove.occurrenceStart) {
    deleteDashboardItem(remove.ref.id, remove.occurrenceStart);
  } else {
    deleteEntry(remove.ref, true);
    changed();
  }
  return textReply("🗑 Deleted " + remove.title + ". Reply undo to bring it back.");
}

EngineReply Engine::saveChecked(const ResolvedCapture& capture, const std::string& text,
                                const std::optional<std::string>& sourceGUID) {
  if (capture.kind() == ItemKind::event && !capture.date)
    return textReply(eventNeedsDay("Send it again", capture.title()));
  return save(capture, text, sourceGUID);
}

}  // namespace pavisk
