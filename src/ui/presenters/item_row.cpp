/*
 * Turns one item into the plain values a row draws and the entries of its menus. itemRowFace()
 * takes its second line from subtitle() and its ring colour from tint(), while contextMenu() reads
 * the item on its own. Completion comes in as `done`, so a row and its menu agree only when the
 * caller gives both the same value.
 */
#include "ui/presenters/item_row.hpp"

namespace pavisk::ui {

std::string subtitle(const PavItem& item, const QuietLists& quiet) {
  std::vector<std::string> parts;
  if (item.priority == Priority::high)
    parts.push_back("High priority");
  const std::string& list = item.listName;
  // Names are compared exactly, so a list called "tasks" is not quiet unless the user configured
  // that spelling.
  const bool isQuiet = list == "Todos" || list == "Tasks" || list == "Reminders" ||
                       list == quiet.todoList || list == quiet.taskList;
  if (item.isEvent() || !isQuiet)
    parts.push_back(list);
  for (const std::string& tag : item.noteTags())
    parts.push_back("#" + tag);
  std::string text;
  for (const std::string& part : parts) {
    // An empty list name is dropped here, which keeps a separator from appearing with no text
    // beside it.
    if (part.empty())
      continue;
    if (!text.empty())
      text += " \u00b7 ";
    text += part;
  }
  return text;
}

ItemRowFace itemRowFace(const PavItem& item, bool done, bool compact, const QuietLists& quiet,
                        Date now, const Calendar& calendar) {
  ItemRowFace face;
  face.done = done;
  face.late = !done && !item.isEvent() && item.isOverdue(now, calendar);
  face.showsDetail = item.detail().has_value() && !done;
  face.subtitle = subtitle(item, quiet);
  face.titleLines = compact ? 1 : 2;
  face.detailLines = compact ? 1 : 2;
  if (item.isEvent()) {
    // One line for the title plus one each for detail and subtitle: with a subtitle but no detail
    // this is 14 * 2 = 28.
    face.eventBarHeight = 14 * (1 + (face.showsDetail ? 1 : 0) + (face.subtitle.empty() ? 0 : 1));
    // Events leave before the ring, check and snooze fields are set, so those keep their defaults.
    return face;
  }
  if (face.late) {
    face.ringTint = Tint::red;
    face.ringOpacity = 0.8;
  } else {
    face.ringTint = tint(item.kind);
    face.ringOpacity = done ? 1.0 : 0.7;
  }
  face.checkTooltip = done ? "Mark as not done" : "Mark as done";
  face.checkAccessibility = "Mark " + item.title + (done ? " as not done" : " as done");
  face.showsSnooze = !done;
  return face;
}

std::vector<std::string> contextMenu(const PavItem& item, bool done, bool modelAvailable) {
  std::vector<std::string> menu;
  if (!item.isEvent())
    menu.push_back(done ? "Mark as not done" : "Mark as done");
  if (modelAvailable)
    menu.push_back("Tidy with Quenbo AI");
  if (!item.isEvent() && !done) {
    menu.push_back("-");
    for (const char* entry : {"Snooze 1 hour", "Tomorrow", "Next week"})
      menu.push_back(entry);
  }
  menu.push_back("-");
  menu.push_back("Open in dashboard");
  menu.push_back(item.isEvent() ? "Open in Calendar" : "Open Reminders");
  menu.push_back("Copy title");
  menu.push_back("-");
  menu.push_back("Delete");
  return menu;
}

const std::vector<SnoozeChoice>& snoozeChoices() {
  static const std::vector<SnoozeChoice> choices = {
      {"1 hour", "1h"}, {"Tomorrow", "tomorrow"}, {"Next week", "next week"}};
  return choices;
}

}  // namespace pavisk::ui
