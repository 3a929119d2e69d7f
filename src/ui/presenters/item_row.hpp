#pragma once

// The rules of one reminder, todo, task or event row: the shown completion
// (optimistic while a tick is on its way), the texts, the leading element and
// the menus.

#include <optional>
#include <string>
#include <vector>

#include "model/pav_item.hpp"
#include "support/calendar.hpp"
#include "support/date.hpp"
#include "ui/presenters/kind_style.hpp"

namespace pavisk::ui {

// The completion a row shows. A tick shows at once and stays until the item's
// own completion changes; a tick whose call failed shows the item's real
// state again, so the next click asks for the right thing.
class TickState {
 public:
  // The completion shown for an item whose stored completion is `completed`.
  bool shown(bool completed) const { return pending_.value_or(completed); }
  // A click: returns the completion to ask the model for.
  bool toggle(bool completed) {
    pending_ = !shown(completed);
    return *pending_;
  }
  // The refreshed item arrived with a different completion.
  void completionChanged() { pending_.reset(); }
  // The model reported that the change asked for was not made.
  void callFailed() { pending_.reset(); }
  bool pending() const { return pending_.has_value(); }

 private:
  std::optional<bool> pending_;
};

// The list names a row leaves out of its subtitle: the default list names
// and the user's configured todo and task lists.
struct QuietLists {
  std::string todoList;
  std::string taskList;
};

// "High priority · Work · #a · #b": priority, the list unless quiet (events
// always show their calendar), then the tags.
std::string subtitle(const PavItem& item, const QuietLists& quiet);

struct ItemRowFace {
  bool done = false;
  bool late = false;
  bool showsDetail = false;
  std::string subtitle;
  // Events: the height of the coloured bar (14 per shown line); others 0.
  int eventBarHeight = 0;
  // The check ring's colour and opacity.
  Tint ringTint = Tint::red;
  double ringOpacity = 1.0;
  std::string checkTooltip;        // "Mark as done" / "Mark as not done"
  std::string checkAccessibility;  // "Mark <title> as done"
  bool showsSnooze = false;        // the hover snooze menu (while hovered)
  // The most lines the title and the detail each take: one in a compact row
  // (the Today overview and its overdue section), two otherwise.
  int titleLines = 2;
  int detailLines = 2;
};
ItemRowFace itemRowFace(const PavItem& item, bool done, bool compact, const QuietLists& quiet,
                        Date now, const Calendar& calendar);

// The context menu: entry texts in order, "-" for a divider.
std::vector<std::string> contextMenu(const PavItem& item, bool done, bool modelAvailable);

// The snooze choices: the shown text and the phrase sent to the model.
struct SnoozeChoice {
  std::string title;
  std::string phrase;
};
const std::vector<SnoozeChoice>& snoozeChoices();

}  // namespace pavisk::ui
