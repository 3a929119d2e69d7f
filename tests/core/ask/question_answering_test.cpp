/*
 * Tests what QuestionAnswering does for subclasses that implement only part of it. Both classes
 * here override the protected chatReply and are called through the public chat, with and without a
 * context. EntriesOnly hands on to the base version, which cancels; PlainAssistant returns a text
 * showing which message and how many past turns reached it.
 */
#include "core/ask/question_answering.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/engine_fixture.hpp"

namespace pavisk::testing {
namespace {

// An answerer of entries questions only: no assistant, no namer. Counts the
// calls of the plain chat form.
class EntriesOnly final : public QuestionAnswering {
 public:
  int plainChats = 0;
  bool isAvailable() const override { return true; }
  AskAnswer answer(const std::string& message, const std::vector<AskTurn>&,
                   const std::optional<std::string>&, Date, Engine&) override {
    return AskAnswer{message, {1}, false};
  }

 protected:
  std::string chatReply(const std::string& message, const std::vector<AskTurn>& history,
                        Date now) override {
    // Counted first: the base version called next throws AskCancelled, so a later increment would
    // never run.
    ++plainChats;
    return QuestionAnswering::chatReply(message, history, now);
  }
};

// An assistant without a context form of its own.
class PlainAssistant final : public QuestionAnswering {
 public:
  std::vector<std::string> seen;
  bool isAvailable() const override { return true; }
  AskAnswer answer(const std::string&, const std::vector<AskTurn>&,
                   const std::optional<std::string>&, Date, Engine&) override {
    return {};
  }

 protected:
  std::string chatReply(const std::string& message, const std::vector<AskTurn>& history,
                        Date) override {
    seen.push_back(message);
    return "reply to " + message + " after " + std::to_string(history.size());
  }
};

TEST(QuestionAnsweringTest, RecordsCompareEveryField) {
  // The order of the numbers counts: {1, 3} and {3, 1} are different answers.
  EXPECT_NE((AskAnswer{"Two.", {1, 3}, false}), (AskAnswer{"Two.", {3, 1}, false}));
  EXPECT_EQ((AskAnswer{"Two.", {1, 3}, false}), (AskAnswer{"Two.", {1, 3}, false}));
  EXPECT_NE((AskAnswer{"Two.", {1, 3}, false}), (AskAnswer{"Two.", {1, 3}, true}));
  ChatName trip;  // a title alone
  trip.title = "Trip";
  EXPECT_EQ(trip.summary, std::nullopt);
  // An empty summary is not the same as none.
  EXPECT_NE(trip, (ChatName{"Trip", ""}));
  EXPECT_EQ(trip, (ChatName{"Trip", std::nullopt}));
  EXPECT_NE((AskTurn{"q", "a"}), (AskTurn{"q", "b"}));
}

TEST(QuestionAnsweringTest, AnAnswererOfEntriesOnlyCancelsChatAndNames) {
  EntriesOnly answerer;
  const Date now = nyTime(2026, 3, 10, 9, 0);
  EXPECT_THROW(answerer.chat("hi", {}, now, std::string("About the product")), AskCancelled);
  // The exception alone does not show where it came from; the counter shows that the form with a
  // context went through chatReply, once.
  EXPECT_EQ(answerer.plainChats, 1);
  EXPECT_THROW(answerer.chat("hi", {}, now), AskCancelled);
  EXPECT_EQ(answerer.plainChats, 2);
  EXPECT_THROW(answerer.name({AskTurn{"q", "a"}}), AskCancelled);
}

TEST(QuestionAnsweringTest, TheContextFormFallsBackOnThePlainOne) {
  PlainAssistant answerer;
  const Date now = nyTime(2026, 3, 10, 9, 0);
  // One past turn gives "after 1". The context appears nowhere in the reply, as chatReply has no
  // parameter for it.
  EXPECT_EQ(answerer.chat("hello", {AskTurn{"q", "a"}}, now, std::string("ignored")),
            "reply to hello after 1");
  EXPECT_EQ(answerer.chat("again", {}, now, std::nullopt), "reply to again after 0");
  EXPECT_EQ(answerer.seen, (std::vector<std::string>{"hello", "again"}));
}

}  // namespace
}  // namespace pavisk::testing
