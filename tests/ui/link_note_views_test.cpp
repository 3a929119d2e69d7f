// The rows of saved links and notes as drawn on the Today, Links and Notes
// tabs: clicks, context menus, deletion, pictures loaded from a local web
// server, and titles that look like markup drawn as their characters.

#include <gtest/gtest.h>

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QTest>
#include <algorithm>

#include "support/local_http_server.hpp"
#include "qt_test_app.hpp"
#include "support/dates.hpp"
#include "support/items.hpp"
#include "ui/popover_controller.hpp"
#include "ui/popover_view.hpp"
#include "ui/today_controller.hpp"

namespace pavisk::ui {
namespace {

using testing::listedItem;
using testing::LocalHttpServer;
using testing::newYork;
using testing::nyTime;

using qt_test::drawn;
using qt_test::findItem;
using qt_test::qtWarnings;
using qt_test::testApplication;
using qt_test::textsContaining;

const char* const kLinkAddress = "https://quiet.example/desks";

// Sets up one link with id 1 and one note with id 2, whose rows are named "row-b-1" and "row-n-2".
// A PopoverController reads them from a FixedSource, which also records what it was asked: calls
// holds requests to the model, opened holds what was handed on to be opened. A test adjusts the
// source first, then creates the controller, picks the tab and shows the view.
class LinkNoteViews : public ::testing::Test {
 protected:
  LinkNoteViews() : source(nyTime(2026, 12, 10, 9), newYork()) {
    // Comes first because the clipboard below needs a running QGuiApplication. Warnings and
    // clipboard outlive a single test, so both are cleared before each one.
    testApplication();
    qtWarnings().clear();
    QGuiApplication::clipboard()->clear();
    // The same moment as the source's clock, which makes the link an hour old and the note ten
    // minutes old on every run.
    const Date now = nyTime(2026, 12, 10, 9);
    link.id = 1;
    link.url = *Url::parse(kLinkAddress);
    link.title = "Tidy desks";
    link.site = "Quiet";
    link.summary = "A short essay on small workspaces.";
    link.createdAt = now.adding(-3600);
    note.id = 2;
    note.title = "Garage";
    note.text = "The **code** is 5930";
    note.createdAt = now.adding(-600);
    setLists();
  }
  // Runs after the test body has destroyed its view and controller, so warnings raised while those
  // are torn down fail the test as well.
  ~LinkNoteViews() override {
    for (const std::string& warning : qt_test::warningsAtTheEnd())
      ADD_FAILURE() << "Qt warned: " << warning;
  }

  // The link and the note on their tabs and in the Today overview.
  void setLists() {
    // Call this again after changing link or note, and before the controller is created, as the
    // picture and markup tests do. Otherwise the source still lists the earlier values.
    source.rows[EntryTab::links] = {{link}};
    source.rows[EntryTab::notes] = {{note}};
    source.todayLists.hasAnyEntries = true;
    source.todayLists.bookmarks = {link};
    source.todayLists.notes = {note};
  }

  // A source of its own for one case, with the same lists.
  std::unique_ptr<FixedSource> fresh() const {
    // Takes over the rows and the Today lists but not the recorded calls or opened entries. Each
    // case therefore starts with empty records, and a deletion in one can't empty the list of the
    // next.
    auto copy = std::make_unique<FixedSource>(nyTime(2026, 12, 10, 9), newYork());
    copy->rows = source.rows;
    copy->todayLists = source.todayLists;
    return copy;
  }

  // The caller owns the view. The tests declare the controller before it, so the view is destroyed
  // first.
  static std::unique_ptr<QQuickView> show(PopoverController& controller) {
    return qt_test::shownPopover(controller);
  }

  // The row of that name shown on the tab, scrolled into view (the composer
  // covers the foot of the list).
  static QQuickItem* rowInView(QQuickView& view, const QString& name) {
    QQuickItem* root = view.rootObject();
    QQuickItem* row = qt_test::findShownItem(root, name);
    QQuickItem* list = findItem(root, "entryList");
    // Null means that the row isn't shown or there is no list, so callers assert the result before
    // clicking.
    if (!row || !list)
      return nullptr;
    qt_test::scrollIntoView(list, row);
    return row;
  }

