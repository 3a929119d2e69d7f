/*
 * Pins down the two brakes that keep the program from answering itself: the guard that sorts
 * incoming messages into own replies, repeats, ignorable ones and accepted ones, and the limiter
 * that stops a burst of replies. The guard carries state between calls: didSend() stores a text
 * whose echo is awaited, and check() uses that text up, learns GUIDs and remembers accepted texts.
 * The order of calls in a test is therefore part of what it checks. Times are passed in as dates,
 * so nothing here waits.
 */
#include "core/messages/loop_guard.hpp"

#include <gtest/gtest.h>

namespace pavisk {
namespace {

using Kind = LoopGuard::Verdict::Kind;

Date at(double seconds) {
  return Date::fromSecondsSinceReference(700'000'000 + seconds);
}

ChatMessage incoming(const std::string& guid, std::optional<std::string> text, double seconds = 0) {
  ChatMessage m;
  m.rowID = 1;
  m.guid = guid;
  m.text = std::move(text);
  m.date = at(seconds);
  m.chatID = 1;
  return m;
}

// The 5 is the window in seconds within which an equal text counts as a repeat; the steps further
// down are spaced around it.
LoopGuard guard(std::set<std::string> sent = {}) {
  return LoopGuard(std::string(LoopGuard::kDefaultMarker), std::move(sent), 5);
}

// A text that already starts with the marker comes back unchanged, so signing twice adds no second
// header. An empty text still gets the full header.
TEST(LoopGuard, SignsRepliesOnce) {
  EXPECT_EQ(LoopGuard::signedText("Saved.", "📓"), "📓 Quenbo:\n\nSaved.");
  EXPECT_EQ(LoopGuard::signedText("📓 already signed", "📓"), "📓 already signed");
  EXPECT_EQ(LoopGuard::signedText("", "📓"), "📓 Quenbo:\n\n");
  EXPECT_EQ(LoopGuard::kDefaultMarker, "📓");
  EXPECT_EQ(LoopGuard::legacyMarkers(), std::vector<std::string>{"◆"});
}

TEST(LoopGuard, KnownGUIDsAreOwnRepliesAndLearnNothing) {
  LoopGuard g = guard({"SENT"});
  g.didSend("awaited", at(0));
  // The GUID is looked at before the text. Were it the other way round, this message would use up
  // the awaited "awaited" and the real echo would later pass as a new message.
  const auto result = g.check(incoming("SENT", "awaited"));
  EXPECT_EQ(result.verdict.kind, Kind::ownReply);
  EXPECT_EQ(result.learnedGUID, std::nullopt);
  EXPECT_EQ(g.awaitingCount(), 1u) << "the awaited echo stays";
}

TEST(LoopGuard, EachAwaitedEchoIsTakenOnce) {
  LoopGuard g = guard();
  // Texts are compared without surrounding whitespace, so the trailing spaces and line break here
  // do not matter. Two equal sends leave two entries, and an echo removes one of them.
  g.didSend("📓 Quenbo:\n\nSaved.  \n", at(0));
  g.didSend("📓 Quenbo:\n\nSaved.", at(1));
  EXPECT_EQ(g.check(incoming("E1", "📓 Quenbo:\n\nSaved.")).learnedGUID, "E1");
  EXPECT_EQ(g.awaitingCount(), 1u);
  EXPECT_EQ(g.check(incoming("E2", "  📓 Quenbo:\n\nSaved.")).learnedGUID, "E2");
  EXPECT_EQ(g.awaitingCount(), 0u);
  EXPECT_TRUE(g.sentGUIDs().contains("E1"));
  EXPECT_TRUE(g.sentGUIDs().contains("E2"));
  // An unsigned awaited text is recognised by its text alone.
  g.didSend("plain reply", at(2));
  EXPECT_EQ(g.check(incoming("E3", "plain reply")).verdict.kind, Kind::ownReply);
  // E3 used up the awaited text and was not remembered as an accepted message, so the same words 3
  // s later are neither an echo nor a repeat.
  EXPECT_EQ(g.check(incoming("E4", "plain reply", 3)).verdict.kind, Kind::accept);
}

TEST(LoopGuard, ComparesCanonicallyEquivalentTexts) {
  LoopGuard g = guard();
  g.didSend("caf\xC3\xA9", at(0));  // composed é
  // Here the é is an e followed by U+0301, so the bytes differ from the sent text while the
  // characters are equivalent.
  EXPECT_EQ(g.check(incoming("E", "cafe\xCC\x81")).verdict.kind, Kind::ownReply);
  EXPECT_EQ(g.check(incoming("A", "na\xC3\xAFve", 10)).verdict.kind, Kind::accept);
  EXPECT_EQ(g.check(incoming("B", "nai\xCC\x88ve", 11)).verdict.kind, Kind::duplicate);
}

TEST(LoopGuard, SignedTextsAreOwnRepliesEvenUnawaited) {
  for (const char* text : {"📓 typed by hand", "◆ Quenbo:\n\nfrom an earlier release"}) {
    SCOPED_TRACE(text);
    LoopGuard g = guard();
    const auto result = g.check(incoming("G", text));
    EXPECT_EQ(result.verdict.kind, Kind::ownReply);
    EXPECT_EQ(result.learnedGUID, "G");
    // The first check stored "G" as a sent GUID; the second message has an unsigned text and is
    // recognised by that GUID alone.
    EXPECT_EQ(g.check(incoming("G", "anything")).verdict.kind, Kind::ownReply);
  }
}

TEST(LoopGuard, EmptyAndAttachmentOnlyMessagesAreIgnoredButTapbacksAccepted) {
  LoopGuard g = guard();
  EXPECT_EQ(g.check(incoming("A", std::nullopt)).verdict, LoopGuard::Verdict::ignored("empty"));
  EXPECT_EQ(g.check(incoming("B", " \n\t ")).verdict, LoopGuard::Verdict::ignored("empty"));
  ChatMessage picture = incoming("C", "");
  picture.hasAttachments = true;
  EXPECT_EQ(g.check(picture).verdict, LoopGuard::Verdict::ignored("attachment only"));
  ChatMessage like = incoming("D", std::nullopt);
  like.associatedMessageType = 2001;
  EXPECT_EQ(g.check(like).verdict.kind, Kind::accept);
  like.guid = "E";
  EXPECT_EQ(g.check(like).verdict.kind, Kind::accept) << "tapbacks are never repeats";
}

TEST(LoopGuard, RepeatsWithinTheWindowAreDuplicates) {
  struct Step {
    double seconds;
    Kind expected;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  // The distance is measured to the last accepted text, in either direction. At 8 s the accepted
  // one is 8 s away; had the repeat at 4 s been remembered, 8 would be a duplicate too. Likewise
  // 10 and 6 are 4 s apart, 10 and 4 are 6 s apart.
  const Case cases[] = {
      {"exactly the window apart", {{0, Kind::accept}, {5, Kind::duplicate}}},
      {"just outside", {{0, Kind::accept}, {5.5, Kind::accept}}},
      {"a repeat is not remembered", {{0, Kind::accept}, {4, Kind::duplicate}, {8, Kind::accept}}},
      {"out of order, earlier", {{10, Kind::accept}, {6, Kind::duplicate}}},
      {"out of order, too early", {{10, Kind::accept}, {4, Kind::accept}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoopGuard g = guard();
    int n = 0;
    for (const Step& step : c.steps) {
      SCOPED_TRACE(step.seconds);
      // A fresh GUID for each step leaves the text and the time as the sole grounds for the
      // verdict.
      EXPECT_EQ(
          g.check(incoming("G" + std::to_string(n++), " same text ", step.seconds)).verdict.kind,
          step.expected);
    }
  }
  LoopGuard g = guard();
  EXPECT_EQ(g.check(incoming("A", "one", 0)).verdict.kind, Kind::accept);
  EXPECT_EQ(g.check(incoming("B", "two", 1)).verdict.kind, Kind::accept);
}

TEST(LoopGuard, AwaitedEchoesExpireOnlyWhenTheNextReplyIsSent) {
  LoopGuard g = guard();
  g.didSend("old", at(0));
  g.didSend("middle", at(120));
  EXPECT_EQ(g.awaitingCount(), 2u) << "exactly 120 s old stays";
  // Sending prunes by age: at 120.5 "old" is 120.5 s old and goes, "middle" is 0.5 s old and
  // stays, and "new" joins it, which again makes two.
  g.didSend("new", at(120.5));
  EXPECT_EQ(g.awaitingCount(), 2u) << "more than 120 s old goes";
  EXPECT_EQ(g.check(incoming("A", "old", 500)).verdict.kind, Kind::accept);
  EXPECT_EQ(g.check(incoming("B", "middle", 500)).verdict.kind, Kind::ownReply)
      << "no pruning on check, however late";
}

TEST(ReplyRateLimiter, TripsOnTheThirteenthReplyAndCoolsDown) {
  // Twelve replies per 60 s, then a 300 s pause. Seconds 0 to 11 use up the twelve, the request at
  // 20 trips the breaker, and 20 + 300 gives 320, the first moment a reply is allowed again.
  ReplyRateLimiter limiter(12, 60, 300);
  for (int i = 0; i < 12; ++i)
    EXPECT_TRUE(limiter.allow(at(i))) << i;
  EXPECT_FALSE(limiter.allow(at(20)));
  EXPECT_EQ(limiter.trippedUntil(), at(320));
  EXPECT_FALSE(limiter.allow(at(200))) << "the window emptied, the breaker holds";
  EXPECT_FALSE(limiter.allow(at(319.9)));
  EXPECT_EQ(limiter.trippedUntil(), at(320)) << "refusals do not extend the cooldown";
  EXPECT_TRUE(limiter.allow(at(320)));
  EXPECT_EQ(limiter.trippedUntil(), std::nullopt);
}

TEST(ReplyRateLimiter, AReplyCountsForExactlyOneWindow) {
  // With a limit of one, the reply at 0 still fills the window at exactly 60 s and has left it at
  // 60.001 s.
  ReplyRateLimiter limiter(1, 60, 300);
  EXPECT_TRUE(limiter.allow(at(0)));
  EXPECT_FALSE(limiter.allow(at(60))) << "still counts at 60 s, and trips";
  ReplyRateLimiter other(1, 60, 300);
  EXPECT_TRUE(other.allow(at(0)));
  EXPECT_TRUE(other.allow(at(60.001)));
}

TEST(ReplyRateLimiter, ReTripsAtOnceWhenTheWindowIsStillFull) {
  // The pause of 10 s is shorter than the 60 s window. Tripped at 2, the breaker ends its pause at
  // 12, but the replies at 0 and 1 still count, so it trips anew until 12 + 10 = 22.
  ReplyRateLimiter limiter(2, 60, 10);
  EXPECT_TRUE(limiter.allow(at(0)));
  EXPECT_TRUE(limiter.allow(at(1)));
  EXPECT_FALSE(limiter.allow(at(2)));
  EXPECT_FALSE(limiter.allow(at(12))) << "closed at 12, the window holds two: tripped again";
  EXPECT_EQ(limiter.trippedUntil(), at(22));
}

}  // namespace
}  // namespace pavisk
