// quenbo-screenshots <folder>: draws the popover's main face without a
// display, over a fixed set of entries, and writes one PNG per view and
// appearance into the folder. For reviewing the look of the popover.

#include <QDir>
#include <QEventLoop>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickView>
#include <QQuickItem>
#include <QTimer>
#include <cstdio>
#include <functional>

#include "ui/popover_controller.hpp"
#include "ui/popover_shell.hpp"
#include "ui/popover_view.hpp"
#include "ui/presenters/entry_tabs.hpp"
#include "ui/today_controller.hpp"
#include "ui/settings_view.hpp"

using namespace pavisk;
using namespace pavisk::ui;

namespace {

PavItem item(const std::string& id, ItemKind kind, const std::string& title,
             const std::string& list) {
  PavItem p;
  p.id = id;
  p.kind = kind;
  p.title = title;
  p.listName = list;
  return p;
}

void fill(FixedSource& source, const Calendar& calendar) {
  const auto at = [&](int day, int hour, int minute = 0) {
    return *calendar.date(2026, 12, day, hour, minute);
  };
  PavItem call = item("r1", ItemKind::reminder, "Call the plumber about the boiler", "Home");
  call.due = at(9, 17);
  call.dueHasTime = true;
  PavItem rent = item("r2", ItemKind::reminder, "Pay rent", "Reminders");
  rent.due = at(11, 9);
  rent.dueHasTime = true;
  rent.priority = Priority::high;
  rent.notes = "Transfer from the shared account #money";
  PavItem passport = item("r3", ItemKind::reminder, "Renew passport", "Reminders");
  PavItem done = item("r4", ItemKind::reminder, "Water the plants", "Reminders");
  done.completed = true;
  source.rows[EntryTab::reminders] = {{call}, {rent}, {passport}};
  source.completed[EntryTab::reminders] = {done};

  PavItem lunch = item("e1", ItemKind::event, "Lunch with Mirel", "Personal");
  lunch.start = at(10, 13);
  lunch.end = at(10, 14);
  lunch.location = "Harbour café";
  PavItem review = item("e2", ItemKind::event, "Design review", "Work");
  review.start = at(11, 10);
  source.rows[EntryTab::events] = {{lunch}, {review}};

  source.rows[EntryTab::todos] = {{item("t1", ItemKind::todo, "Buy milk and eggs", "Todos")},
                                  {item("t2", ItemKind::todo, "Pick up laundry", "Errands")}};
  PavItem proposal = item("k1", ItemKind::task, "Draft the Q4 proposal", "Tasks");
  proposal.notes = "Outline first, numbers later #work";
  source.rows[EntryTab::tasks] = {{proposal}};

  Bookmark link;
  link.id = 1;
  link.url = *Url::parse("https://quietharbor.example/blog/tidy-desks");
  link.title = "Tidy desks, tidy minds";
  link.site = "Quiet Harbor";
  link.summary = "A short essay on keeping a small workspace.";
  source.rows[EntryTab::links] = {{link}};

  InboxNote note;
  note.id = 1;
  note.title = "Garage";
  note.text = "The garage code is 5930";
  source.rows[EntryTab::notes] = {{note}};
}

// Today overview: what the Today tab gathers on the morning of the fixture.
void fillToday(FixedSource& source, const Calendar& calendar) {
  const auto at = [&](int day, int hour, int minute = 0) {
    return *calendar.date(2026, 12, day, hour, minute);
  };
  TodayData& today = source.todayLists;
  today.hasAnyEntries = true;
  const auto& reminders = source.rows[EntryTab::reminders];
  today.overdue = {std::get<PavItem>(reminders[0].value)};
  for (EntryTab tab : {EntryTab::todos, EntryTab::tasks}) {
    for (const Entry& entry : source.rows[tab]) {
      PavItem item = std::get<PavItem>(entry.value);
      item.due = at(10, 17);
      item.dueHasTime = true;
      today.dueToday.push_back(item);
    }
  }
  PavItem standup = item("e3", ItemKind::event, "Team stand-up", "Work");
  standup.start = at(10, 10);
  standup.end = at(10, 10, 15);
  standup.location = "Room 4";
  PavItem lunch = std::get<PavItem>(source.rows[EntryTab::events][0].value);
  PavItem holiday = item("e4", ItemKind::event, "Office closed at four", "Work");
  holiday.start = at(10, 0);
  holiday.end = at(11, 0);
  holiday.allDay = true;
  today.events = {holiday, standup, lunch};
  today.nextEvent = standup;
  Bookmark link = std::get<Bookmark>(source.rows[EntryTab::links][0].value);
  link.createdAt = at(10, 8);
  link.tags = {"reading"};
  today.bookmarks = {link};
  InboxNote note = std::get<InboxNote>(source.rows[EntryTab::notes][0].value);
  note.createdAt = at(10, 7, 30);
  today.notes = {note};
  today.completedToday = 1;
  today.completionDates = {at(9, 18), at(8, 12), at(7, 9)};
}

bool save(QQuickView& view, const QString& path) {
  // Lets the sliding pill and the other short animations come to rest.
  QEventLoop settle;
  QTimer::singleShot(600, &settle, &QEventLoop::quit);
  settle.exec();
  const QImage image = view.grabWindow();
  if (image.isNull() || !image.save(path)) {
    std::fprintf(stderr, "could not write %s\n", qPrintable(path));
    return false;
  }
  std::printf("%s %dx%d\n", qPrintable(path), image.width(), image.height());
  return true;
}

// The tray icon in each state of the label, 64 pixels square.
bool saveTrayIcons(const QDir& folder, bool dark) {
  const struct {
    const char* name;
    TrayLabel label;
  } states[] = {
      {"clear", {"", "checklist", std::nullopt, ""}},
      {"due", {"3", "checklist", std::nullopt, ""}},
      {"overdue", {"12", "exclamationmark.circle", LabelColor::red, ""}},
      {"paused", {"", "pause.circle", LabelColor::orange, ""}},
  };
  bool ok = true;
  for (const auto& state : states) {
    const QImage image = PopoverShell::trayImage(trayIconFace(state.label, dark), 64);
    const QString path =
        folder.filePath(QString("tray-%1-%2.png").arg(state.name, dark ? "dark" : "light"));
    if (image.isNull() || !image.save(path)) {
      std::fprintf(stderr, "could not write %s\n", qPrintable(path));
      ok = false;
      continue;
    }
    std::printf("%s %dx%d\n", qPrintable(path), image.width(), image.height());
  }
  return ok;
}

// Settings and onboarding: what the settings pages show.
void fillSettings(FixedSource& source, const Calendar& calendar) {
  SettingsValues& v = source.settings;
  for (Check check : allChecks())
    v.health[check] = true;
  v.health[Check::intelligence] = false;
  v.listenerRunning = true;
  v.handle = "+44 7700 900123, mirel@example.com";
  v.handles = {"+44 7700 900123", "mirel@example.com"};
  v.launchAtLogin = true;
  v.alertSettings.quietHours = QuietHours{23, 7};
  v.alertSettings.digestTime = DigestTime{7, 30};
  v.sourceConfig.todoList = "Todos";
  v.sourceConfig.taskList = "Tasks";
  v.sources = {{"l1", "Reminders", true, true, "#ff9500"},
               {"l2", "Todos", true, true, "#007aff"},
               {"l3", "Shopping", true, false, "#34c759"},
               {"c1", "Personal", false, true, "#ff3b30"},
               {"c2", "Work", false, true, "#5856d6"},
               {"c3", "Birthdays", false, false, std::nullopt}};
  v.version = "0.1.0";
  source.stored.captureReplies = true;
  const auto at = [&](int day, int hour, int minute) {
    return *calendar.date(2026, 12, day, hour, minute);
  };
  using Outcome = Activity::Outcome;
  source.stored.activity = {
      {8, at(10, 9, 12), "call the plumber tomorrow 5pm",
       "📓 Quenbo: Reminder: Call the plumber, tomorrow 5:00 PM. Reply t if it's a todo.",
       Outcome::saved},
      {7, at(10, 8, 40), "what's on today?", "📓 Quenbo: Lunch with Mirel at 1:00 PM.",
       Outcome::handled},
      {6, at(10, 8, 2), std::nullopt, "sticker ignored", Outcome::ignored},
      {5, at(9, 19, 30), "[image] receipt", "📓 Quenbo: Saved the receipt to Notes.", Outcome::saved},
      {4, at(9, 18, 5), "buy milk", "📓 Quenbo: Todo: Buy milk.", Outcome::saved},
      {3, at(9, 7, 45), "remind me", "Couldn't reach the calendars.", Outcome::failed},
  };
}

// The settings face of the popover card on each tab, the Settings window on
// each tab and the walkthrough at each of its steps.
bool settingsScreenshots(const QDir& folder, const Calendar& calendar, bool dark) {
  const QString scheme = dark ? "dark" : "light";
  bool ok = true;
  FixedSource source(*calendar.date(2026, 12, 10, 9, 30), calendar);
  fill(source, calendar);
  fillSettings(source, calendar);
  {
    source.preferences["onboarded"] = "true";
    PopoverController controller(source);
    controller.setDark(dark);
    auto view = makePopoverCardView(controller);
    if (!view)
      return false;
    view->rootObject()->setProperty("animated", false);
    view->show();
    controller.settingsController()->open();
    for (SettingsTab tab : kAllSettingsTabs) {
      controller.settingsController()->setTab(QString::fromUtf8(rawValue(tab).data()));
      ok &= save(*view, folder.filePath(QString("settings-%1-%2.png").arg(rawValue(tab).data(), scheme)));
    }
  }
  {
    SettingsController settings(source);
    settings.setDark(dark);
    auto view = makeSettingsWindowView(settings);
    if (!view)
      return false;
    view->show();
    for (SettingsTab tab : kAllSettingsTabs) {
      settings.setTab(QString::fromUtf8(rawValue(tab).data()));
      ok &= save(*view,
                 folder.filePath(QString("settings-window-%1-%2.png").arg(rawValue(tab).data(), scheme)));
    }
  }
  // The main face with what setup still lacks.
  {
    FixedSource lacking(*calendar.date(2026, 12, 10, 9, 30), calendar);
    fill(lacking, calendar);
    lacking.settings.health[Check::reminders] = false;
    lacking.settings.health[Check::intelligence] = false;
    lacking.settings.healthNote[Check::reminders] = "The calendar folder can't be written.";
    lacking.preferences["onboarded"] = "true";
    PopoverController controller(lacking);
    controller.setDark(dark);
    controller.setTab("reminders");
    auto view = makePopoverCardView(controller);
    if (!view)
      return false;
    view->show();
    ok &= save(*view, folder.filePath("setup-checklist-" + scheme + ".png"));
  }
  // The walkthrough: nothing done yet, then one more step done each time.
  const std::vector<std::vector<Check>> failing = {
      {Check::chatDB, Check::selfChat, Check::messages, Check::reminders, Check::calendars,
       Check::intelligence},
      {Check::chatDB, Check::selfChat, Check::messages, Check::reminders, Check::intelligence},
      {Check::messages, Check::reminders, Check::intelligence},
      {Check::messages, Check::intelligence},
      {Check::intelligence}};
  for (std::size_t i = 0; i < failing.size(); ++i) {
    FixedSource walk(*calendar.date(2026, 12, 10, 9, 30), calendar);
    for (Check check : allChecks())
      walk.settings.health[check] = true;
    for (Check check : failing[i])
      walk.settings.health[check] = false;
    if (i > 0) {
      walk.settings.handles = {"+44 7700 900123"};
      walk.settings.handle = "+44 7700 900123";
    }
    SettingsController settings(walk);
    settings.setDark(dark);
    auto view = makeWalkthroughView(settings);
    if (!view)
      return false;
    view->show();
    ok &= save(*view, folder.filePath(QString("onboarding-step%1-%2.png").arg(i + 1).arg(scheme)));
    settings.setWalkthroughShown(false);
  }
  return ok;
}

// Composer and row menus: the composer with a preview, its reply line, and a
// row's context menu.
bool composerShots(FixedSource& source, bool dark, const QDir& folder) {
  const QString scheme = dark ? "dark" : "light";
  source.clearReply();
  PopoverController controller(source);
  controller.setDark(dark);
  controller.setTab("reminders");
  auto view = makePopoverView(controller);
  if (!view)
    return false;
  view->show();
  view->requestActivate();
  bool ok = true;
  ComposerController& composer = *controller.composer();
  composer.requestFocus();
  composer.setDraft("Call the plumber tomorrow at 5pm #home");
  ok &= save(*view, folder.filePath("composer-preview-" + scheme + ".png"));
  composer.submit();
  ok &= save(*view, folder.filePath("composer-reply-" + scheme + ".png"));
  QObject* menu = view->rootObject()->findChild<QObject*>("rowMenu");
  // Delegates are found through the visual tree, not the object tree.
  std::function<QQuickItem*(QQuickItem*)> find = [&](QQuickItem* item) -> QQuickItem* {
    if (item->objectName() == "check-i-r2-0.0")
      return item;
    for (QQuickItem* child : item->childItems()) {
      if (QQuickItem* found = find(child))
        return found;
    }
    return nullptr;
  };
  QQuickItem* row = find(view->rootObject());
  if (menu && row) {
    QMetaObject::invokeMethod(menu, "show", Q_ARG(QVariant, QString("i-r2-0.0")),
                              Q_ARG(QVariant, controller.rowMenu("i-r2-0.0")),
                              Q_ARG(QVariant, QVariant::fromValue(row)), Q_ARG(QVariant, 60),
                              Q_ARG(QVariant, 12));
  }
  ok &= save(*view, folder.filePath("row-menu-" + scheme + ".png"));
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM",
          qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
  // Kept to the end of the process: Qt Quick's pixmap cache outlives the
  // views and is released with the process.
  static QGuiApplication* app = new QGuiApplication(argc, argv);
  (void)app;
  if (argc != 2) {
    std::fprintf(stderr, "usage: quenbo-screenshots <folder>\n");
    return 2;
  }
  const QDir folder(QString::fromLocal8Bit(argv[1]));
  if (!QDir().mkpath(folder.path())) {
    std::fprintf(stderr, "cannot create %s\n", argv[1]);
    return 1;
  }
  const Calendar calendar = *Calendar::inZone("Europe/London");
  FixedSource source(*calendar.date(2026, 12, 10, 9, 30), calendar);
  fill(source, calendar);
  fillToday(source, calendar);
  FixedSource empty(*calendar.date(2026, 12, 10, 19, 0), calendar);

  bool ok = true;
  for (const bool dark : {false, true}) {
    const QString scheme = dark ? "dark" : "light";
    {
      PopoverController controller(source);
      controller.setDark(dark);
      auto view = makePopoverView(controller);
      if (!view)
        return 1;
      view->show();
      for (EntryTab tab : kAllEntryTabs) {
        controller.setTab(QString::fromUtf8(rawValue(tab).data()));
        ok &= save(*view, folder.filePath(QString("%1-%2.png").arg(rawValue(tab).data(), scheme)));
      }
      // Today overview: the overdue section collapsed.
      controller.setTab("today");
      auto* today = qobject_cast<TodayController*>(controller.today());
      today->toggleOverdue();
      ok &= save(*view, folder.filePath("today-collapsed-" + scheme + ".png"));
      today->toggleOverdue();
      controller.setTab("reminders");
      controller.toggleFilter();
      controller.setQuery("zebra");
      ok &= save(*view, folder.filePath("filter-no-matches-" + scheme + ".png"));
    }
    {
      PopoverController controller(empty);
      controller.setDark(dark);
      auto view = makePopoverView(controller);
      if (!view)
        return 1;
      view->show();
      ok &= save(*view, folder.filePath("empty-today-" + scheme + ".png"));
      controller.setTab("links");
      ok &= save(*view, folder.filePath("empty-links-" + scheme + ".png"));
    }
    // Settings and onboarding.
    ok &= settingsScreenshots(folder, calendar, dark);
    ok &= composerShots(source, dark, folder);
  }
  // Tray icon.
  for (const bool dark : {false, true})
    ok &= saveTrayIcons(folder, dark);
  return ok ? 0 : 1;
}