  static void click(QQuickView& view, QQuickItem* item, Qt::MouseButton button, double x = 120) {
    // The point is 12 down from the top of the item, or half its height if that is less: a row 60
    // high is hit at 12, an entry 20 high at 10. It is mapped to the scene because the mouse event
    // goes to the window, not to the item.
    const QPointF at = item->mapToScene(QPointF(x, std::min(12.0, item->height() / 2)));
    QTest::mouseClick(&view, button, {}, at.toPoint());
  }

  FixedSource source;
  Bookmark link;
  InboxNote note;
};

TEST_F(LinkNoteViews, AClickOpensTheLinkOrTheNoteOnEveryTab) {
  struct Case {
    const char* tab;
    const char* row;
    std::string opened;
  };
  const Case cases[] = {
      {"today", "row-b-1", std::string("link ") + kLinkAddress},
      {"links", "row-b-1", std::string("link ") + kLinkAddress},
      {"today", "row-n-2", "note 2"},
      {"notes", "row-n-2", "note 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.tab) + " " + c.row);
    // One source serves all four cases, so the record of the case before has to go, or the exact
    // comparison below would fail.
    source.opened.clear();
    PopoverController controller(source);
    // The tab is chosen before the view exists, so the first thing drawn is already the wanted
    // list.
    controller.setTab(c.tab);
    auto view = show(controller);
    ASSERT_TRUE(view);
    QQuickItem* row = rowInView(*view, c.row);
    ASSERT_TRUE(row);
    click(*view, row, Qt::LeftButton);
    EXPECT_EQ(source.opened, std::vector<std::string>{c.opened});
    // Opening something is recorded in opened; it must not reach the model as a request too.
    EXPECT_TRUE(source.calls.empty());
  }
}

TEST_F(LinkNoteViews, TheLinksTabShowsThePreviewCardAndTheNotesTabATiltedTile) {
  PopoverController controller(source);
  controller.setTab("links");
  auto view = show(controller);
  ASSERT_TRUE(view);
  // Searches below the row from here on, so a card or favicon of another row can't be taken for
  // this one.
  QQuickItem* row = qt_test::findShownItem(view->rootObject(), "row-b-1");
  ASSERT_TRUE(row);
  QQuickItem* card = findItem(row, "linkPreview");
  ASSERT_TRUE(card);
  EXPECT_TRUE(card->isVisible());
  EXPECT_EQ(findItem(card, "cardText")->property("text").toString().toStdString(),
            "A short essay on small workspaces.");
  // Without a picture of its own the row keeps the tile with the link symbol.
  EXPECT_FALSE(findItem(row, "favicon")->isVisible());

  // The Today overview lists the same link without its card.
  controller.setTab("today");
  // Looked up anew after the switch, since the item found earlier belonged to the list of the
  // other tab and may be gone.
  QQuickItem* todayRow = findItem(view->rootObject(), "row-b-1");
  ASSERT_TRUE(todayRow);
  EXPECT_FALSE(findItem(todayRow, "linkPreview")->isVisible());

  controller.setTab("notes");
  QQuickItem* tile = findItem(findItem(view->rootObject(), "row-n-2"), "noteTile");
  ASSERT_TRUE(tile);
  // Degrees, where a negative angle tilts the tile anticlockwise.
  EXPECT_EQ(tile->rotation(), -6);
}

TEST_F(LinkNoteViews, EveryEntryOfTheRowMenusCallsTheModelOnce) {
  // What one menu entry must lead to. An empty clipboard means that the entry has to leave the
  // clipboard alone, and rowLeaves that the row must be gone afterwards.
  struct Choice {
    const char* action;
    std::vector<std::string> calls;   // asked of the model
    std::vector<std::string> opened;  // handed to the system or the dashboard
    std::string clipboard;
    bool rowLeaves;
  };
  // "openInDashboard" differs between the kinds: for a link the model is asked to open the links
  // page, for a note the note itself is opened, so it lands in the other record.
  const std::vector<Choice> linkChoices = {
      {"openLink", {}, {std::string("link ") + kLinkAddress}, "", false},
      {"openInDashboard", {"openInDashboard links"}, {}, "", false},
      {"copyLink", {}, {}, kLinkAddress, false},
      {"remove", {"deleteBookmark 1"}, {}, "", true},
  };
  const std::vector<Choice> noteChoices = {
      {"openInDashboard", {}, {"note 2"}, "", false},
      {"copyNote", {}, {}, "Garage\nThe **code** is 5930", false},
      {"remove", {"deleteNote 2"}, {}, "", true},
  };
  struct Place {
    const char* tab;
    const char* row;
    const std::vector<Choice>* choices;
  };
  // The same choices are expected on the kind's own tab and in the Today overview.
  const Place places[] = {
      {"today", "row-b-1", &linkChoices},
      {"links", "row-b-1", &linkChoices},
      {"today", "row-n-2", &noteChoices},
      {"notes", "row-n-2", &noteChoices},
  };
  for (const Place& place : places) {
    for (const Choice& choice : *place.choices) {
      SCOPED_TRACE(std::string(place.tab) + " " + place.row + " " + choice.action);
      // Every choice gets a new source, controller and view, because an entry such as "remove"
      // changes the list the next one would need.
      auto own = this->fresh();
      FixedSource& fresh = *own;
      // A marker text: if it is still there at the end, the entry copied nothing.
      QGuiApplication::clipboard()->setText("before");
      PopoverController controller(fresh);
      controller.setTab(place.tab);
      auto view = show(controller);
      ASSERT_TRUE(view);
      QQuickItem* row = rowInView(*view, place.row);
      ASSERT_TRUE(row);

      // A secondary click opens the row's menu with every entry of its kind.
      click(*view, row, Qt::RightButton);
      QQuickItem* entry = qt_test::placedMenuEntry(*view, QString("menu-") + choice.action);
      ASSERT_TRUE(entry);
      for (const Choice& other : *place.choices)
        EXPECT_TRUE(findItem(view->contentItem(), QString("menu-") + other.action)) << other.action;
      // The entry is named after its action, "remove", but the user reads "Delete".
      EXPECT_EQ(findItem(view->contentItem(), "menu-remove")->property("text").toString(),
                "Delete");

      // Aims at the middle of the entry, since the default of 120 across could fall outside a
      // narrow one.
      click(*view, entry, Qt::LeftButton, entry->width() / 2);
      // Compares the whole records, so a second call or an additional one fails as much as a
      // missing one.
      EXPECT_EQ(fresh.calls, choice.calls);
      EXPECT_EQ(fresh.opened, choice.opened);
      const std::string pasted = QGuiApplication::clipboard()->text().toStdString();
      EXPECT_EQ(pasted, choice.clipboard.empty() ? "before" : choice.clipboard);
      // Draws once more first, so the lookup below sees the list as it is after the action.
      qt_test::drawNow(*view);
      EXPECT_EQ(qt_test::findShownItem(view->rootObject(), place.row) == nullptr,
                choice.rowLeaves);
    }
  }
}

TEST_F(LinkNoteViews, ADeletedLinkOrNoteLeavesAtOnceAndAFailureBringsItBack) {
  // The controller takes the bare id such as "b-1", while the drawn item is named with "row-" in
  // front of it.
  struct Case {
    const char* tab;
    const char* rowId;
    std::string call;
  };
  const Case cases[] = {
      {"links", "b-1", "deleteBookmark 1"},
      {"notes", "n-2", "deleteNote 2"},
      {"today", "b-1", "deleteBookmark 1"},
      {"today", "n-2", "deleteNote 2"},
  };
  for (const Case& c : cases) {
    for (const bool fails : {false, true}) {
      SCOPED_TRACE(std::string(c.tab) + " " + c.rowId + (fails ? " failing" : " saved"));
      auto own = this->fresh();
      FixedSource& fresh = *own;
      // Holds back the model's answer until answerHeld, which gives the test time to look at the
      // lists in between. Whether that answer is a failure is set by the next line.
      fresh.holdAnswers = true;
      fresh.failing = fails;
      PopoverController controller(fresh);
      controller.setTab(c.tab);
      auto view = show(controller);
      ASSERT_TRUE(view);
      const QString row = QString("row-") + c.rowId;
      ASSERT_TRUE(findItem(view->rootObject(), row));

      // Calls the action directly; the way through the menu is covered by the test above.
      controller.rowAction(c.rowId, "remove");
      EXPECT_EQ(fresh.calls, std::vector<std::string>{c.call});
      // Gone from every list before the model has answered.
      EXPECT_FALSE(findItem(view->rootObject(), row));
      // The link and the note are each listed on their own tab and in the Today overview, so a
      // removal that touched just the list on show would be caught here.
      for (const char* other : {"today", "links", "notes"}) {
        controller.setTab(other);
        EXPECT_FALSE(findItem(view->rootObject(), row)) << other;
      }
      // Returns to the tab of the case, because the loop ended on the notes tab and the final
      // lookup has to search the row's own list.
      controller.setTab(c.tab);

      fresh.answerHeld();
      // The model's refresh may still bring the old list once.
      controller.reload();
      // After a failure the row has to be back. After a success it must stay away, even though the
      // reload may have brought the old list.
      EXPECT_EQ(findItem(view->rootObject(), row) != nullptr, fails);
      const std::string reply = controller.composer()->reply().toStdString();
      // The composer's reply tells the user about it: a text starting with "Couldn't" has to
      // appear on failure and must not appear on success.
      EXPECT_EQ(reply.starts_with("Couldn't"), fails) << reply;
    }
  }
}

// A small picture for the web server to answer with.
std::string png() {
  // Drawn and encoded in memory, so the tests need no picture file on disk.
  QImage image(16, 16, QImage::Format_ARGB32);
  image.fill(QColor("#3478f6"));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes.toStdString();
}

// Routes have to be set before the view is shown, since the rows ask for their pictures as soon as
// they are drawn.
void servePicture(LocalHttpServer& server, const std::string& path) {
  LocalHttpServer::Reply reply;
  reply.headers = {{"Content-Type", "image/png"}};
  reply.body = png();
  server.route(path, reply);
}

bool requested(const LocalHttpServer& server, const std::string& path) {
  // Works on its own copy of the list, so both iterators belong to the same one even when the
  // tests call this repeatedly while requests come in.
  const auto paths = server.paths();
  return std::find(paths.begin(), paths.end(), path) != paths.end();
}

TEST_F(LinkNoteViews, TheSiteIconAndThePreviewPictureLoadFromTheWeb) {
  LocalHttpServer server;
  servePicture(server, "/icon.png");
  servePicture(server, "/thumb.png");
  // The address is known once the server exists, so the link is completed here and the lists are
  // set again afterwards.
  link.iconURL = Url::parse(server.url("/icon.png"));
  link.imageURL = Url::parse(server.url("/thumb.png"));
  setLists();
  PopoverController controller(source);
  controller.setTab("links");
  auto view = show(controller);
  ASSERT_TRUE(view);
  QQuickItem* row = qt_test::findShownItem(view->rootObject(), "row-b-1");
  ASSERT_TRUE(row);
  QQuickItem* favicon = findItem(row, "favicon");
  QQuickItem* thumbnail = findItem(row, "thumbnail");
  ASSERT_TRUE(favicon && thumbnail);
  // Pictures from the web load in the background. Waiting for both together keeps the visibility
  // checks below from running while one is still on its way.
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        return favicon->property("status").toInt() == 1 &&
               thumbnail->property("status").toInt() == 1;
      },
      qt_test::kPatienceMs));  // Image.Ready
  EXPECT_TRUE(favicon->isVisible());
  EXPECT_TRUE(thumbnail->isVisible());
  // A ready status alone doesn't tell where a picture came from; the server's own record shows
  // that both were fetched from it.
  EXPECT_TRUE(requested(server, "/icon.png"));
  EXPECT_TRUE(requested(server, "/thumb.png"));
}

