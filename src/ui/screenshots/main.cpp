// quenbo-screenshots <folder>: draws the popover's views without a display,
// each over a fresh fixed set of entries, and writes one PNG per view and
// appearance into the folder. For reviewing the look of the popover.

#include <QDir>
#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QQuickItem>
#include <QQuickView>
#include <QTimer>
#include <cstdio>
#include <functional>
#include <memory>

#include "ui/popover_controller.hpp"
#include "ui/popover_shell.hpp"
#include "ui/popover_view.hpp"
#include "ui/presenters/entry_tabs.hpp"
#include "ui/settings_view.hpp"
#include "ui/today_controller.hpp"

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
  PavItem passport = item("r3", ItemKind::reminder, "Renew passport ⚠️", "Reminders");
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
                                  {item("t2", ItemKind::todo, "🎙 Transcribe the voice memo", "Errands")}};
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
  note.title = "Garage 💤";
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
  v.calendarRoot = "/home/mirel/.local/share/calendars";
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
      {3, at(9, 7, 45), "remind me", "⚠️ Couldn't reach the calendars.", Outcome::failed},
  };
}

// What every picture starts from: a fresh source, so that nothing one
// picture changed (a tab stored, a reply shown, a filter, a collapsed
// section) reaches the next one, in the same appearance or the other.
struct Fixture {
  Calendar calendar;
  // 9:30 on the 10th: every list, the Today overview and the settings.
  std::unique_ptr<FixedSource> filled() const {
    auto source = std::make_unique<FixedSource>(*calendar.date(2026, 12, 10, 9, 30), calendar);
    fill(*source, calendar);
    fillToday(*source, calendar);
    fillSettings(*source, calendar);
    source->preferences["onboarded"] = "true";
    source->tags = {"home", "money", "reading", "work"};
    return source;
  }
  // 19:00 on the 10th, nothing saved.
  std::unique_ptr<FixedSource> empty() const {
    return std::make_unique<FixedSource>(*calendar.date(2026, 12, 10, 19, 0), calendar);
  }
};

using Prepare = std::function<void(PopoverController&, QQuickView&)>;
using MakeView = std::unique_ptr<QQuickView> (*)(PopoverController&);

// One picture of a view over `source` (the main face, or the popover card
// with its settings face behind), set up by `prepare` first.
bool shot(FixedSource& source, MakeView make, bool dark, const QString& path,
          const Prepare& prepare) {
  PopoverController controller(source);
  controller.setDark(dark);
  auto view = make(controller);
  if (!view)
    return false;
  view->rootObject()->setProperty("animated", false);  // the card rests at once
  view->show();
  view->requestActivate();
  prepare(controller, *view);
  return save(*view, path);
}
bool faceShot(FixedSource& source, bool dark, const QString& path, const Prepare& prepare) {
  return shot(source, makePopoverView, dark, path, prepare);
}
bool cardShot(FixedSource& source, bool dark, const QString& path, const Prepare& prepare) {
  return shot(source, makePopoverCardView, dark, path, prepare);
}

// Opens the context menu of the row `rowId` at a point of the row.
void openRowMenu(QQuickView& view, const QString& rowId, const QString& rowItem) {
  QQuickItem* row = findItemNamed(view.rootObject(), rowItem);
  if (!row) {
    std::fprintf(stderr, "no row %s\n", qPrintable(rowItem));
    return;
  }
  QMetaObject::invokeMethod(view.rootObject(), "showRowMenu", Q_ARG(QVariant, rowId),
                            Q_ARG(QVariant, QVariant::fromValue(row)), Q_ARG(QVariant, 60),
                            Q_ARG(QVariant, 12));
}

// A click at the middle of the item named `name`, as the pointer would,
// where the window draws it (a page just shown places its items when the
// window draws).
void clickItem(QQuickView& view, const QString& name) {
  view.grabWindow();
  QQuickItem* target = findItemNamed(view.rootObject(), name);
  if (!target) {
    std::fprintf(stderr, "no item %s\n", qPrintable(name));
    return;
  }
  const QPointF at = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
  const QPointF global = view.mapToGlobal(at.toPoint());
  for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
    QMouseEvent event(type, at, global, Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(&view, &event);
  }
}

// Keys typed on the keyboard, into whatever has the keyboard focus.
void typeKeys(QQuickView& view, const QString& keys) {
  for (const QChar key : keys) {
    for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
      QKeyEvent event(type, 0, Qt::NoModifier, QString(key));
      QCoreApplication::sendEvent(&view, &event);
    }
  }
}

