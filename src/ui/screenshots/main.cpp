// quenbo-screenshots <folder>: draws the popover's main face without a
// display, over a fixed set of entries, and writes one PNG per view and
// appearance into the folder. For reviewing the look of the popover.

#include <QDir>
#include <QEventLoop>
#include <QGuiApplication>
#include <QQuickView>
#include <QQuickItem>
#include <QTimer>
#include <cstdio>
#include <functional>

#include "ui/popover_controller.hpp"
#include "ui/popover_view.hpp"
#include "ui/presenters/entry_tabs.hpp"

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
    ok &= composerShots(source, dark, folder);
  }
  return ok ? 0 : 1;
}
