#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QKeyEvent>
#include <QQuickItem>
#include <QTest>

#include "support/dates.hpp"
#include "support/items.hpp"
#include "ui/popover_controller.hpp"
#include "ui/popover_view.hpp"
#include "ui/today_controller.hpp"

namespace pavisk::ui {
namespace {

using testing::listedItem;
using testing::newYork;
using testing::nyTime;

// Warnings Qt printed (QML errors, broken bindings, failed images).
std::vector<std::string>& qtWarnings() {
  static std::vector<std::string> warnings;
  return warnings;
}

void recordWarning(QtMsgType type, const QMessageLogContext&, const QString& text) {
  if (type != QtDebugMsg && type != QtInfoMsg)
    qtWarnings().push_back(text.toStdString());
}

QGuiApplication& app() {
  static int argc = 1;
  static char name[] = "tests_ui";
  static char* argv[] = {name, nullptr};
  // Never destroyed: Qt's own clean-up at exit expects the application to
  // outlive the test program's static objects.
  static QGuiApplication* application = [] {
    qInstallMessageHandler(recordWarning);
    return new QGuiApplication(argc, argv);
  }();
  return *application;
}

// An item of the drawn face by its object name (delegates are found through
// the visual tree, not the object tree).
QQuickItem* findItem(QQuickItem* root, const QString& name) {
  if (root->objectName() == name)
    return root;
  for (QQuickItem* child : root->childItems()) {
    if (QQuickItem* found = findItem(child, name))
      return found;
  }
  return nullptr;
}

class PopoverFace : public ::testing::Test {
 protected:
  ~PopoverFace() override {
    for (const std::string& warning : qtWarnings())
      ADD_FAILURE() << "Qt warned: " << warning;
  }

  PopoverFace() : source(nyTime(2026, 12, 10, 9), newYork()) {
    app();
    qtWarnings().clear();
    source.rows[EntryTab::reminders] = {{listedItem("r1", ItemKind::reminder, "Call Mom", "")},
                                        {listedItem("r2", ItemKind::reminder, "Pay rent", "")}};
    source.rows[EntryTab::todos] = {{listedItem("t1", ItemKind::todo, "Buy milk", "Todos")}};
  }

  std::unique_ptr<QQuickView> show(PopoverController& controller) {
    auto view = makePopoverView(controller);
    if (!view)
      return nullptr;
    view->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    view->requestActivate();
    EXPECT_TRUE(QTest::qWaitForWindowActive(view.get()));
    return view;
  }

