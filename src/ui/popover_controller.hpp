#pragma once

// The bridge between the popover's QML views and its presenters: it keeps the
// selected tab, the filter and the optimistic ticks, and hands the views
// ready-made texts, colours and flags. Everything here runs on the GUI thread.

#include <QObject>
#include <QStringList>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "ui/composer_controller.hpp"
#include "ui/popover_source.hpp"
#include "ui/row_list_model.hpp"
#include "ui/presenters/entry_list.hpp"
#include "ui/presenters/item_row.hpp"
#include "ui/presenters/row_actions.hpp"
#include "ui/settings_controller.hpp"

namespace pavisk::ui {

class PopoverController : public QObject {
  Q_OBJECT
  // What the list shows (the tab, its chips, rows and bodies) changes with
  // `listChanged`; the rest with `changed`, which a change of tab alone does
  // not send: the header, the filter and the Today overview stay as they are.
  Q_PROPERTY(QString tab READ tab WRITE setTab NOTIFY listChanged)
  Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY changed)
  Q_PROPERTY(bool filtering READ filtering NOTIFY changed)
  Q_PROPERTY(bool dark READ dark WRITE setDark NOTIFY appearanceChanged)
  Q_PROPERTY(QVariantList chips READ chips NOTIFY listChanged)
  Q_PROPERTY(QString listBody READ listBody NOTIFY listChanged)
  Q_PROPERTY(QVariantList rows READ rows NOTIFY listChanged)
  // The same rows as a list model, which the list view draws from: updated
  // in place at every change, so that rows in view are made once.
  Q_PROPERTY(QObject* rowModel READ rowModel CONSTANT)
  // The completed rows as a list model, the same way.
  Q_PROPERTY(QObject* doneModel READ doneModel CONSTANT)
  Q_PROPERTY(int doneCount READ doneCount NOTIFY listChanged)
  Q_PROPERTY(QVariantList done READ done NOTIFY listChanged)
  Q_PROPERTY(QString noMatchesText READ noMatchesText NOTIFY listChanged)
  Q_PROPERTY(QVariantMap empty READ empty NOTIFY listChanged)
  Q_PROPERTY(QString greeting READ greeting NOTIFY changed)
  Q_PROPERTY(QString dateLine READ dateLine NOTIFY changed)
  // Changes with the appearance only: every colour of the face and its rows
  // is bound to it.
  Q_PROPERTY(QVariantMap palette READ palette NOTIFY appearanceChanged)
  Q_PROPERTY(bool hasAnyEntries READ hasAnyEntries NOTIFY changed)
  // The measured heights of the header, the list content and the composer,
  // and the room on the screen; `height` follows them.
  Q_PROPERTY(double headHeight MEMBER headHeight_ WRITE setHeadHeight NOTIFY heightChanged)
  Q_PROPERTY(double listHeight MEMBER listHeight_ WRITE setListHeight NOTIFY heightChanged)
  Q_PROPERTY(double footHeight MEMBER footHeight_ WRITE setFootHeight NOTIFY heightChanged)
  Q_PROPERTY(double screenSpace MEMBER screenSpace_ WRITE setScreenSpace NOTIFY heightChanged)
  Q_PROPERTY(double height READ height NOTIFY heightChanged)
  // Settings and onboarding.
  Q_PROPERTY(QObject* settings READ settings CONSTANT)
  // Composer, row menus and stored choices.
  Q_PROPERTY(QObject* composer READ composer CONSTANT)
  Q_PROPERTY(bool showCompleted READ showCompleted WRITE setShowCompleted NOTIFY changed)
  // Every row binds to it: it has its own signal, so that a change of tab or
  // filter does not reach the rows through it.
  Q_PROPERTY(QVariantList tidyingRows READ tidyingRows NOTIFY tidyingChanged)

 public:
  explicit PopoverController(PopoverSource& source, QObject* parent = nullptr);

  QString tab() const;
  void setTab(const QString& raw);
  QString query() const { return query_; }
  void setQuery(const QString& query);
  bool filtering() const { return filtering_; }
  bool dark() const { return dark_; }
  void setDark(bool dark);
  QVariantList chips() const;
  QString listBody() const;
  QVariantList rows() const;
  QObject* rowModel() const { return rowModel_; }
  QObject* doneModel() const { return doneModel_; }
  int doneCount() const { return static_cast<int>(view_.done.size()); }
  QVariantList done() const;
  QString noMatchesText() const;
  QVariantMap empty() const;
  QString greeting() const;
  QString dateLine() const;
  QVariantMap palette() const;
  bool hasAnyEntries() const { return source_.hasAnyEntries(); }
  void setHeadHeight(double h) { setHeight(headHeight_, h); }
  void setListHeight(double h) { setHeight(listHeight_, h); }
  void setFootHeight(double h) { setHeight(footHeight_, h); }
  void setScreenSpace(double h) { setHeight(screenSpace_, h); }
  double height() const;