// The main face on every tab and in its other states.
bool mainFaceShots(const Fixture& fixture, const QDir& folder, bool dark) {
  const QString scheme = dark ? "dark" : "light";
  bool ok = true;
  for (EntryTab tab : kAllEntryTabs) {
    const QString name = QString::fromUtf8(rawValue(tab).data());
    ok &= faceShot(*fixture.filled(), dark, folder.filePath(name + "-" + scheme + ".png"),
                   [&](PopoverController& c, QQuickView&) { c.setTab(name); });
  }
  // Today overview: the overdue section collapsed.
  ok &= faceShot(*fixture.filled(), dark, folder.filePath("today-collapsed-" + scheme + ".png"),
                 [](PopoverController& c, QQuickView&) {
                   qobject_cast<TodayController*>(c.today())->toggleOverdue();
                 });
  ok &= faceShot(*fixture.filled(), dark, folder.filePath("filter-no-matches-" + scheme + ".png"),
                 [](PopoverController& c, QQuickView&) {
                   c.setTab("reminders");
                   c.toggleFilter();
                   c.setQuery("zebra");
                 });
  ok &= faceShot(*fixture.empty(), dark, folder.filePath("empty-today-" + scheme + ".png"),
                 [](PopoverController&, QQuickView&) {});
  ok &= faceShot(*fixture.empty(), dark, folder.filePath("empty-links-" + scheme + ".png"),
                 [](PopoverController& c, QQuickView&) { c.setTab("links"); });
  return ok;
}

// The settings face of the popover card on each tab, the Settings window on
// each tab, the main face with what setup still lacks and the walkthrough at
// each of its steps.
bool settingsScreenshots(const Fixture& fixture, const QDir& folder, bool dark) {
  const Calendar& calendar = fixture.calendar;
  const QString scheme = dark ? "dark" : "light";
  bool ok = true;
  for (SettingsTab tab : kAllSettingsTabs) {
    const QString name = QString::fromUtf8(rawValue(tab).data());
    ok &= cardShot(*fixture.filled(), dark,
                   folder.filePath(QString("settings-%1-%2.png").arg(name, scheme)),
                   [&](PopoverController& c, QQuickView&) {
                     c.settingsController()->open();
                     c.settingsController()->setTab(name);
                   });
  }
  for (SettingsTab tab : kAllSettingsTabs) {
    auto source = fixture.filled();
    SettingsController settings(*source);
    settings.setDark(dark);
    settings.setTab(QString::fromUtf8(rawValue(tab).data()));
    auto view = makeSettingsWindowView(settings);
    if (!view)
      return false;
    view->show();
    ok &= save(*view, folder.filePath(
                          QString("settings-window-%1-%2.png").arg(rawValue(tab).data(), scheme)));
  }
  // A choice menu of the settings face open.
  ok &= cardShot(*fixture.filled(), dark, folder.filePath("settings-chip-menu-" + scheme + ".png"),
                 [](PopoverController& c, QQuickView& view) {
                   c.settingsController()->open();
                   c.settingsController()->setTab("alerts");
                   clickItem(view, "alertModeChip");
                 });
  // Quiet hours just switched on: the Start and End chips under the row.
  {
    auto quiet = fixture.filled();
    quiet->settings.alertSettings.quietHours.reset();
    ok &= cardShot(*quiet, dark, folder.filePath("settings-quiet-on-" + scheme + ".png"),
                   [](PopoverController& c, QQuickView& view) {
                     c.settingsController()->open();
                     c.settingsController()->setTab("alerts");
                     clickItem(view, "quietSwitch");
                   });
  }
  // The main face with what setup still lacks.
  {
    auto lacking = fixture.filled();
    lacking->settings.health[Check::reminders] = false;
    lacking->settings.healthNote[Check::reminders] = "The calendar folder can't be written.";
    ok &= cardShot(*lacking, dark, folder.filePath("setup-checklist-" + scheme + ".png"),
                   [](PopoverController& c, QQuickView&) { c.setTab("reminders"); });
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
  }
  // The walkthrough while the handle is being typed: the Messages database
  // appeared between two keys, and the field kept the keyboard and the text.
  {
    FixedSource walk(*calendar.date(2026, 12, 10, 9, 30), calendar);
    for (Check check : allChecks())
      walk.settings.health[check] = check != Check::messages && check != Check::chatDB &&
                                    check != Check::selfChat && check != Check::intelligence;
    SettingsController settings(walk);
    settings.setDark(dark);
    auto view = makeWalkthroughView(settings);
    if (!view)
      return false;
    view->show();
    view->requestActivate();
    clickItem(*view, "onboardingHandle");
    typeKeys(*view, "+155512");
    walk.settings.health[Check::chatDB] = true;
    walk.notify();
    QCoreApplication::processEvents();
    typeKeys(*view, "34");
    ok &= save(*view, folder.filePath("onboarding-typing-" + scheme + ".png"));
  }
  return ok;
}

