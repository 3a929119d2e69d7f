#pragma once

// How a draft in the quick-add composer would be saved: its kind, cleaned
// title, when it is due and whether the user forced the kind. Worked out from
// the draft alone, by the rules (no model, no store, no engine), on every
// redraw of the composer.

#include <optional>
#include <string>
#include <string_view>

#include "model/item_kind.hpp"
#include "support/calendar.hpp"
#include "support/date.hpp"

namespace pavisk {

struct CapturePreview {
  ItemKind kind = ItemKind::note;   // after the reminder rule: a reminder without a date is a todo
  std::string title;                // may be empty (a bare link)
  std::optional<std::string> when;  // the date as the replies print it
  bool forced = false;              // a prefix letter or kind word chose the kind

  // Absent for a draft that would not be captured: fewer than 3 characters
  // once trimmed, a command, a question or a message to the assistant.
  // `calendar` is the user's: dates are read and printed in it.
  static std::optional<CapturePreview> of(std::string_view text, Date now,
                                          const Calendar& calendar);

  bool operator==(const CapturePreview&) const = default;
};

}  // namespace pavisk
