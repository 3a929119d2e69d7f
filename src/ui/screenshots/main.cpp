// quenbo-screenshots <folder>: draws the popover's main face without a
// display, over a fixed set of entries, and writes one PNG per view and
// appearance into the folder. For reviewing the look of the popover.

#include <QDir>
#include <QEventLoop>
#include <QGuiApplication>
#include <QQuickView>
#include <QTimer>
#include <cstdio>

#include "ui/popover_controller.hpp"
#include "ui/popover_shell.hpp"
#include "ui/popover_view.hpp"
#include "ui/presenters/entry_tabs.hpp"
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
  }
  // Tray icon.
  for (const bool dark : {false, true})
    ok &= saveTrayIcons(folder, dark);
  return ok ? 0 : 1;
}
