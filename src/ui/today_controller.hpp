#pragma once

// The Today tab's bridge to its views: the overview worked out by the
// presenters for the popover's filter text, as ready-made texts, counts and
// rows; the stored expansion of the overdue section; the "Up next" card. A
// child of the popover's controller, whose filter and ticks it follows.

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <optional>

#include "ui/popover_source.hpp"
#include "ui/presenters/day_summary.hpp"
#include "ui/presenters/today_overview.hpp"

namespace pavisk::ui {

class PopoverController;

class TodayController : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool emptyState READ emptyState NOTIFY changed)
  // {visible, headline, counts, late, progress, allDone, done, doneActive,
  //  streak, streakTooltip, accessibleName, moves}: `moves` tells whether
  //  the last change of the numbers moves with the card's spring.
  Q_PROPERTY(QVariantMap summary READ summary NOTIFY changed)
  Q_PROPERTY(bool showOverdue READ showOverdue NOTIFY changed)
  // {visible, count, rows, accessibleName}
  Q_PROPERTY(QVariantMap overdue READ overdue NOTIFY changed)
  // {visible, title, sticker, count, rows, emptyText}
  Q_PROPERTY(QVariantMap calendar READ calendar NOTIFY changed)
  // [{tab, title, sticker, count, rows}]
  Q_PROPERTY(QVariantList sections READ sections NOTIFY changed)
  // {kind: "none" | "noMatches" | "nothingElse", text}
  Q_PROPERTY(QVariantMap closing READ closing NOTIFY changed)
  // {present, title, detail, countdown, accessibleName}
  Q_PROPERTY(QVariantMap nextEvent READ nextEvent NOTIFY changed)
  // The named colours of the appearance: {red, green, orange}.
  Q_PROPERTY(QVariantMap tints READ tints NOTIFY changed)

 public:
  TodayController(PopoverSource& source, PopoverController& popover);

  bool emptyState() const { return view_.emptyState; }
  QVariantMap summary() const;
  bool showOverdue() const { return showOverdue_; }
  QVariantMap overdue() const;
  QVariantMap calendar() const;
  QVariantList sections() const;
  QVariantMap closing() const;
  QVariantMap nextEvent() const;
  QVariantMap tints() const;

  // The overdue section's header was clicked: the choice is stored at once.
  Q_INVOKABLE void toggleOverdue();
  // The check of an item row of the overview was clicked.
  Q_INVOKABLE void toggleRow(const QString& rowId);
  // A link row opens its address, a note row the note in the dashboard.
  Q_INVOKABLE void openRow(const QString& rowId);
  Q_INVOKABLE void openNextEvent();
  // The countdown's periodic tick: the texts that follow the clock anew.
  Q_INVOKABLE void tick();

  // The lists, the filter or the ticks changed: the views are told when
  // anything they show changed (the popover changes often, mostly elsewhere).
  void recompute();
  // A row of the overview's sections by its id.
  const Entry* findEntry(const std::string& rowId) const;
  // An item the overview lists (overdue, Calendar or a tab's section) by
  // its row id.
  const PavItem* findItem(const std::string& rowId) const;

 signals:
  void changed();

 private:
  QVariantList rows(const std::vector<Entry>& entries) const;
  QVariantList itemRows(const std::vector<PavItem>& items) const;

  PopoverSource& source_;
  PopoverController& popover_;
  TodayData data_;
  TodayOverviewView view_;
  Date now_;
  bool showOverdue_ = true;
  // The card's numbers as last told, and whether their last change moves.
  std::optional<DaySummary> toldSummary_;
  bool summaryMoves_ = false;
  // Everything the views read, as last told.
  QVariantList shown_;
  bool told_ = false;
};

}  // namespace pavisk::ui
