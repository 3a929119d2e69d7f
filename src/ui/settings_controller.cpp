/*
 * Turns one snapshot of the application's settings into the maps the settings views draw, and
 * passes their edits on to the source. The snapshot is values_, replaced as a whole by reload();
 * the getters build their maps afresh from it on each call, and changed() tells the views to call
 * them again. Captured replies and recent activity come separately through loadPageData(), whose
 * callback fills replies_ and activity_. An edit goes to source_, often followed by reload() so
 * that the new value is read back at once. Typed text that is not saved yet lives in listDrafts_
 * and handleField_, outside the snapshot, so a reload does not replace values_ at its expense.
 * While the walkthrough is on screen, ticker_ calls poll() to check the setup again.
 */
#include "ui/settings_controller.hpp"

#include <QTimer>
#include <algorithm>

#include "ui/presenters/activity_page.hpp"
#include "ui/presenters/face_palette.hpp"
#include "ui/presenters/general_page.hpp"
#include "ui/presenters/handle_list.hpp"
#include "ui/presenters/kind_style.hpp"
#include "ui/presenters/lists_page.hpp"
#include "ui/presenters/onboarding.hpp"
#include "ui/presenters/popover_card.hpp"
#include "ui/presenters/setup_checklist.hpp"
#include "ui/qt_text.hpp"

namespace pavisk::ui {

namespace {

// Shared by onboarded(), reload() and finishOnboarding(): the first reads the preference under
// this key and the other two write "true" to it.
constexpr std::string_view kOnboardedKey = "onboarded";

// The connection belongs to timer_ as its sender, so it ends with this object. The lambda reads
// tick_ when the timer fires, so one connection serves whichever callback start() stored last.
class QtTicker : public Ticker {
 public:
  // Calling an empty std::function throws, hence the test before the call.
  QtTicker() { QObject::connect(&timer_, &QTimer::timeout, [this] { if (tick_) tick_(); }); }
  void start(double seconds, std::function<void()> tick) override {
    tick_ = std::move(tick);
    // QTimer counts whole milliseconds: 1.5 seconds becomes 1500, and a fraction of a millisecond
    // is cut off. Starting a timer that already runs restarts its interval.
    timer_.start(static_cast<int>(seconds * 1000));
  }
  void stop() override { timer_.stop(); }

