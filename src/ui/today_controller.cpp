/*
 * Turns the Today overview into maps and lists for QML and passes clicks back to the popover
 * controller or the source. recompute() is the centre: it refreshes data_, now_ and view_, builds
 * the shown values through the getters, and emits changed() when they differ from those last told.
 * Row clicks are resolved by id, and item checks look the item up in view_, whose lists the next
 * recompute replaces.
 */
#include "ui/today_controller.hpp"

#include <variant>

#include "ui/popover_controller.hpp"
#include "ui/presenters/day_summary.hpp"
#include "ui/presenters/kind_style.hpp"
#include "ui/presenters/link_note_rows.hpp"
#include "ui/presenters/next_event.hpp"
#include "ui/presenters/stickers.hpp"
#include "ui/qt_text.hpp"

namespace pavisk::ui {

namespace {

QString countText(long long count) {
  return q(sectionCount(count).value_or(""));
}

}  // namespace

TodayController::TodayController(PopoverSource& source, PopoverController& popover)
    : QObject(&popover), source_(source), popover_(popover), showOverdue_(source.showOverdue()) {
  connect(&popover_, &PopoverController::changed, this, &TodayController::recompute);
  // The first run happens before a view can connect; told_ is still false, so it fills shown_
  // without comparing.
  recompute();
}

void TodayController::recompute() {
  // Rows being deleted have left the overview too.
  data_ = popover_.withoutDeleted(source_.todayData());
  // One reading of the clock serves both the overview and the countdown, so the two agree.
  now_ = source_.now();
  view_ = todayOverview(data_, popover_.query().toStdString(), now_, source_.calendar());
  // Whether the card's new numbers move with its spring is worked out
  // against the numbers it last showed.
  if (view_.summary && toldSummary_ && *view_.summary != *toldSummary_)
    summaryMoves_ = summaryChangeMoves(*toldSummary_, *view_.summary);
  // The getters read the members set above, so the list has to be built after view_ and
  // summaryMoves_. Comparing finished values means that a tick which alters no text tells nobody.
  QVariantList shown{emptyState(), summary(), showOverdue_, overdue(), calendar(),
                     sections(),   closing(), nextEvent(),  tints()};
  if (told_ && shown == shown_)
    return;
  shown_ = std::move(shown);
  told_ = true;
  // Without a summary the last told numbers stay, so a card that comes back is compared with what
  // it showed before it went.
  if (view_.summary)
    toldSummary_ = view_.summary;
  emit changed();
}

void TodayController::tick() {
  recompute();
}

QVariantMap TodayController::summary() const {
  if (!view_.summary)
    return QVariantMap{{"visible", false}};
  const DaySummary& s = *view_.summary;
  const SummaryDetail detail = summaryDetail(s);
  const std::string headline = summaryHeadline(s);
  const auto tooltip = streakTooltip(s);
  // The spoken text is one line: headline and counts, then the late part and the streak where they
  // exist.
  std::string spoken = headline + ", " + detail.counts;
  if (detail.late)
    spoken += ", " + *detail.late;
  if (tooltip)
    spoken += ", " + *tooltip;
  return QVariantMap{
      {"visible", true},
      {"headline", q(headline)},
      {"counts", q(detail.counts)},
      {"late", q(detail.late.value_or(""))},
      {"progress", s.progress()},
      {"allDone", s.allDone()},
      {"done", QString::number(s.done)},
      {"doneActive", s.done >= 1},
      {"streak", tooltip ? QString::number(s.streak) : QString()},
      {"streakTooltip", q(tooltip.value_or(""))},
      {"accessibleName", q(spoken)},
      {"moves", summaryMoves_},
  };
}

QVariantList TodayController::itemRows(const std::vector<PavItem>& items) const {
  QVariantList list;
  for (const PavItem& item : items)
    list.append(popover_.compactItemRow(item));
  return list;
}

QVariantList TodayController::rows(const std::vector<Entry>& entries) const {
  QVariantList list;
  for (const Entry& entry : entries) {
    // std::get throws for an entry that is neither item, bookmark nor note, so a new kind of entry
    // needs its own branch here.
    if (const auto* item = std::get_if<PavItem>(&entry.value))
      list.append(popover_.compactItemRow(*item));
    else if (const auto* bookmark = std::get_if<Bookmark>(&entry.value))
      list.append(popover_.linkRow(*bookmark, false));  // no preview card here
    else
      list.append(popover_.noteRow(std::get<InboxNote>(entry.value)));
  }
  return list;
}

QVariantMap TodayController::overdue() const {
  const long long count = static_cast<long long>(view_.overdue.size());
  return QVariantMap{
      {"visible", count > 0},
      {"count", countText(count)},
      {"rows", itemRows(view_.overdue)},
      {"accessibleName", q("Overdue, " + std::to_string(count) +
                           (showOverdue_ ? ", expanded" : ", collapsed"))},
  };
}

QVariantMap TodayController::calendar() const {
  return QVariantMap{
      {"visible", view_.showsCalendar},
      {"title", q(sectionTitle(EntryTab::events))},
      {"sticker", q(rawValue(sectionSticker(EntryTab::events)))},
      {"count", countText(static_cast<long long>(view_.calendarRows.size()))},
      {"rows", itemRows(view_.calendarRows)},
      {"emptyText", q(view_.calendarEmptyText)},
  };
}

QVariantList TodayController::sections() const {
  QVariantList list;
  for (const TodaySection& section : view_.sections) {
    list.append(QVariantMap{
        {"tab", q(rawValue(section.tab))},
        {"title", q(sectionTitle(section.tab))},
        {"sticker", q(rawValue(sectionSticker(section.tab)))},
        {"count", countText(section.count)},
        {"rows", rows(section.rows)},
    });
  }
  return list;
}

QVariantMap TodayController::closing() const {
  switch (view_.closing) {
    case TodayOverviewView::Closing::none:
      return QVariantMap{{"kind", "none"}, {"text", QString()}};
    case TodayOverviewView::Closing::noMatches:
      return QVariantMap{{"kind", "noMatches"}, {"text", q(view_.closingText)}};
    case TodayOverviewView::Closing::nothingElse:
      return QVariantMap{{"kind", "nothingElse"}, {"text", q(view_.closingText)}};
  }
  return {};
}

QVariantMap TodayController::nextEvent() const {
  if (!data_.nextEvent)
    return QVariantMap{{"present", false}};
  const PavItem& event = *data_.nextEvent;
  const auto detail = nextEventDetail(event);
  // Counts from now_, the moment of the last recompute, so the text moves on when tick() or a
  // popover change recomputes.
  const std::string pill = countdown(event, now_);
  return QVariantMap{
      {"present", true},
      {"title", q(event.title)},
      {"detail", q(detail.value_or(""))},
      {"countdown", q(pill)},
      {"accessibleName", q("Up next: " + event.title + (pill.empty() ? "" : ", " + pill))},
  };
}

QVariantMap TodayController::tints() const {
  const bool dark = popover_.dark();
  return QVariantMap{{"red", q(colorHex(Tint::red, dark))},
                     {"green", q(colorHex(Tint::green, dark))},
                     {"orange", q(colorHex(Tint::orange, dark))}};
}

void TodayController::toggleOverdue() {
  // Flips the stored choice, not the member, and stores it before the views hear of it.
  showOverdue_ = !source_.showOverdue();
  source_.setShowOverdue(showOverdue_);
  emit changed();
}

// The pointer leads into view_ and holds until the next recompute; an unknown id gives null.
const Entry* TodayController::findEntry(const std::string& id) const {
  for (const TodaySection& section : view_.sections) {
    for (const Entry& entry : section.rows) {
      if (rowId(entry) == id)
        return &entry;
    }
  }
  return nullptr;
}

const PavItem* TodayController::findItem(const std::string& id) const {
  // Overdue and Calendar rows are searched before the sections, so their entry wins if an item is
  // listed twice.
  for (const auto* list : {&view_.overdue, &view_.calendarRows}) {
    for (const PavItem& item : *list) {
      if (rowId(Entry{item}) == id)
        return &item;
    }
  }
  // A link or note with this id gives null as well, so toggleRow leaves such rows alone.
  if (const Entry* entry = findEntry(id))
    return std::get_if<PavItem>(&entry->value);
  return nullptr;
}

void TodayController::toggleRow(const QString& shownId) {
  if (const PavItem* item = findItem(shownId.toStdString())) {
    // Toggling can make the popover emit changed(), and recompute then replaces the lists that
    // item points into. The copy keeps the argument valid for the whole call.
    const PavItem copy = *item;
    popover_.toggleItem(copy);
  }
}

void TodayController::openRow(const QString& shownId) {
  popover_.openRow(shownId);
}

void TodayController::openNextEvent() {
  if (data_.nextEvent)
    source_.openEvent(*data_.nextEvent);
}

}  // namespace pavisk::ui