// Composer and row menus: the composer with a preview, its reply line, and
// the context menus of an item row, a link row and a note row.
bool composerShots(const Fixture& fixture, const QDir& folder, bool dark) {
  const QString scheme = dark ? "dark" : "light";
  bool ok = true;
  const auto draft = [](PopoverController& c) {
    c.setTab("reminders");
    ComposerController& composer = *c.composer();
    composer.requestFocus();
    composer.setDraft("Call the plumber tomorrow at 5pm #home");
  };
  ok &= faceShot(*fixture.filled(), dark, folder.filePath("composer-preview-" + scheme + ".png"),
                 [&](PopoverController& c, QQuickView&) { draft(c); });
  ok &= faceShot(*fixture.filled(), dark, folder.filePath("composer-reply-" + scheme + ".png"),
                 [&](PopoverController& c, QQuickView&) {
                   draft(c);
                   c.composer()->submit();
                 });
  ok &= faceShot(*fixture.filled(), dark, folder.filePath("row-menu-" + scheme + ".png"),
                 [](PopoverController& c, QQuickView& view) {
                   c.setTab("reminders");
                   openRowMenu(view, "i-r2-0.0", "check-i-r2-0.0");
                 });
  ok &= faceShot(*fixture.filled(), dark, folder.filePath("snooze-menu-" + scheme + ".png"),
                 [](PopoverController& c, QQuickView& view) {
                   c.setTab("reminders");
                   QObject* menu = view.rootObject()->findChild<QObject*>("rowMenu");
                   QQuickItem* row = findItemNamed(view.rootObject(), "check-i-r2-0.0");
                   if (!menu || !row)
                     return;
                   QMetaObject::invokeMethod(
                       menu, "show", Q_ARG(QVariant, "i-r2-0.0"), Q_ARG(QVariant, c.snoozeMenu()),
                       Q_ARG(QVariant, QVariant::fromValue(row)), Q_ARG(QVariant, 0),
                       Q_ARG(QVariant, row->height()));
                 });
  ok &= faceShot(*fixture.filled(), dark, folder.filePath("tag-menu-" + scheme + ".png"),
                 [&](PopoverController& c, QQuickView& view) {
                   draft(c);
                   clickItem(view, "tagMenu");
                 });
  // Today: the context menu of an overdue row, as on its own tab.
  {
    auto today = fixture.filled();
    const QString late = QString::fromStdString(rowId(Entry{today->todayLists.overdue.at(0)}));
    ok &= faceShot(*today, dark, folder.filePath("today-menu-" + scheme + ".png"),
                   [&late](PopoverController&, QQuickView& view) {
                     openRowMenu(view, late, "check-" + late);
                   });
  }
  ok &= faceShot(*fixture.filled(), dark, folder.filePath("links-menu-" + scheme + ".png"),
                 [](PopoverController& c, QQuickView& view) {
                   c.setTab("links");
                   openRowMenu(view, "b-1", "row-b-1");
                 });
  ok &= faceShot(*fixture.filled(), dark, folder.filePath("notes-menu-" + scheme + ".png"),
                 [](PopoverController& c, QQuickView& view) {
                   c.setTab("notes");
                   openRowMenu(view, "n-1", "row-n-1");
                 });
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
  const Fixture fixture{*Calendar::inZone("Europe/London")};
  bool ok = true;
  for (const bool dark : {false, true}) {
    ok &= mainFaceShots(fixture, folder, dark);
    // Settings and onboarding.
    ok &= settingsScreenshots(fixture, folder, dark);
    ok &= composerShots(fixture, folder, dark);
  }
  // Tray icon.
  for (const bool dark : {false, true})
    ok &= saveTrayIcons(folder, dark);
  return ok ? 0 : 1;
}
