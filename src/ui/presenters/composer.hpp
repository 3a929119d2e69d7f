#pragma once

// The rules of the quick-add composer: when a draft can be sent, the preview
// line, tag insertion, the reply line and what happens to the draft after a
// save.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/engine/capture_preview.hpp"

namespace pavisk::ui {

// Not while a save runs, and not for a draft of white space only.
bool canSend(std::string_view draft, bool sending);

// "Looks like an event · Fri 7:00 PM", or "Event · …" when a prefix chose the kind.
std::string previewLine(const CapturePreview& preview);

// The draft with a tag appended, separated by one space.
std::string withInserted(std::string_view draft, std::string_view text);

// The reply as the line shows it: without the one-letter correction hint.
std::string replyLineText(std::string_view reply);
// Seconds the reply line stays: longer when it offers an undo.
inline double replySeconds(bool offersUndo) {
  return offersUndo ? 12 : 8;
}

// After a save returns: the draft is emptied only when the save went through
// and the draft is still what was sent. A failed save keeps the text for
// another try; a draft changed meanwhile (an example card, a tag) is kept.
bool clearsDraft(bool saved, std::string_view submitted, std::string_view current);

// The reply line under the list: the model's last reply without its
// correction hint, and when it goes. The wait belongs to the reply text: the
// same text arriving again keeps its deadline, a new text starts its own wait
// (8 s, or 12 s when it offers an undo, decided when it first shows).
// Times are seconds on a steady clock.
class ReplyLine {
 public:
  // The model's reply and whether it offers an undo; none clears the line.
  void show(const std::optional<std::string>& reply, bool offersUndo, double now);
  void clear();
  // Clears the line once its wait is over; true when that happened now.
  bool expire(double now);
  const std::optional<std::string>& text() const { return shown_; }
  bool offersUndo() const { return shown_ && offersUndo_; }
  std::optional<double> deadline() const { return deadline_; }

 private:
  std::optional<std::string> raw_;
  std::optional<std::string> shown_;
  bool offersUndo_ = false;
  std::optional<double> deadline_;
};

// What opening the dashboard reported, as far as the reply line shows it: a
// warning (the server is not running) shows, the note that it opened does not.
std::optional<std::string> dashboardWarning(std::string_view line);

}  // namespace pavisk::ui