  FixedSource source;
};

TEST_F(PopoverFace, RendersThreeHundredThirtyWide) {
  PopoverController controller(source);
  auto view = show(controller);
  ASSERT_TRUE(view);
  const QImage grab = view->grabWindow();
  ASSERT_FALSE(grab.isNull());
  EXPECT_EQ(view->width(), 330);
  EXPECT_GE(view->height(), 380);
  // Something beyond the background was drawn.
  const QRgb background = grab.pixel(grab.width() - 2, grab.height() - 2);
  int differing = 0;
  for (int y = 0; y < grab.height(); y += 3) {
    for (int x = 0; x < grab.width(); x += 3)
      differing += grab.pixel(x, y) != background;
  }
  EXPECT_GT(differing, 100);
}

TEST_F(PopoverFace, CtrlDigitsSwitchTabs) {
  PopoverController controller(source);
  auto view = show(controller);
  ASSERT_TRUE(view);
  const char* expected[] = {"today", "events", "reminders", "todos", "tasks", "links", "notes"};
  for (int i = 6; i >= 0; --i) {
    QTest::keyClick(view.get(), static_cast<Qt::Key>(Qt::Key_1 + i), Qt::ControlModifier);
    EXPECT_EQ(controller.tab().toStdString(), expected[i]);
  }
  QTest::keyClick(view.get(), Qt::Key_8, Qt::ControlModifier);
  EXPECT_EQ(controller.tab().toStdString(), "today");
}

TEST_F(PopoverFace, CtrlFOpensTheFilterAndEscClearsIt) {
  PopoverController controller(source);
  auto view = show(controller);
  ASSERT_TRUE(view);
  QTest::keyClick(view.get(), Qt::Key_3, Qt::ControlModifier);
  QTest::keyClick(view.get(), Qt::Key_F, Qt::ControlModifier);
  EXPECT_TRUE(controller.filtering());
  for (char c : std::string("zebra"))
    QTest::keyClick(view.get(), c);
  EXPECT_EQ(controller.query().toStdString(), "zebra");
  EXPECT_EQ(controller.listBody().toStdString(), "noMatches");
  QTest::keyClick(view.get(), Qt::Key_Escape);
  EXPECT_FALSE(controller.filtering());
  EXPECT_TRUE(controller.query().isEmpty());
  EXPECT_EQ(controller.listBody().toStdString(), "rows");
}

TEST_F(PopoverFace, TickingShowsAtOnceAndAFailedTickFallsBack) {
  PopoverController controller(source);
  controller.setTab("reminders");
  controller.toggleRow("i-r1-0.0");
  ASSERT_EQ(source.completionCalls.size(), 1u);
  EXPECT_EQ(source.completionCalls[0], std::make_pair(std::string("r1"), true));
  EXPECT_TRUE(controller.rows()[0].toMap()["done"].toBool());

  // The refreshed item arrives done: the tick is settled and stays done.
  PavItem done = listedItem("r1", ItemKind::reminder, "Call Mom", "");
  done.completed = true;
  source.rows[EntryTab::reminders][0] = {done};
  controller.reload();
  EXPECT_TRUE(controller.rows()[0].toMap()["done"].toBool());

  // A call that fails leaves the row as it really is; the next click asks for
  // the same change again rather than its opposite.
  source.failing = true;
  controller.toggleRow("i-r2-0.0");
  EXPECT_FALSE(controller.rows()[1].toMap()["done"].toBool());
  controller.toggleRow("i-r2-0.0");
  ASSERT_EQ(source.completionCalls.size(), 3u);
  EXPECT_EQ(source.completionCalls[1], std::make_pair(std::string("r2"), true));
  EXPECT_EQ(source.completionCalls[2], std::make_pair(std::string("r2"), true));
}

TEST_F(PopoverFace, ClickingARowsCheckCallsTheModelOnce) {
  PopoverController controller(source);
  controller.setTab("reminders");
  auto view = show(controller);
  ASSERT_TRUE(view);
  QQuickItem* check = findItem(view->rootObject(), "check-i-r2-0.0");
  ASSERT_TRUE(check);
  const QPointF centre = check->mapToScene(QPointF(check->width() / 2, check->height() / 2));
  QTest::mouseClick(view.get(), Qt::LeftButton, {}, centre.toPoint());
  ASSERT_EQ(source.completionCalls.size(), 1u);
  EXPECT_EQ(source.completionCalls[0], std::make_pair(std::string("r2"), true));
  EXPECT_TRUE(controller.rows()[1].toMap()["done"].toBool());
}

TEST_F(PopoverFace, BadInputLeavesItUsable) {
  std::vector<Entry> many;
  for (int i = 0; i < 300; ++i) {
    many.push_back(
        {listedItem("m" + std::to_string(i), ItemKind::todo,
                    std::string(400, 'x') + " \u05e9\u05dc\u05d5\u05dd \U0001F600", "Home")});
  }
  source.rows[EntryTab::todos] = many;
  PopoverController controller(source);
  controller.setTab("todos");
  auto view = show(controller);
  ASSERT_TRUE(view);
  EXPECT_EQ(controller.rows().size(), 300);
  EXPECT_LE(view->height(), 580);
  EXPECT_FALSE(view->grabWindow().isNull());
}

// Today overview.

class TodayFace : public PopoverFace {
 protected:
  TodayFace() {
    const Date now = nyTime(2026, 12, 10, 9);
    TodayData& today = source.todayLists;
    today.hasAnyEntries = true;
    PavItem rent = listedItem("r9", ItemKind::reminder, "Pay rent", "Reminders");
    rent.due = nyTime(2026, 12, 8, 9);
    PavItem call = listedItem("r8", ItemKind::reminder, "Call the plumber", "Home");
    call.due = nyTime(2026, 12, 9, 17);
    today.overdue = {rent, call};
    today.dueToday = {listedItem("t1", ItemKind::todo, "Buy milk", "Todos")};
    PavItem review = listedItem("e1", ItemKind::event, "Design review", "Work");
    review.start = now.adding(25 * 60);
    review.end = now.adding(85 * 60);
    review.location = "Room 4";
    PavItem lunch = listedItem("e2", ItemKind::event, "Lunch with Mirel", "Personal");
    lunch.start = now.adding(4 * 3600);
    lunch.end = now.adding(5 * 3600);
    today.events = {review, lunch};
    today.nextEvent = review;
    Bookmark link;
    link.id = 1;
    link.url = *Url::parse("https://quiet.example/desks");
    link.title = "Tidy desks";
    link.site = "Quiet";
    link.createdAt = now.adding(-3600);
    today.bookmarks = {link};
    InboxNote note;
    note.id = 2;
    note.text = "The garage code is 5930";
    note.createdAt = now.adding(-600);
    today.notes = {note};
    today.completedToday = 2;
    today.completionDates = {now.adding(-86400), now.adding(-2 * 86400)};
  }

  static TodayController& todayOf(PopoverController& controller) {
    return *qobject_cast<TodayController*>(controller.today());
  }

