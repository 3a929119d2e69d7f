#pragma once

// The rules of the quick-add composer: when a draft can be sent, the preview
// line, tag insertion, the reply line and what happens to the draft after a
// save.

#include <optional>
#include <string>
#include <string_view>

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

}  // namespace pavisk::ui