// A site without an icon (or no network): the row keeps its link symbol,
// and nothing is said about it (the fixture fails on any Qt warning).
TEST_F(LinkNoteViews, ASiteIconThatCannotBeFetchedLeavesTheSymbolWithoutAWarning) {
  LocalHttpServer server;
  link.iconURL = Url::parse(server.url("/favicon.ico"));  // not served: 404
  link.imageURL = Url::parse(server.url("/missing.png"));
  setLists();
  PopoverController controller(source);
  controller.setTab("links");
  auto view = show(controller);
  ASSERT_TRUE(view);
  QQuickItem* row = qt_test::findShownItem(view->rootObject(), "row-b-1");
  ASSERT_TRUE(row);
  QQuickItem* favicon = findItem(row, "favicon");
  ASSERT_TRUE(favicon);
  // Waits for the error status instead of checking at once: an icon still loading could be hidden
  // too, which would prove nothing. On a timeout the last status is printed.
  EXPECT_TRUE(QTest::qWaitFor([&] { return favicon->property("status").toInt() == 3; },
                              qt_test::kPatienceMs))
      << favicon->property("status").toInt();  // Image.Error
  // Shows that the error came after a real request, and not because the address was never tried.
  EXPECT_TRUE(requested(server, "/favicon.ico"));
  EXPECT_FALSE(favicon->isVisible());
}