  static void click(QQuickView& view, QQuickItem* item, double x) {
    const QPointF at = item->mapToScene(QPointF(x, item->height() / 2));
    QTest::mouseClick(&view, Qt::LeftButton, {}, at.toPoint());
  }
};

TEST_F(TodayFace, ShowsTheOverviewWithItsCardsSectionsAndStickers) {
  PopoverController controller(source);
  auto view = show(controller);
  ASSERT_TRUE(view);
  QQuickItem* root = view->rootObject();
  for (const char* name : {"todayOverview", "daySummary", "overdueSection", "nextEventCard",
                           "calendarSection", "section-todos", "section-links", "section-notes",
                           "row-b-1", "row-n-2", "streakChip"}) {
    QQuickItem* item = findItem(root, name);
    ASSERT_TRUE(item) << name;
    EXPECT_TRUE(item->isVisible()) << name;
  }
  EXPECT_EQ(findItem(root, "countdown")->property("text").toString().toStdString(), "in 25 min");
  EXPECT_EQ(findItem(root, "summaryHeadline")->property("text").toString().toStdString(),
            "Nice start, keep going");
  // The stickers of the section headers are drawn from the resources.
  QQuickItem* bell = findItem(root, "sticker-calendar");
  ASSERT_TRUE(bell);
  EXPECT_EQ(bell->property("status").toInt(), 1);  // Image.Ready
  EXPECT_FALSE(findItem(root, "closingLine")->isVisible());

  // A link opens its address, a note the dashboard.
  click(*view, findItem(root, "row-b-1"), 200);
  click(*view, findItem(root, "row-n-2"), 200);
  EXPECT_EQ(source.opened,
            (std::vector<std::string>{"link https://quiet.example/desks", "note 2"}));
}

TEST_F(TodayFace, CollapsingOverdueIsStoredAndOutlivesTheController) {
  {
    PopoverController controller(source);
    auto view = show(controller);
    ASSERT_TRUE(view);
    QQuickItem* header = findItem(view->rootObject(), "overdueHeader");
    ASSERT_TRUE(header);
    EXPECT_GT(findItem(view->rootObject(), "overdueRows")->height(), 0);
    // The empty space right of the chevron toggles too.
    click(*view, header, header->width() - 10);
    EXPECT_FALSE(todayOf(controller).showOverdue());
    EXPECT_EQ(source.storedShowOverdue, false);
    EXPECT_EQ(findItem(view->rootObject(), "overdueRows")->height(), 0);
  }
  PopoverController again(source);
  auto view = show(again);
  ASSERT_TRUE(view);
  EXPECT_FALSE(todayOf(again).showOverdue());
  EXPECT_EQ(findItem(view->rootObject(), "overdueRows")->height(), 0);
  click(*view, findItem(view->rootObject(), "overdueHeader"), 20);
  EXPECT_EQ(source.storedShowOverdue, true);
  EXPECT_GT(findItem(view->rootObject(), "overdueRows")->height(), 0);
}

TEST_F(TodayFace, TickingAnOverdueRowAndFilteringToNothing) {
  PopoverController controller(source);
  auto view = show(controller);
  ASSERT_TRUE(view);
  QQuickItem* check = findItem(view->rootObject(), "check-i-r9-0.0");
  ASSERT_TRUE(check);
  click(*view, check, check->width() / 2);
  ASSERT_EQ(source.completionCalls.size(), 1u);
  EXPECT_EQ(source.completionCalls[0], std::make_pair(std::string("r9"), true));
  EXPECT_TRUE(todayOf(controller).overdue()["rows"].toList()[0].toMap()["done"].toBool());
  // A tick the model refuses shows the item as it really is again.
  source.failing = true;
  todayOf(controller).toggleRow("i-r8-0.0");
  ASSERT_EQ(source.completionCalls.size(), 2u);
  EXPECT_EQ(source.completionCalls[1], std::make_pair(std::string("r8"), true));
  EXPECT_FALSE(todayOf(controller).overdue()["rows"].toList()[1].toMap()["done"].toBool());

  controller.toggleFilter();
  controller.setQuery("  zebra ");
  QQuickItem* closing = findItem(view->rootObject(), "closingText");
  ASSERT_TRUE(closing);
  EXPECT_EQ(closing->property("text").toString().toStdString(),
            "No matches for \u201czebra\u201d today");
  EXPECT_TRUE(closing->isVisible());
  EXPECT_FALSE(findItem(view->rootObject(), "daySummary")->isVisible());
}

TEST_F(TodayFace, EmptyTodayShowsTheEmptyState) {
  source.todayLists = {};
  source.rows.clear();
  PopoverController controller(source);
  auto view = show(controller);
  ASSERT_TRUE(view);
  EXPECT_TRUE(todayOf(controller).emptyState());
  EXPECT_FALSE(findItem(view->rootObject(), "todayOverview")->isVisible());
  EXPECT_FALSE(findItem(view->rootObject(), "nextEventCard")->isVisible());
}

}  // namespace
}  // namespace pavisk::ui