  // Ctrl+1 … Ctrl+7; other positions change nothing.
  Q_INVOKABLE void selectTabAt(int index);
  Q_INVOKABLE void toggleFilter();
  Q_INVOKABLE void closeFilter();
  // The check of a row was clicked.
  Q_INVOKABLE void toggleRow(const QString& rowId);

  // The lists changed: ticks whose item changed completion are settled.
  void reload();
  // The model reported that the completion change of this item failed.
  void completionFailed(const std::string& itemId);

  // Today overview.
  Q_PROPERTY(QObject* today READ today CONSTANT)
  QObject* today() const;
  // The compact row of an item of the Today tab, showing its tick.
  QVariantMap compactItemRow(const PavItem& item) const;
  // The row of a saved link (with its preview card where `preview` allows)
  // and of a note, as every list shows them.
  QVariantMap linkRow(const Bookmark& bookmark, bool preview) const;
  QVariantMap noteRow(const InboxNote& note) const;
  // The Today overview's lists without the rows being deleted.
  TodayData withoutDeleted(TodayData data) const { return deletions_.without(std::move(data)); }
  // A link row opens its address, a note row the note in the dashboard.
  Q_INVOKABLE void openRow(const QString& rowId);
  // Flips the shown completion of an item the Today tab lists.
  void toggleItem(const PavItem& item);
  // Settings and onboarding: the settings face, the setup checklist and the
  // walkthrough, made on first use and following this face's appearance.
  SettingsController* settingsController();
  QObject* settings() { return settingsController(); }
  // Composer, row menus and stored choices.
  ComposerController* composer() const { return composer_; }
  bool showCompleted() const { return showCompleted_; }
  void setShowCompleted(bool shown);
  QVariantList tidyingRows() const;
  // The context menu of a row (an item of the list, or a link or note of the
  // list or the Today overview): {title, symbol, action, divider, destructive}.
  Q_INVOKABLE QVariantList rowMenu(const QString& rowId) const;
  // The hover snooze menu's entries, the same shape.
  Q_INVOKABLE QVariantList snoozeMenu() const;
  // An entry of a row's menu was chosen (`action` as rowMenu gives it).
  Q_INVOKABLE void rowAction(const QString& rowId, const QString& action);

 signals:
  void changed();
  void listChanged();
  void heightChanged();
  void appearanceChanged();
  void tidyingChanged();

 private:
  void setHeight(double& field, double value);
  // What a recomputation follows: the tab alone, the filter, or the lists.
  enum class Change { tab, filter, lists };
  // Recomputes the list and, where the lists changed (the counts follow
  // neither the tab nor the filter), the tabs' counts; then tells the views.
  void recompute(Change what = Change::lists);
  // Brings the row models up to the rows (called before the views are told).
  void updateRowModels();
  const PavItem* findItem(const QString& rowId) const;
  // A link or note row of the list or of the Today overview.
  std::optional<Entry> findSaved(const QString& rowId) const;
  void savedRowAction(const Entry& entry, const std::string& rowId, RowAction action);
  // The row goes at once; `start` asks the model, whose answer keeps it gone
  // or brings it back.
  void removeRow(const std::string& rowId,
                 const std::function<void(PopoverSource::OutcomeHandler)>& start);
  QVariantMap itemRow(const PavItem& item, const std::string& id, bool compact = false) const;
  // The map of a row of the list: an item, a link or a note.
  QVariantMap shownRow(const Entry& entry) const;

  PopoverSource& source_;
  EntryTab tab_ = EntryTab::today;
  QString query_;
  bool filtering_ = false;
  bool dark_ = false;
  std::map<std::string, TickState> ticks_;      // by item id
  std::map<std::string, bool> seenCompletion_;  // item id → completion at the last reload
  double headHeight_ = 0, listHeight_ = 0, footHeight_ = 0;
  double screenSpace_ = 776;  // no screen known: only the upper limit applies
  // While a change of the list is being applied, the heights the views
  // measure may pass through values on the way (the list's new body shown,
  // its new rows not yet): they are kept, and told once the change is done.
  bool heightsHeld_ = false;
  bool heightsChangedMeanwhile_ = false;
  EntryListView view_;
  QStringList rowIds_;  // the ids of view_.rows, in order
  // The lists of the other tabs shown since the lists, the filter, the ticks
  // or the deletions last changed: turning back to such a tab takes its list
  // from here instead of working it out again. Any such change empties it.
  struct KeptList {
    EntryListView view;
    QStringList rowIds;
  };
  std::map<EntryTab, KeptList> keptLists_;
  RowListModel* rowModel_ = nullptr;  // owned as a child
  RowListModel* doneModel_ = nullptr;  // owned as a child
  std::map<EntryTab, int> counts_;
  QObject* today_ = nullptr;  // Today overview: its controller, owned as a child
  // Settings and onboarding.
  SettingsController* settings_ = nullptr;

  // Composer, row menus and stored choices.
  void restoreChoices();
  void settleDeletions();
  ComposerController* composer_ = nullptr;
  RowDeletions deletions_;
  std::set<std::string> tidying_;  // row ids
  EntryTab storedTab_ = EntryTab::today;
  bool showCompleted_ = true;
};

}  // namespace pavisk::ui
