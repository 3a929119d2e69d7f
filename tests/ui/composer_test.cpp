/*
 * Checks the composer's text rules and the reply line that goes away by itself. The helper
 * functions depend on their arguments alone, so each is tested with plain input and output.
 * ReplyLine keeps state between calls: show sets a text and its deadline, and expire is asked with
 * the current time and clears the line once the deadline is reached. The tests pass the time in as
 * a number of seconds, so none of them has to wait.
 */
#include "ui/presenters/composer.hpp"

#include <gtest/gtest.h>

namespace pavisk::ui {
namespace {

TEST(Composer, CanSend) {
  EXPECT_TRUE(canSend("buy milk", false));
  // The second argument blocks sending even when the text is fine. Text made of blanks, tabs and
  // line breaks counts as empty.
  EXPECT_FALSE(canSend("buy milk", true));
  EXPECT_FALSE(canSend("  \n\t ", false));
  EXPECT_FALSE(canSend("", false));
}

TEST(Composer, PreviewLines) {
  struct Case {
    ItemKind kind;
    bool forced;
    std::optional<std::string> when;
    std::string line;
  };
  // A forced kind is stated as a fact, a guessed one as "Looks like". The time follows after a
  // middle dot if there is one.
  const Case cases[] = {
      {ItemKind::todo, false, {}, "Looks like a todo"},
      {ItemKind::event, false, "Fri 7:00 PM", "Looks like an event \u00b7 Fri 7:00 PM"},
      {ItemKind::reminder, true, "Today 6:00 PM", "Reminder \u00b7 Today 6:00 PM"},
      {ItemKind::bookmark, true, {}, "Bookmark"},
      {ItemKind::note, false, {}, "Looks like a note"},
  };
  for (const Case& c : cases) {
    CapturePreview preview;
    preview.kind = c.kind;
    preview.forced = c.forced;
    preview.when = c.when;
    EXPECT_EQ(previewLine(preview), c.line);
  }
}

TEST(Composer, InsertingTags) {
  EXPECT_EQ(withInserted("", "#home "), "#home ");
  // A space is put in only where it's missing: "buy milk" gets one before the tag, while an empty
  // draft or one that ends in a space doesn't.
  EXPECT_EQ(withInserted("buy milk", "#home "), "buy milk #home ");
  EXPECT_EQ(withInserted("buy milk ", "#"), "buy milk #");
}

TEST(Composer, ReplyLine) {
  EXPECT_EQ(replyLineText("\u2705 Saved reminder: Call Mom. Reply t if it's a todo."),
            "\u2705 Saved reminder: Call Mom.");
  // The reply hint is cut out up to its full stop, also from the middle, and the words after it
  // stay.
  EXPECT_EQ(replyLineText("Saved. Reply e if it's an event. Done"), "Saved. Done");
  EXPECT_EQ(replyLineText("Couldn't save that"), "Couldn't save that");
  EXPECT_EQ(replySeconds(false), 8);
  EXPECT_EQ(replySeconds(true), 12);
}

TEST(Composer, DraftIsClearedOnlyAfterASaveOfTheSameText) {
  EXPECT_TRUE(clearsDraft(true, "buy milk", "buy milk"));
  // The save failed: the text stays for another try.
  EXPECT_FALSE(clearsDraft(false, "buy milk", "buy milk"));
  // An example card replaced the draft while the save ran.
  EXPECT_FALSE(clearsDraft(true, "buy milk", "Remind me to call Mom at 6"));
}

}  // namespace
}  // namespace pavisk::ui

namespace pavisk::ui {
namespace {

TEST(ReplyLine, EachTextWaitsItsOwnTime) {
  ReplyLine line;
  // With undo offered the wait is 12 seconds, so shown at 100 the line lasts until 112. A repeat
  // at 110 must not push that to 122.
  line.show("\u2705 Saved reminder: Call Mom. Reply t if it's a todo.", true, 100);
  ASSERT_TRUE(line.text());
  EXPECT_EQ(*line.text(), "\u2705 Saved reminder: Call Mom.");
  EXPECT_TRUE(line.offersUndo());
  EXPECT_FALSE(line.expire(111.9));
  // The same text again keeps its deadline rather than starting over.
  line.show("\u2705 Saved reminder: Call Mom. Reply t if it's a todo.", true, 110);
  EXPECT_TRUE(line.expire(112));
  EXPECT_FALSE(line.text());
  EXPECT_FALSE(line.offersUndo());

  // A new text while one shows: a fresh wait of its own length.
  line.show("one", true, 200);
  // Without undo the wait is 8 seconds: 210 + 8 = 218. The deadline of "one", 212, no longer
  // counts, which the check at 217.9 shows.
  line.show("two", false, 210);
  EXPECT_FALSE(line.expire(217.9));
  EXPECT_TRUE(line.expire(218));

  // No reply clears the line and stops the wait.
  line.show("three", false, 300);
  line.show(std::nullopt, false, 301);
  EXPECT_FALSE(line.text());
  EXPECT_FALSE(line.deadline());
  EXPECT_FALSE(line.expire(1000));
}

TEST(ReplyLine, OnlyADashboardWarningShows) {
  // A text that starts with the warning sign comes back whole; the plain notices and the empty
  // text give nothing to show.
  EXPECT_EQ(dashboardWarning("\u26a0\ufe0f The dashboard server isn't running. Check status."),
            "\u26a0\ufe0f The dashboard server isn't running. Check status.");
  EXPECT_FALSE(dashboardWarning("\U0001F4BB Dashboard opened on this computer."));
  EXPECT_FALSE(
      dashboardWarning("\U0001F4BB The dashboard will be waiting when you unlock this computer."));
  EXPECT_FALSE(dashboardWarning(""));
}

}  // namespace
}  // namespace pavisk::ui
