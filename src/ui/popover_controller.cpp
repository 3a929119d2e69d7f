/*
 * Turns the lists of a PopoverSource into the rows, chips and texts the views show, and carries
 * clicks on rows back to that source. Changes of tab, filter, ticks and deletions end in
 * recompute(), which refills view_ and rowIds_ together, announces the list and then updates the
 * two row models. A click is shown first and sent second: a tick or deletion is recorded, the list
 * recomputed, and the source's answer then confirms or reverts it. Rows are found by their shown
 * id, which is rowId() for the main rows and "done-" plus the item id for completed ones.
 */
#include "ui/popover_controller.hpp"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>
#include <utility>
#include <variant>

#include "ui/presenters/entry_tabs.hpp"
#include "ui/presenters/header.hpp"
#include "ui/presenters/kind_style.hpp"
#include "ui/presenters/link_note_rows.hpp"
#include "ui/today_controller.hpp"
#include "ui/presenters/popover_preferences.hpp"
#include "ui/qt_text.hpp"

namespace pavisk::ui {

namespace {

// The switch has no default case, so a compiler that checks enum switches can point out an
// enumerator added without a name. The last return covers a value outside the enumerators.
QString bodyName(EntryListView::Body body) {
  switch (body) {
    case EntryListView::Body::overview:
      return "overview";
    case EntryListView::Body::rows:
      return "rows";
    case EntryListView::Body::allDone:
      return "allDone";
    case EntryListView::Body::noMatches:
      return "noMatches";
    case EntryListView::Body::emptyState:
      return "emptyState";
  }
  return "rows";
}

}  // namespace

// Holds the source by reference, so the source must outlive the controller. The models, today_ and
// composer_ get this object as parent. restoreChoices() has to come last, because it connects
// signals to composer_.
PopoverController::PopoverController(PopoverSource& source, QObject* parent)
    : QObject(parent),
      source_(source),
      rowModel_(new RowListModel(this)),
      doneModel_(new RowListModel(this)) {
  // This first run has no ticks to settle; it records the completion of the listed items, against
  // which the next reload compares.
  reload();
  today_ = new TodayController(source_, *this);
  // The callback reads dark_ each time it is called, so the composer gets the current appearance
  // rather than the one at construction.
  composer_ = new ComposerController(
      source_, [this] { return dark_; }, this);
  restoreChoices();
}

QString PopoverController::tab() const {
  return q(rawValue(tab_));
}

// Moves the shown list into keptLists_ instead of copying it, then lets recompute() fill view_
// again. Going from tab A to B and back to A works A's list out once: the second switch takes it
// from keptLists_ and keeps B's in turn.
void PopoverController::setTab(const QString& raw) {
  const EntryTab tab = storedTab(raw.toStdString());
  if (tab == tab_)
    return;
  // From here until recompute() refills them, view_ and rowIds_ are moved-from, so nothing may
  // read them in between. The key is the old tab, so this must also come before tab_ changes.
  keptLists_.insert_or_assign(tab_, KeptList{std::move(view_), std::move(rowIds_)});
  tab_ = tab;
  recompute(Change::tab);
}

void PopoverController::setQuery(const QString& query) {
  if (query == query_)
    return;
  query_ = query;
  recompute(Change::filter);
}

// Row maps hold finished colour strings, so the models have to be given their rows again. Kept
// lists stay valid, since they hold entries and ids but no colours.
void PopoverController::setDark(bool dark) {
  if (dark == dark_)
    return;
  dark_ = dark;
  updateRowModels();
  emit appearanceChanged();
  emit listChanged();
  emit changed();
}

// Shared by the four height setters. The exact comparison stops a view that writes back the same
// measurement from causing another round of signals.
void PopoverController::setHeight(double& field, double value) {
  if (field == value)
    return;
  field = value;
  // While recompute() applies a list the new value is stored, but only a flag is raised: three
  // measurements during one change lead to a single heightChanged.
  if (heightsHeld_) {
    heightsChangedMeanwhile_ = true;
    return;
  }
  emit heightChanged();
}

double PopoverController::height() const {
  return popoverHeight(headHeight_, listHeight_, footHeight_, screenSpace_);
}

void PopoverController::selectTabAt(int index) {
  if (const auto tab = tabAt(index))
    setTab(q(rawValue(*tab)));
}

// Opening the filter leaves the list as it is, so `changed` is enough; closing it may bring rows
// back and goes through recompute().
void PopoverController::toggleFilter() {
  if (filtering_) {
    closeFilter();
    return;
  }
  filtering_ = true;
  emit changed();
}

void PopoverController::closeFilter() {
  filtering_ = false;
  query_.clear();
  recompute(Change::filter);
}

// Compares the completion the source reports now with that of the previous reload to decide which
// ticks are settled, then settles deletions and rebuilds the list. An item may be listed by
// several tabs; it gets one entry in the map, and the value read last stands.
void PopoverController::reload() {
  // A tick is settled once its item arrives with another completion than
  // the one it had when the tick was made.
  std::map<std::string, bool> completion;
  for (EntryTab tab : kAllEntryTabs) {
    for (const Entry& entry : source_.entries(tab)) {
      if (const auto* item = std::get_if<PavItem>(&entry.value))
        completion[item->id] = item->completed;
    }
    for (const PavItem& item : source_.completedEntries(tab))
      completion[item.id] = item.completed;
  }
  for (auto it = ticks_.begin(); it != ticks_.end();) {
    const auto now = completion.find(it->first);
    const auto before = seenCompletion_.find(it->first);
    // Both snapshots must know the item. With false before and true now the tick is told of the
    // change; an item missing from either one does not count as moved, and its tick stays as long
    // as it is pending.
    const bool moved =
        now != completion.end() && before != seenCompletion_.end() && now->second != before->second;
    if (moved)
      it->second.completionChanged();
    // The loop header has no increment because erase() already returns the next iterator.
    it = it->second.pending() ? std::next(it) : ticks_.erase(it);
  }
  // Replaced only after the loop, which still needs the old values.
  seenCompletion_ = std::move(completion);
  // Has to run before recompute(), which leaves out rows according to deletions_.
  settleDeletions();
  recompute();
}

// Without its tick, itemRow() falls back to the item's own completion, so the row returns to what
// the source says. An item with no tick is ignored, which makes a second report of the same
// failure harmless.
void PopoverController::completionFailed(const std::string& itemId) {
  const auto it = ticks_.find(itemId);
  if (it == ticks_.end())
    return;
  it->second.callFailed();
  ticks_.erase(it);
  recompute();
}

// Flips the shown completion at once and then asks the source. Events have no completion to flip,
// and links and notes are not found by findItem().
void PopoverController::toggleRow(const QString& rowId) {
  const PavItem* found = findItem(rowId);
  if (!found || found->isEvent())
    return;
  // A copy, because recompute() replaces the view_ that `found` may point into, and the item is
  // still needed afterwards.
  const PavItem item = *found;
  // The tick must exist before setCompleted() is called, so that a refusal finds it in
  // completionFailed() and can take it back.
  const bool wanted = ticks_[item.id].toggle(item.completed);
  recompute();
  if (!source_.setCompleted(item, wanted))
    completionFailed(item.id);
}

void PopoverController::recompute(Change what) {
  // A kept list was worked out with the old query, ticks and deletions, so it may be reused only
  // when nothing but the tab changed.
  if (what != Change::tab)
    keptLists_.clear();
  // The kept list is moved out and its entry erased: the current tab's list lives in view_, and
  // keptLists_ holds other tabs.
  if (const auto kept = keptLists_.find(tab_); kept != keptLists_.end()) {
    view_ = std::move(kept->second.view);
    rowIds_ = std::move(kept->second.rowIds);
    keptLists_.erase(kept);
  } else {
    std::vector<PavItem> done = source_.completedEntries(tab_);
    // Completed rows are deleted under their prefixed id, so the test needs the prefix too:
    // deleting the completed item 42 hides "done-42".
    std::erase_if(done,
                  [this](const PavItem& item) { return deletions_.hides("done-" + item.id); });
    view_ = entryList(tab_, query_.toStdString(), deletions_.without(source_.entries(tab_)),
                      std::move(done));
    rowIds_.clear();
    rowIds_.reserve(static_cast<qsizetype>(view_.rows.size()));
    for (const Entry& entry : view_.rows)
      rowIds_.append(q(rowId(entry)));
  }
  // Counts come from the entries before the query is applied but without the rows being deleted,
  // so a deleted row leaves its chip's number at once, while typing in the filter does not change
  // it.
  if (what == Change::lists)
    counts_ = tabCounts([this](EntryTab tab) { return deletions_.without(source_.entries(tab)); });
  // The list's body first, then its rows: the list then places its rows
  // once, under the body it shows with them.
  heightsHeld_ = true;
  emit listChanged();
  updateRowModels();
  heightsHeld_ = false;
  // The flag is reset before the signal goes out, so a height changed in answer to the signal is
  // told on its own.
  if (std::exchange(heightsChangedMeanwhile_, false))
    emit heightChanged();
  if (what != Change::tab)
    emit changed();
}

void PopoverController::updateRowModels() {
  // The models make a row's map when the list first shows the row.
  rowModel_->setRows(rowIds_, [this](qsizetype at) { return QVariant(shownRow(view_.rows[at])); });
  // The completed rows are listed collapsed too: the section fades them out
  // as it closes and makes them only while it shows them.
  QStringList doneIds;
  for (const PavItem& item : view_.done)
    doneIds.append(q("done-" + item.id));
  doneModel_->setRows(doneIds, [this](qsizetype at) {
    const PavItem& item = view_.done[at];
    return QVariant(itemRow(item, "done-" + item.id));
  });
}

// The final std::get throws std::bad_variant_access for any other type, so a new kind of entry
// needs its own branch before it.
QVariantMap PopoverController::shownRow(const Entry& entry) const {
  if (const auto* item = std::get_if<PavItem>(&entry.value))
    return itemRow(*item, rowId(entry));
  if (const auto* bookmark = std::get_if<Bookmark>(&entry.value))
    return linkRow(*bookmark, true);
  return noteRow(std::get<InboxNote>(entry.value));
}

// Looks through the main rows, the completed rows and then the Today overview. The pointer may
// lead into view_, so it must not be used after the next recompute(); callers that go on to change
// the list copy the item first.
const PavItem* PopoverController::findItem(const QString& shownId) const {
  const std::string id = shownId.toStdString();
  for (const Entry& entry : view_.rows) {
    if (rowId(entry) == id)
      return std::get_if<PavItem>(&entry.value);
  }
  for (const PavItem& item : view_.done) {
    if ("done-" + item.id == id)
      return &item;
  }
  // The Today overview's rows: overdue, Calendar and the tabs' sections.
  if (const auto* today = qobject_cast<const TodayController*>(today_))
    return today->findItem(id);
  return nullptr;
}

// A tab missing from counts_ is shown as having 0 entries. Where the face gives no count, the view
// gets an empty string instead of a number.
QVariantList PopoverController::chips() const {
  QVariantList chips;
  for (EntryTab tab : kAllEntryTabs) {
    const auto count = counts_.find(tab);
    const ChipFace face = chipFace(tab, tab == tab_, count == counts_.end() ? 0 : count->second);
    chips.append(QVariantMap{
        {"tab", q(rawValue(tab))},
        {"title", q(tabTitle(tab))},
        {"symbol", q(tabSymbol(tab))},
        {"tint", q(colorHex(tabTint(tab), dark_))},
        {"selected", tab == tab_},
        {"showsTitle", face.showsTitle},
        {"count", face.count ? QString::number(*face.count) : QString()},
        {"opacity", face.opacity},
        {"accessibleName", q(face.accessibilityLabel)},
    });
  }
  return chips;
}

QString PopoverController::listBody() const {
  return bodyName(view_.body);
}

// `id` is the id of the row and may carry the "done-" prefix, while ticks_ is keyed by the plain
// item id; an item's rows in different lists thus share one tick.
QVariantMap PopoverController::itemRow(const PavItem& item, const std::string& id,
                                       bool compact) const {
  const auto tick = ticks_.find(item.id);
  const bool done = tick == ticks_.end() ? item.completed : tick->second.shown(item.completed);
  // The face is built from the ticked state, so ring, tooltip and accessible name agree with the
  // check the user sees before the source has answered.
  const ItemRowFace face =
      itemRowFace(item, done, compact, source_.quietLists(), source_.now(), source_.calendar());
  const auto detail = item.detail();
  return QVariantMap{
      {"id", q(id)},
      {"kind", "item"},
      {"isEvent", item.isEvent()},
      {"title", q(item.title)},
      {"detail", face.showsDetail && detail ? q(*detail) : QString()},
      {"subtitle", q(face.subtitle)},
      {"done", face.done},
      {"barHeight", face.eventBarHeight},
      {"ringColor", q(colorHex(face.ringTint, dark_))},
      {"ringOpacity", face.ringOpacity},
      {"kindColor", q(colorHex(tint(item.kind), dark_))},
      {"checkTooltip", q(face.checkTooltip)},
      {"checkAccessibleName", q(face.checkAccessibility)},
      {"titleLines", face.titleLines},
      {"detailLines", face.detailLines},
  };
}

QVariantList PopoverController::rows() const {
  QVariantList rows;
  for (const Entry& entry : view_.rows)
    rows.append(shownRow(entry));
  return rows;
}

QVariantMap PopoverController::linkRow(const Bookmark& bookmark, bool preview) const {
  const LinkRowFace face = linkRowFace(bookmark, preview);
  return QVariantMap{
      {"id", q(rowId(Entry{bookmark}))},
      {"kind", "link"},
      {"title", q(face.title)},
      {"subtitle", q(face.siteLine)},
      {"favicon", q(face.favicon.value_or(""))},
      {"tooltip", q(face.tooltip)},
      {"card", face.card},
      {"cardText", q(face.cardText)},
      {"thumbnail", q(face.thumbnail.value_or(""))},
      {"accessibleName", q(face.accessibilityLabel)},
  };
}

// A missing title and an empty one both arrive as an empty string; hasTitle tells them apart.
QVariantMap PopoverController::noteRow(const InboxNote& note) const {
  const NoteRowFace face = noteRowFace(note);
  return QVariantMap{
      {"id", q(rowId(Entry{note}))},
      {"kind", "note"},
      {"hasTitle", face.title.has_value()},
      {"title", q(face.title.value_or(""))},
      {"preview", q(face.preview)},
      {"tooltip", q(kNoteRowTooltip)},
      {"kindColor", q(colorHex(tint(ItemKind::note), dark_))},
      {"accessibleName", q(face.accessibilityLabel)},
  };
}

QVariantList PopoverController::done() const {
  QVariantList rows;
  for (const PavItem& item : view_.done)
    rows.append(itemRow(item, "done-" + item.id));
  return rows;
}

QString PopoverController::noMatchesText() const {
  return q(view_.noMatchesText);
}

QVariantMap PopoverController::empty() const {
  const EmptyContent& content = emptyContent(tab_);
  QVariantList examples;
  for (const Example& example : content.examples) {
    examples.append(QVariantMap{{"text", q(example.text)},
                                {"symbol", q(symbol(example.kind))},
                                {"tint", q(colorHex(tint(example.kind), dark_))}});
  }
  return QVariantMap{{"headline", q(content.headline)},
                     {"detail", q(content.detail)},
                     {"sticker", q(rawValue(emptySticker(tab_)))},
                     {"examples", examples},
                     {"backToToday", showsBackToToday(tab_, source_.hasAnyEntries())}};
}

QString PopoverController::greeting() const {
  // The ui:: prefix is needed because inside the class the plain name means this method, which
  // takes no arguments.
  return q(ui::greeting(source_.now(), source_.calendar()));
}

QString PopoverController::dateLine() const {
  return q(headerDate(source_.now(), source_.calendar()));
}

QVariantMap PopoverController::palette() const {
  return facePaletteMap(dark_);
}

// Today overview.

QObject* PopoverController::today() const {
  return today_;
}

QVariantMap PopoverController::compactItemRow(const PavItem& item) const {
  return itemRow(item, rowId(Entry{item}), true);
}

// Takes the same steps as toggleRow(), for a caller that has the item itself and needs no lookup
// by row id.
void PopoverController::toggleItem(const PavItem& item) {
  if (item.isEvent())
    return;
  const bool wanted = ticks_[item.id].toggle(item.completed);
  recompute();
  if (!source_.setCompleted(item, wanted))
    completionFailed(item.id);
}

// Settings and onboarding.
SettingsController* PopoverController::settingsController() {
  if (!settings_) {
    settings_ = new SettingsController(source_, nullptr, this);
    // Given directly once, since appearance changes sent before this object existed did not reach
    // it; the connection below covers later ones.
    settings_->setDark(dark_);
    connect(this, &PopoverController::appearanceChanged, settings_,
            [this] { settings_->setDark(dark_); });
    // Turning to the settings face closes the filter and clears its text.
    connect(settings_, &SettingsController::changed, this,
            [this, showing = settings_->showing()]() mutable {
              // `changed` may come while the face stays as it was, so the lambda remembers the
              // last state: false to true closes the filter, true to true does nothing, true to
              // false is only noted.
              const bool now = settings_->showing();
              if (now == showing)
                return;
              showing = now;
              if (now && (filtering_ || !query_.isEmpty()))
                closeFilter();
            });
  }
  return settings_;
}

// Composer, row menus and stored choices.

void PopoverController::restoreChoices() {
  // The stored tab goes into both tab_ and storedTab_, and the list is recomputed before the
  // connections are made, so restoring a choice does not write it back.
  const PopoverPreferences stored =
      readPopoverPreferences([this](const std::string& key) { return source_.preference(key); });
  tab_ = stored.tab;
  storedTab_ = stored.tab;
  showCompleted_ = stored.showCompleted;
  recompute();
  // The selected tab is stored whenever it changes, whoever changed it.
  connect(this, &PopoverController::listChanged, this, [this] {
    // listChanged is also sent for filter, tick and appearance changes; the comparison limits
    // writing to real changes of tab.
    if (tab_ == storedTab_)
      return;
    storedTab_ = tab_;
    source_.setPreference(kPopoverTabKey, std::string(rawValue(tab_)));
  });
  // A reply the model gave meanwhile (an action of the settings, a failed
  // tick) shows under the composer.
  connect(this, &PopoverController::changed, composer_, &ComposerController::syncReply);
  // A change of tab alone sends no `changed`, so the composer needs this second connection to
  // notice it.
  connect(this, &PopoverController::listChanged, composer_, &ComposerController::syncReply);
  connect(composer_, &ComposerController::undone, this, [this] {
    deletions_.undone();
    recompute();
  });
}

// Reads the source directly, not through deletions_.without(), because deletions_ must learn which
// rows the source still lists. The ids are built in the same two forms under which rows are
// deleted.
void PopoverController::settleDeletions() {
  std::set<std::string> listed;
  for (EntryTab tab : kAllEntryTabs) {
    for (const Entry& entry : source_.entries(tab))
      listed.insert(rowId(entry));
    for (const PavItem& item : source_.completedEntries(tab))
      listed.insert("done-" + item.id);
  }
  deletions_.reloaded(listed);
}

// Completed rows stay in view_ and in their model either way; only the flag the views read
// changes, so no recomputation is needed.
void PopoverController::setShowCompleted(bool shown) {
  if (shown == showCompleted_)
    return;
  showCompleted_ = shown;
  source_.setPreference(kShowCompletedKey, storedShowCompleted(shown));
  emit changed();
}

QVariantList PopoverController::tidyingRows() const {
  QVariantList rows;
  for (const std::string& id : tidying_)
    rows.append(q(id));
  return rows;
}

namespace {

// A menu entry without an action gets an empty string, so each map has the same five keys.
QVariantList menuList(const std::vector<MenuEntry>& entries) {
  QVariantList list;
  for (const MenuEntry& entry : entries) {
    list.append(QVariantMap{{"title", q(entry.title)},
                            {"symbol", q(entry.symbol)},
                            {"action", entry.action ? q(rawValue(*entry.action)) : QString()},
                            {"divider", entry.isDivider()},
                            {"destructive", entry.destructive}});
  }
  return list;
}

}  // namespace

// Returns a copy, which stays valid when a later recompute() replaces view_. Items are skipped, so
// the result holds a link or a note.
std::optional<Entry> PopoverController::findSaved(const QString& shownId) const {
  const std::string id = shownId.toStdString();
  for (const Entry& entry : view_.rows) {
    if (!std::holds_alternative<PavItem>(entry.value) && rowId(entry) == id)
      return entry;
  }
  if (const auto* today = qobject_cast<const TodayController*>(today_)) {
    if (const Entry* entry = today->findEntry(id);
        entry && !std::holds_alternative<PavItem>(entry->value))
      return *entry;
  }
  return std::nullopt;
}

void PopoverController::openRow(const QString& shownId) {
  const auto entry = findSaved(shownId);
  if (!entry)
    return;
  if (const auto* bookmark = std::get_if<Bookmark>(&entry->value))
    source_.openLink(*bookmark);
  else
    source_.openNote(std::get<InboxNote>(entry->value));
}

// The item menu is built from the ticked completion, not the stored one, so it matches the row as
// shown.
QVariantList PopoverController::rowMenu(const QString& rowId) const {
  if (const auto saved = findSaved(rowId)) {
    return menuList(std::holds_alternative<Bookmark>(saved->value) ? linkMenuEntries()
                                                                   : noteMenuEntries());
  }
  const PavItem* item = findItem(rowId);
  if (!item)
    return {};
  const auto tick = ticks_.find(item->id);
  const bool done = tick == ticks_.end() ? item->completed : tick->second.shown(item->completed);
  return menuList(contextMenuEntries(*item, done, source_.modelAvailable()));
}

QVariantList PopoverController::snoozeMenu() const {
  return menuList(snoozeMenuEntries());
}

// Text that names no action is ignored. Links and notes are tried first and handled in
// savedRowAction(); what remains must be an item.
void PopoverController::rowAction(const QString& shownId, const QString& raw) {
  const auto action = rowActionFromRawValue(raw.toStdString());
  if (!action)
    return;
  const std::string id = shownId.toStdString();
  if (const auto saved = findSaved(shownId)) {
    savedRowAction(*saved, id, *action);
    return;
  }
  const PavItem* found = findItem(shownId);
  if (!found)
    return;
  const PavItem item = *found;
  // The source may answer after the controller is destroyed; the QPointer is null by then and the
  // answer is dropped.
  QPointer<PopoverController> self(this);
  const auto report = [self](const PopoverSource::Outcome& outcome) {
    if (self)
      self->composer_->showOutcome(outcome);
  };
  switch (*action) {
    case RowAction::toggle:
      toggleRow(shownId);
      return;
    case RowAction::tidy:
      // Marked before the source is asked: if the answer came within the call and the id were
      // inserted afterwards, the row would stay marked as tidying.
      tidying_.insert(id);
      emit tidyingChanged();
      emit changed();
      source_.tidy(item, [self, id, report](const PopoverSource::Outcome& outcome) {
        if (!self)
          return;
        self->tidying_.erase(id);
        report(outcome);
        emit self->tidyingChanged();
        emit self->changed();
      });
      return;
    case RowAction::snoozeHour:
    case RowAction::snoozeTomorrow:
    case RowAction::snoozeNextWeek:
      // Each of these three actions must have a phrase, because the result of snoozePhrase() is
      // dereferenced directly.
      source_.snooze(item, *snoozePhrase(*action), report);
      return;
    case RowAction::openInDashboard:
      source_.openInDashboard(Entry{item});
      return;
    case RowAction::open:
      source_.open(item);
      return;
    case RowAction::copyTitle:
      if (QClipboard* clipboard = QGuiApplication::clipboard()) {
        clipboard->clear();
        clipboard->setText(q(item.title));
      }
      return;
    case RowAction::remove:
      // removeRow() calls this lambda before it returns, so capturing `this` is enough; the later
      // answer goes through the handler it passes in.
      removeRow(id, [this, item](PopoverSource::OutcomeHandler done) {
        source_.deleteItem(item, std::move(done));
      });
      return;
    case RowAction::openLink:
    case RowAction::copyLink:
    case RowAction::copyNote:
      return;  // not offered for items
  }
}

// The deletion is recorded and the row hidden before `start` runs, so even an answer given within
// the call finds a deletion to settle. `id` is the shown id, with its "done-" prefix for a
// completed row.
void PopoverController::removeRow(const std::string& id,
                                  const std::function<void(PopoverSource::OutcomeHandler)>& start) {
  // The row goes at once; it comes back if the model could not delete it.
  deletions_.started(id);
  recompute();
  QPointer<PopoverController> self(this);
  start([self, id](const PopoverSource::Outcome& outcome) {
    if (!self)
      return;
    if (outcome.succeeded)
      self->deletions_.succeeded(id);
    else
      self->deletions_.failed(id);
    self->composer_->showOutcome(outcome);
    // Needed for both outcomes: after a failure it brings the row and its count back, after a
    // success it rebuilds the list from the settled deletion.
    self->recompute();
  });
}

// `entry` must be a link or a note, as findSaved() guarantees: exactly one of the two pointers is
// then set, and the else branches use `note` without a test. An action meant for the other kind,
// such as copyNote on a link, does nothing.
void PopoverController::savedRowAction(const Entry& entry, const std::string& id,
                                       RowAction action) {
  const auto* bookmark = std::get_if<Bookmark>(&entry.value);
  const auto* note = std::get_if<InboxNote>(&entry.value);
  const auto copy = [](const std::string& text) {
    if (QClipboard* clipboard = QGuiApplication::clipboard()) {
      clipboard->clear();
      clipboard->setText(q(text));
    }
  };
  switch (action) {
    case RowAction::openLink:
      if (bookmark)
        source_.openLink(*bookmark);
      return;
    case RowAction::openInDashboard:
      // A link opens the dashboard's links, a note its own page (as a click does).
      if (bookmark)
        source_.openInDashboard(entry);
      else
        source_.openNote(*note);
      return;
    case RowAction::copyLink:
      if (bookmark)
        copy(linkRowFace(*bookmark, false).copyText);
      return;
    case RowAction::copyNote:
      if (note)
        copy(noteRowFace(*note).copyText);
      return;
    case RowAction::remove:
      if (bookmark) {
        removeRow(id, [this, gone = *bookmark](PopoverSource::OutcomeHandler done) {
          source_.deleteBookmark(gone, std::move(done));
        });
      } else {
        removeRow(id, [this, gone = *note](PopoverSource::OutcomeHandler done) {
          source_.deleteNote(gone, std::move(done));
        });
      }
      return;
    default:
      return;  // the item rows' own actions
  }
}

}  // namespace pavisk::ui