TEST_F(LinkNoteViews, TitlesThatLookLikeMarkupAreDrawnAsTheirCharacters) {
  LocalHttpServer server;
  servePicture(server, "/control.png");
  // These pictures have no route, which doesn't matter here: the server records requests for
  // unknown paths too, as the missing favicon above shows.
  const std::string image = "<img src=\"" + server.url("/x.png") + "\">";
  link.title = image + " Tidy desks";
  link.summary = "<img src=\"" + server.url("/y.png") + "\"> A short essay";
  note.title = "<h1>Huge</h1>";
  note.summary = "<b>bold</b> words";
  setLists();
  // A reminder with the same heading as the note, listed on its own tab and under today's due
  // items, so the rows of reminders are covered as well.
  PavItem huge = listedItem("r1", ItemKind::reminder, "<h1>Huge</h1>", "Reminders");
  huge.due = nyTime(2026, 12, 10, 17);
  huge.dueHasTime = true;
  source.rows[EntryTab::reminders] = {{huge}};
  source.todayLists.dueToday = {huge};

  PopoverController controller(source);
  auto view = show(controller);
  ASSERT_TRUE(view);
  struct Case {
    const char* tab;
    std::vector<QString> markers;
  };
  // The markers are the tags that must appear as visible characters on each tab.
  const Case cases[] = {
      {"today", {"<img", "<h1>"}},
      {"links", {"<img"}},
      {"reminders", {"<h1>"}},
      {"notes", {"<h1>", "<b>"}},
  };
  for (const Case& c : cases) {
    controller.setTab(c.tab);
    for (const QString& marker : c.markers) {
      SCOPED_TRACE(std::string(c.tab) + " " + marker.toStdString());
      std::vector<QQuickItem*> texts;
      textsContaining(view->contentItem(), marker, texts);
      // Without this a tab that shows no such text would pass, as the loop below would have
      // nothing to check.
      ASSERT_FALSE(texts.empty());
      for (QQuickItem* text : texts) {
        if (!text->isVisible())
          continue;
        // Two signs of plain drawing: the text isn't treated as rich text, and it takes the width
        // of all its characters. Interpreted markup would lose its tags and come out narrower.
        EXPECT_TRUE(drawn(text).plain) << text->property("text").toString().toStdString();
        EXPECT_TRUE(drawn(text).asWideAsItsCharacters)
            << text->property("text").toString().toStdString();
      }
    }
  }

  // The same markup drawn as rich text does fetch its picture: once that
  // request has arrived, the rows' titles would have had theirs too.
  QQmlComponent component(view->engine());
  component.setData(("import QtQuick\nText { textFormat: Text.RichText; text: '<img src=\"" +
                     server.url("/control.png") + "\">' }")
                        .c_str(),
                    QUrl());
  std::unique_ptr<QObject> control(component.create());
  ASSERT_TRUE(control);
  // This sets just the visual parent, which puts the text into the window. The unique_ptr still
  // owns the object and, being declared after the view, destroys it before the view goes.
  qobject_cast<QQuickItem*>(control.get())->setParentItem(view->contentItem());
  EXPECT_TRUE(
      QTest::qWaitFor([&] { return requested(server, "/control.png"); }, qt_test::kPatienceMs));
  EXPECT_FALSE(requested(server, "/x.png"));
  EXPECT_FALSE(requested(server, "/y.png"));
}

}  // namespace
}  // namespace pavisk::ui