 private:
  QTimer timer_;
  std::function<void()> tick_;
};

// The menu entries of a chip: their texts and which one is chosen.
QVariantList options(const std::vector<std::string>& texts, int selected) {
  // Here selected is a position in texts; -1 matches no position and leaves each entry unselected.
  QVariantList list;
  for (int i = 0; i < static_cast<int>(texts.size()); ++i)
    list.append(QVariantMap{{"text", q(texts[i])}, {"selected", i == selected}});
  return list;
}

// Builds a menu from a range of values, in the order of the range. The pick methods take a
// position in that same order, so a menu and its pick method must use the same range. With values
// 5, 10, 15 and a current value of 10, selected becomes 1.
template <typename T, typename Range, typename Text>
QVariantList optionsOf(const Range& values, const T& current, Text text) {
  std::vector<std::string> texts;
  // Stays -1 when the current value is not among the choices: the menu then shows no chosen entry.
  int selected = -1;
  for (const auto& value : values) {
    if (value == current)
      selected = static_cast<int>(texts.size());
    // Must come after the comparison above: until the text is added, texts.size() is the position
    // this value is about to get.
    texts.emplace_back(text(value));
  }
  return options(texts, selected);
}

// The order of the alert mode menu. alerts() lists the modes from this array and pickAlertMode()
// indexes it, so reordering it changes both together.
constexpr std::array<AlertMode, 3> kAlertModes = {AlertMode::unalarmed, AlertMode::all,
                                                  AlertMode::off};

}  // namespace

std::unique_ptr<Ticker> makeQtTicker() {
  return std::make_unique<QtTicker>();
}

// Reads the first snapshot directly instead of through reload(), so no signal is emitted and no
// preference is written during construction. The handle field and the tab are set from stored
// values before the observer is registered.
SettingsController::SettingsController(PopoverSource& source, std::unique_ptr<Ticker> ticker,
                                       QObject* parent)
    : QObject(parent),
      source_(source),
      ticker_(ticker ? std::move(ticker) : makeQtTicker()),
      alertsEditor_([this](const AlertSettings& edited) {
        // Runs whenever the alerts editor saves. The settings go to the source first, because
        // reload() reads them back from there.
        source_.saveAlertSettings(edited);
        // The next edit starts from what was just saved.
        reload();
      }) {
  values_ = source_.settingsValues();
  handleField_.stored(values_.handle);
  // Kept in a local because the string_view made from it below points into this string and must
  // not outlive it.
  const auto stored = source_.viewPreference(std::string(kSettingsTabKey));
  tab_ = storedSettingsTab(stored ? std::optional<std::string_view>(*stored) : std::nullopt);
  std::weak_ptr<int> alive = alive_;
  source_.observeSettings(alive_, [this, alive] {
    // Many values change in one pass of the model: they are read once, after it.
    if (reloadQueued_)
      return;
    // Folds a burst of notifications into one reload: if five values change before the event loop
    // runs again, the first queues the reload and the other four return early.
    reloadQueued_ = true;
    // A zero delay runs the lambda once control is back in the event loop. Passing this as the
    // context drops the call if the controller is destroyed before then.
    QTimer::singleShot(0, this, [this] {
      // Cleared before reload(), so that a change reported while it runs queues another pass
      // instead of being lost.
      reloadQueued_ = false;
      reload();
    });
  });
  // Until the callback has run, replies_ is false and activity_ is empty, and the pages show those
  // values.
  loadPageData();
}

// The tick calls poll() on this object, so it is stopped before the members that poll() reads are
// destroyed.
SettingsController::~SettingsController() {
  ticker_->stop();
}

// Asks for the stored data and leaves the update to the callback, which replaces both fields
// together and then emits changed(). Callers need not wait for it, but what they emit themselves
// may still show the earlier data.
void SettingsController::loadPageData() {
  source_.loadStoredPageData(alive_, [this](const StoredPageData& data) {
    replies_ = data.captureReplies;
    activity_ = data.activity;
    emit changed();
  });
}

// Replaces the snapshot and reacts to what differs from the one before. It emits changed() on each
// call, whether or not a value differs, so callers that end with it need no signal of their own.
void SettingsController::reload() {
  // Taken before values_ is overwritten: the turn of the card is found by comparing the old flag
  // with the new one. A second reload after the same turn sees no difference and does not load the
  // page data again.
  const bool wasShowing = values_.showingSettings;
  values_ = source_.settingsValues();
  handleField_.stored(values_.handle);
  if (values_.showingSettings != wasShowing) {
    // Turning to the settings face while something needs attention lands on
    // General; every turn reloads what the pages read of the database (once,
    // also when the tab changed with it).
    if (values_.showingSettings)
      selectTab(tabOnOpening(tab_, hasSettingsIssues(setupState())));
    loadPageData();
  }
  // The main face shown with setup complete: the walkthrough is never needed.
  if (front() == "main" && setupComplete(values_.health) && !onboarded())
    source_.setViewPreference(std::string(kOnboardedKey), "true");
  emit changed();
}

// The early return keeps an unchanged theme from making the views rebuild their maps.
void SettingsController::setDark(bool dark) {
  if (dark == dark_)
    return;
  dark_ = dark;
  emit changed();
}

QVariantMap facePaletteMap(bool dark) {
  const FacePalette p = facePalette(dark);
  return QVariantMap{{"window", q(p.window)},       {"primary", q(p.primary)},
                     {"secondary", q(p.secondary)}, {"tertiary", q(p.tertiary)},
                     {"fill", q(p.fill)},           {"raised", q(p.raised)},
                     {"separator", q(p.separator)}, {"border", q(p.border)},
                     {"accent", q(p.accent)},       {"selection", q(p.selection)},
                     {"onSelection", q(p.onSelection)}, {"field", q(p.field)},
                     {"pill", q(p.pill)},           {"pillBorder", q(p.pillBorder)},
                     {"success", q(p.success)}};
}

QVariantMap SettingsController::palette() const {
  return facePaletteMap(dark_);
}

// Looks a name up for the current theme: "orange" gives #ff9500 in light and #ff9f0a in dark. A
// name that is not in the table does not fail but falls back to the accent colour, so a misspelt
// name shows up only as a wrong colour.
QString SettingsController::color(std::string_view name) const {
  // The system colours the settings use, light and dark.
  struct Named {
    std::string_view name, light, dark;
  };
  static constexpr Named table[] = {
      {"red", "#ff3b30", "#ff453a"},    {"orange", "#ff9500", "#ff9f0a"},
      {"yellow", "#ffcc00", "#ffd60a"}, {"green", "#34c759", "#30d158"},
      {"teal", "#30b0c7", "#40c8e0"},   {"blue", "#007aff", "#0a84ff"},
      {"indigo", "#5856d6", "#5e5ce6"}, {"purple", "#af52de", "#bf5af2"},
      {"gray", "#8e8e93", "#98989d"},
  };
  for (const Named& entry : table) {
    if (entry.name == name)
      return q(dark_ ? entry.dark : entry.light);
  }
  return q(colorHex(Tint::accent, dark_));
}

QString SettingsController::tab() const {
  return q(rawValue(tab_));
}

// An unknown name changes nothing. Choosing the tab that is already selected loads nothing and
// emits nothing, though selectTab() still stores it as the preference.
void SettingsController::setTab(const QString& raw) {
  const auto tab = settingsTabFromRawValue(raw.toStdString());
  if (!tab || !selectTab(*tab))
    return;
  // The page that comes on screen shows what the database holds now.
  loadPageData();
  emit changed();
}

// Emits no signal itself: setTab() and reload() both do so after calling it. The preference is
// written before the comparison, so it is stored also when the tab stays the same.
bool SettingsController::selectTab(SettingsTab tab) {
  source_.setViewPreference(std::string(kSettingsTabKey), std::string(rawValue(tab)));
  if (tab == tab_)
    return false;
  tab_ = tab;
  return true;
}

QVariantList SettingsController::tabs() const {
  QVariantList list;
  for (SettingsTab tab : kAllSettingsTabs) {
    list.append(QVariantMap{{"tab", q(rawValue(tab))},
                            {"title", q(title(tab))},
                            {"symbol", q(icon(tab))},
                            {"selected", tab == tab_}});
  }
  return list;
}

// Asks the source each time instead of keeping a copy, so front() follows a preference as soon as
// the source returns it. A missing preference, or a text other than exactly "true", counts as not
// onboarded.
bool SettingsController::onboarded() const {
  return source_.viewPreference(std::string(kOnboardedKey)) == std::optional<std::string>("true");
}

QString SettingsController::front() const {
  return frontFace(onboarded(), setupComplete(values_.health)) == FrontFace::walkthrough
             ? "walkthrough"
             : "main";
}

// Gives an empty string when versionText() has no text to show.
QString SettingsController::version() const {
  return q(versionText(values_.version ? std::optional<std::string_view>(*values_.version)
                                       : std::nullopt)
               .value_or(""));
}

double SettingsController::cardAngle() const {
  return ui::cardAngle(values_.showingSettings);
}

// The ui:: prefix is needed here and in the neighbouring wrappers: a member hides the free
// function of the same name. Without the prefix this method would call itself without end.
bool SettingsController::faceShowing(double angle, bool isBack) const {
  return ui::faceShowing(angle, isBack);
}

double SettingsController::faceTurn(double angle, bool isBack) const {
  return ui::faceTurn(angle, isBack);
}

// Reloads at once instead of waiting for the queued pass, so values_ and the tab are up to date
// when this returns. If the source also reports the change, the queued reload finds the flag
// unchanged.
void SettingsController::open() {
  source_.setShowingSettings(true);
  reload();
}

void SettingsController::back() {
  source_.setShowingSettings(false);
  reload();
}

void SettingsController::pageShown() {
  loadPageData();
}

void SettingsController::popoverClosed() {
  // In this order: the ticked items leave, then the card is turned back
  // without animation, so the next opening starts on the front.
  source_.clearCheckedOff();
  if (values_.showingSettings)
    back();
}

// Goes through setTab() so that a change of tab also loads the page data and signals the views; a
// click that leads to the current tab does neither.
void SettingsController::statusClicked() {
  setTab(q(rawValue(tabOnStatusClick(tab_, hasSettingsIssues(setupState())))));
}

void SettingsController::checkAgain() {
  source_.retry();
}

void SettingsController::sendNow() {
  source_.drainOutbox();
}

// Works out the button again from the check and the current folders, so the view passes only a
// name and the action cannot come from an outdated row. A name that is no check, or a check
// without a button, does nothing.
void SettingsController::fix(const QString& raw) {
  const auto check = checkFromRawValue(raw.toStdString());
  if (!check)
    return;
  const auto button = fixButton(*check, values_.folders);
  if (!button)
    return;
  switch (button->action) {
    case FixAction::showSettings:
      open();
      break;
    case FixAction::askAutomation:
      source_.requestAutomation();
      break;
    case FixAction::openFolder:
      source_.openAddress(button->url);
      break;
    case FixAction::checkAgain:
      source_.checkPermissions();
      break;
  }
}

void SettingsController::quit() {
  source_.quit();
}

// The fields are filled by position, so this list must keep the order in which SetupState declares
// them. status(), issues(), reload() and statusClicked() all judge the setup through it, which
// keeps the status line and the issue rows in agreement.
SetupState SettingsController::setupState() const {
  return {values_.health, values_.healthNote, values_.listenerRunning, values_.outboxQueued,
          values_.sendError};
}

QVariantMap SettingsController::status() const {
  const SetupState state = setupState();
  const bool issues = hasSettingsIssues(state);
  return QVariantMap{{"text", q(statusLineText(state, values_.aiAvailable))},
                     {"issues", issues},
                     {"dot", color(issues ? "orange" : "green")}};
}

// A row's action decides which button it offers: sendNow sets a flag, while fix passes on a label.
// The label is looked up for any row with a check but handed over only for the fix action;
// otherwise the view gets an empty string.
QVariantList SettingsController::issues() const {
  const SetupState state = setupState();
  QVariantList rows;
  for (const IssueRow& row : issueRows(state)) {
    QString fixLabel;
    if (row.check) {
      if (const auto button = fixButton(*row.check, values_.folders))
        fixLabel = q(button->label);
    }
    rows.append(QVariantMap{
        {"title", q(row.title)},
        {"note", row.note ? q(*row.note) : QString()},
        {"sendNow", row.action == IssueAction::sendNow},
        {"fixLabel", row.action == IssueAction::fix ? fixLabel : QString()},
        {"check", row.check ? q(rawValue(*row.check)) : QString()},
        {"dividerAbove", row.dividerAbove},
    });
  }
  return rows;
}

// The rows are built even when "shows" is false, so a view must test that flag rather than whether
// there are rows.
QVariantMap SettingsController::checklist() const {
  QVariantList rows;
  for (const ChecklistRow& row :
       checklistRows(values_.health, values_.healthNote, values_.folders)) {
    rows.append(QVariantMap{
        {"check", q(row.label)},
        {"label", q(row.label)},
        {"mark", q(row.mark)},
        {"markColor", row.warning ? color("orange") : palette()["secondary"].toString()},
        {"note", row.note ? q(*row.note) : QString()},
        {"fixLabel", row.fix ? q(row.fix->label) : QString()},
    });
  }
  return QVariantMap{{"shows", showsSetupChecklist(values_.health)}, {"rows", rows}};
}

// The menus of this page are listed from the same arrays that pickAskThreshold() and
// pickMenuBarCount() index. The ask threshold is matched by exact equality: a stored value that is
// not one of the options still has its text, but no entry is marked as chosen.
QVariantMap SettingsController::general() const {
  QVariantList handles;
  for (const std::string& handle : values_.handles) {
    const HandleRowFace face = handleRowFace(handle);
    handles.append(QVariantMap{{"handle", q(handle)},
                               {"symbol", q(face.symbol)},
                               {"tint", color(face.tint)},
                               {"kind", q(face.kind)},
                               {"removeHelp", q(face.removeHelp)},
                               {"removeName", q(face.removeName)}});
  }
  return QVariantMap{
      {"handles", handles},
      {"replies", replies_},
      {"askText", q(askThresholdText(values_.askThreshold))},
      {"askOptions", optionsOf(kAskThresholdOptions, values_.askThreshold,
                               [](double v) { return std::string(askThresholdText(v)); })},
      {"launchAtLogin", values_.launchAtLogin},
      {"menuBarText", q(menuBarCountText(values_.menuBarCount))},
      {"menuBarOptions", optionsOf(kMenuBarCountOptions, values_.menuBarCount, [](MenuBarCount c) {
         return std::string(menuBarCountText(c));
       })},
      {"stayAwake", values_.preventSleep},
      {"calendarFolder", q(values_.calendarRoot)},
      {"tints", QVariantMap{{"blue", color("blue")},
                            {"purple", color("purple")},
                            {"green", color("green")},
                            {"indigo", color("indigo")},
                            {"orange", color("orange")},
                            {"gray", color("gray")},
                            {"red", color("red")},
                            {"teal", color("teal")},
                            {"yellow", color("yellow")}}},
  };
}

// The switch reads replies_, which is not part of values_, so reload() would not refresh it. It is
// set here so that the view follows at once; the next loadPageData() callback replaces it with the
// stored value.
void SettingsController::setReplies(bool on) {
  replies_ = on;
  source_.setCaptureReplies(on);
  emit changed();
}

// An index outside the menu is ignored. The negative test comes before the cast to std::size_t,
// which would turn -1 into a huge position.
void SettingsController::pickAskThreshold(int index) {
  if (index < 0 || index >= static_cast<int>(kAskThresholdOptions.size()))
    return;
  source_.setAskThreshold(kAskThresholdOptions[static_cast<std::size_t>(index)]);
  reload();
}

// values_ is not read again here, so general() returns the former setting until the next reload().
void SettingsController::setLaunchAtLogin(bool on) {
  source_.setLaunchAtLogin(on);
}

void SettingsController::pickMenuBarCount(int index) {
  if (index < 0 || index >= static_cast<int>(kMenuBarCountOptions.size()))
    return;
  source_.setMenuBarCount(kMenuBarCountOptions[static_cast<std::size_t>(index)]);
  reload();
}

void SettingsController::setStayAwake(bool on) {
  source_.setPreventSleep(on);
  reload();
}

// Saves the text that addingHandles() makes from the current handles and the draft. When it makes
// none, nothing is saved and the false result tells the view that the draft was not taken.
bool SettingsController::addHandles(const QString& draft) {
  const auto text = addingHandles(values_.handles, draft.toStdString());
  if (!text)
    return false;
  source_.saveHandle(*text);
  return true;
}

void SettingsController::removeHandle(const QString& handle) {
  source_.saveHandle(removingHandle(values_.handles, handle.toStdString()));
}

bool SettingsController::showsAddButton(const QString& draft) const {
  return ui::showsAddButton(draft.toStdString());
}

QVariantMap SettingsController::alerts() const {
  const AlertSettings& a = values_.alertSettings;
  std::vector<std::string> hours;
  for (int h = 0; h < 24; ++h)
    hours.push_back(hourText(h));
  // Worked out whether or not a digest time is set, so the map has a digest text and menu also
  // while "digest" is false.
  const int digest = digestMinutes(a.digestTime);
  const std::vector<int> digests = digestOptions(digest);
  QVariantMap map{
      {"modeText", q(alertModeText(a.mode))},
      {"modeOptions",
       optionsOf(kAlertModes, a.mode, [](AlertMode m) { return std::string(alertModeText(m)); })},
      {"footer", q(alertsFooter(a.mode))},
      {"alarmPath", q(alarmPathText(values_.alarmPath, a.mode))},
      {"leadText", q(leadText(a.leadMinutes))},
      {"leadOptions", optionsOf(kLeadOptions, a.leadMinutes, leadText)},
      {"leadEditable", leadEditable(a)},
      {"announceText", q(announceText(a.announce))},
      {"announceOptions", optionsOf(kAllAnnounceModes, a.announce,
                                    [](AnnounceMode m) { return std::string(announceText(m)); })},
      {"quiet", a.quietHours.has_value()},
      {"digest", a.digestTime.has_value()},
      {"digestText", q(timeLabel(digest, values_.locale))},
      {"digestOptions", optionsOf(digests, digest,
                                  [this](int m) { return timeLabel(m, values_.locale); })},
  };
  // The four quiet hour entries exist only while quiet hours are set, so a view must test "quiet"
  // before reading them. Position and hour are the same number in this menu: entry 22 is hour 22,
  // which is why pickQuietHour() takes the position as the hour.
  if (a.quietHours) {
    const int start = quietHour(*a.quietHours, true);
    const int end = quietHour(*a.quietHours, false);
    map["startText"] = q(hourText(start));
    map["endText"] = q(hourText(end));
    map["startOptions"] = options(hours, start);
    map["endOptions"] = options(hours, end);
  }
  return map;
}

// This and the other alert edits hand the editor a copy of the settings. Saving runs the callback
// given in the constructor, whose reload() overwrites values_; a copy is not changed by that while
// the editor still works with it.
void SettingsController::pickAlertMode(int index) {
  if (index >= 0 && index < static_cast<int>(kAlertModes.size()))
    alertsEditor_.setMode(AlertSettings(values_.alertSettings), kAlertModes[static_cast<std::size_t>(index)]);
}

void SettingsController::pickLead(int index) {
  if (index >= 0 && index < static_cast<int>(kLeadOptions.size()))
    alertsEditor_.setLead(AlertSettings(values_.alertSettings), kLeadOptions[static_cast<std::size_t>(index)]);
}

void SettingsController::pickAnnounce(int index) {
  if (index >= 0 && index < static_cast<int>(kAllAnnounceModes.size()))
    alertsEditor_.setAnnounce(AlertSettings(values_.alertSettings),
                              kAllAnnounceModes[static_cast<std::size_t>(index)]);
}

void SettingsController::setQuiet(bool on) {
  alertsEditor_.setQuiet(AlertSettings(values_.alertSettings), on);
}

void SettingsController::pickQuietHour(bool start, int hour) {
  if (hour >= 0 && hour < 24)
    alertsEditor_.setQuietHour(AlertSettings(values_.alertSettings), start, hour);
}

void SettingsController::setDigest(bool on) {
  alertsEditor_.setDigest(AlertSettings(values_.alertSettings), on);
}

// The digest menu is built from the current digest time, so it is not a fixed list. It is made
// again here from the same value as in alerts(), so that the index points at the entry the user
// saw.
void SettingsController::pickDigest(int index) {
  const std::vector<int> digests = digestOptions(digestMinutes(values_.alertSettings.digestTime));
  if (index >= 0 && index < static_cast<int>(digests.size()))
    alertsEditor_.setDigestMinutes(AlertSettings(values_.alertSettings), digests[static_cast<std::size_t>(index)]);
}

QVariantMap SettingsController::lists() const {
  const SourceGroups groups = splitSources(values_.sources);
  const auto group = [&](std::string_view title, const std::vector<Source>& sources) {
    QVariantList rows;
    for (const Source& source : sources) {
      // A colour that cannot be read falls back to gray. Otherwise the number is written as six
      // hexadecimal digits padded with zeros: 255 becomes #0000ff, where without the padding it
      // would be #ff.
      const auto rgb = colorFromHex(source.color);
      rows.append(QVariantMap{
          {"id", q(source.id)},
          {"title", q(source.title)},
          {"color", rgb ? QString("#%1").arg(*rgb, 6, 16, QChar('0')) : color("gray")},
          {"watched", isWatched(values_.sourceConfig, source)}});
    }
    return QVariantMap{{"title", q(sourceGroupTitle(title, sources, values_.sourceConfig))},
                       {"rows", rows}};
  };
  return QVariantMap{{"empty", values_.sources.empty()},
                     {"reminderLists", group("Reminder lists", groups.reminderLists)},
                     {"calendars", group("Calendars", groups.calendars)},
                     {"todoList", q(listDrafts_.shown(values_.sourceConfig, ListField::todo))},
                     {"taskList", q(listDrafts_.shown(values_.sourceConfig, ListField::task))},
                     {"note", listsNote_ ? q(*listsNote_) : QString()}};
}

namespace {

ListField listField(const QString& field) {
  return field == "task" ? ListField::task : ListField::todo;
}

}  // namespace

// Looks the source up by its id in the current snapshot; an id that is no longer there changes
// nothing, and the typed names stay uncommitted.
void SettingsController::setWatched(const QString& sourceId, bool on) {
  const std::string id = sourceId.toStdString();
  const auto found = std::find_if(values_.sources.begin(), values_.sources.end(),
                                  [&](const Source& source) { return source.id == id; });
  if (found == values_.sources.end())
    return;
  const Source source = *found;
  // The switch saves the whole configuration: the names typed meanwhile go
  // into it first, as Return would have saved them.
  const ListNameCommit names = listDrafts_.commitAll(values_.sourceConfig);
  // The note changes only when committing the names had a result: a refusal replaces it, a saved
  // configuration without one clears it. With neither, an earlier note stays on screen.
  if (names.refusal || names.config)
    listsNote_ = names.refusal;
  if (names.config)
    source_.saveSourceConfig(*names.config);
  source_.setWatched(source, on);
  reload();
}

void SettingsController::editListName(const QString& field, const QString& typed) {
  listDrafts_.edit(listField(field), typed.toStdString());
  emit changed();
}

// Unlike the watch switch, a commit always replaces the note, so a commit without a refusal clears
// the last one. reload() runs even when nothing was saved, because its signal is what makes the
// views read the new note.
void SettingsController::commitListName(const QString& field, const QString& typed) {
  const ListNameCommit commit =
      listDrafts_.commit(values_.sourceConfig, listField(field), typed.toStdString());
  listsNote_ = commit.refusal;
  if (commit.config)
    source_.saveSourceConfig(*commit.config);
  reload();
}

// Without the pending test, merely passing through an unedited field would commit it and wipe the
// note of an earlier refusal.
void SettingsController::leaveListName(const QString& field) {
  const ListField which = listField(field);
  if (listDrafts_.pending(which))
    commitListName(field, q(listDrafts_.shown(values_.sourceConfig, which)));
}

QVariantMap SettingsController::activity() const {
  QVariantList chips;
  for (const OutcomeChip& chip : outcomeChips(activity_)) {
    const OutcomeStyle& style = outcomeStyle(chip.outcome);
    chips.append(QVariantMap{
        {"text", q(chip.text)}, {"symbol", q(style.symbol)}, {"color", color(style.colour)}});
  }
  QVariantList groups;
  for (const DayGroup& day :
       dayGroups(activity_, source_.now(), source_.calendar(), values_.locale)) {
    QVariantList rows;
    for (std::size_t i = 0; i < day.rows.size(); ++i) {
      const Activity& row = day.rows[i];
      const OutcomeStyle& style = outcomeStyle(row.outcome);
      const ActivityLines lines = activityLines(row);
      rows.append(QVariantMap{
          {"id", QString::number(row.id)},
          {"symbol", q(style.symbol)},
          {"color", color(style.colour)},
          {"first", q(lines.first)},
          {"second", lines.second ? q(*lines.second) : QString()},
          {"time", q(activityTime(row.at, source_.calendar(), values_.locale))},
          {"isLast", i + 1 == day.rows.size()}});
    }
    groups.append(QVariantMap{{"key", q(day.key)}, {"title", q(day.title)}, {"rows", rows}});
  }
  return QVariantMap{{"empty", activity_.empty()}, {"chips", chips}, {"groups", groups}};
}

// Describes the steps from the current snapshot. "step" is the number that openStepAction() takes
// back. The handle text comes from handleField_ instead of values_, so rebuilding the map after a
// re-check keeps what the user is typing.
QVariantMap SettingsController::onboarding() const {
  const OnboardingState state{values_.handles, values_.health, values_.healthNote,
                              values_.listenerRunning};
  QVariantList steps;
  for (OnboardingStep step : kAllOnboardingSteps) {
    const StepFace& face = stepFace(step);
    const StepCircle circle = stepCircle(step, state);
    steps.append(QVariantMap{
        {"step", static_cast<int>(step)},
        {"number", stepNumber(step)},
        {"title", q(face.title)},
        {"symbol", q(face.symbol)},
        {"text", q(stepText(step, values_.folders))},
        {"done", isDone(step, state)},
        {"open", isOpen(step, state)},
        {"circle", circle == StepCircle::check        ? "check"
                   : circle == StepCircle::openNumber ? "open"
                                                      : "number"},
        {"optional", isOptional(step)},
        {"action", q(stepAction(step, values_.folders).label)},
    });
  }
  const FinishButton finish = finishButton(state);
  const auto note = selfChatNote(state);
  return QVariantMap{{"steps", steps},
                     {"finishLabel", q(finish.label)},
                     {"finishAccent", finish.accent},
                     {"note", note ? q(*note) : QString()},
                     {"handle", q(handleField_.text())},
                     {"green", color("green")},
                     {"gray", color("gray")}};
}

void SettingsController::saveOnboardingHandle(const QString& text) {
  // A field of spaces never erases the stored handle.
  if (const auto handle = submittedHandle(text.toStdString()))
    source_.saveHandle(*handle);
}

void SettingsController::editOnboardingHandle(const QString& text) {
  handleField_.typed(text.toStdString());
}

// Uses the same test as saveOnboardingHandle(), so a text is reported as savable exactly when
// saving would store it.
bool SettingsController::canSaveOnboardingHandle(const QString& text) const {
  return submittedHandle(text.toStdString()).has_value();
}

// The range test precedes the cast because the number comes from a view. It relies on the steps
// being numbered from 0 without gaps, up to one less than the size of kAllOnboardingSteps.
void SettingsController::openStepAction(int raw) {
  if (raw < 0 || raw >= static_cast<int>(kAllOnboardingSteps.size()))
    return;
  const StepAction action = stepAction(static_cast<OnboardingStep>(raw), values_.folders);
  switch (action.kind) {
    case StepActionKind::none:
      break;
    case StepActionKind::openFolder:
      source_.openAddress(action.url);
      break;
    case StepActionKind::retry:
      source_.retry();
      break;
    case StepActionKind::askAutomation:
      source_.requestAutomation();
      break;
    case StepActionKind::checkAgain:
      source_.checkPermissions();
      break;
  }
}

// Can be called with the setup still incomplete; the event records which case it was. The
// preference is written before changed() is emitted, so that front() already reads it when the
// views ask. The signal is needed here because hiding the walkthrough emits none.
void SettingsController::finishOnboarding() {
  const bool complete = setupComplete(values_.health);
  source_.track(std::string(kOnboardingCompletedEvent), onboardingCompletedProperties(complete));
  source_.setViewPreference(std::string(kOnboardedKey), "true");
  setWalkthroughShown(false);
  emit changed();
}

// A repeated call with the same value returns early: it neither restarts the timer nor resets a
// handle being typed. The re-check is tied to this flag, so the view must report leaving the
// screen as well as entering it.
void SettingsController::setWalkthroughShown(bool shown) {
  if (shown == walkthroughShown_)
    return;
  walkthroughShown_ = shown;
  if (!shown) {
    ticker_->stop();
    return;
  }
  ticker_->start(kOnboardingPollSeconds, [this] { poll(); });
  // The handle field starts from the stored handle each time.
  handleField_.shown(values_.handle);
  emit changed();
}

// The old timer is stopped before it is replaced, so only one drives the re-check. The new one
// must not be null: there is no fallback to the Qt timer here, and the destructor calls stop() on
// it.
void SettingsController::setTicker(std::unique_ptr<Ticker> ticker) {
  ticker_->stop();
  ticker_ = std::move(ticker);
  if (walkthroughShown_)
    ticker_->start(kOnboardingPollSeconds, [this] { poll(); });
}

// Does one thing per tick, either starting the listener or checking the permissions, and does not
// wait for the outcome. The next tick decides again from values_, which by then holds whatever a
// reload has brought in.
void SettingsController::poll() {
  if (!walkthroughShown_)
    return;
  const OnboardingState state{values_.handles, values_.health, values_.healthNote,
                              values_.listenerRunning};
  if (pollAction(state) == PollAction::startListener)
    source_.startListener();
  else
    source_.checkPermissions();
}

}  // namespace pavisk::ui
