// The help texts tried as a newcomer tries them: every example the reply to
// "help" shows, texted exactly as shown, does what the help says it does.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/commands/command_parser.hpp"
#include "core/engine/engine.hpp"
#include "support/engine_fixture.hpp"
#include "support/reply_texts.hpp"

namespace pavisk {
namespace {

using testing::EngineTest;
using testing::kNoModelInstalled;

// The examples of a help text, each as it is to be texted: the pieces of
// the lines that are neither empty, headings (a symbol first) nor sentences
// (ending in "."), split at " · "; what follows ": " says what a piece does
// and is not part of it.
std::vector<std::string> helpExamples(std::string_view help) {
  std::vector<std::string> examples;
  std::stringstream lines{std::string(help)};
  for (std::string line; std::getline(lines, line);) {
    if (line.empty() || static_cast<unsigned char>(line.front()) >= 0x80 || line.ends_with("."))
      continue;
    for (std::size_t from = 0; from <= line.size();) {
      const std::size_t end = std::min(line.find(" \u00B7 ", from), line.size());
      std::string piece = line.substr(from, end - from);
      piece = piece.substr(0, piece.find(": "));
      examples.push_back(piece);
      from = end + std::string(" \u00B7 ").size();
    }
  }
  return examples;
}

// A model that is installed and answers: what the help shows with one.
class ChattingAnswerer final : public QuestionAnswering {
 public:
  bool isAvailable() const override { return true; }
  AskAnswer answer(const std::string&, const std::vector<AskTurn>&,
                   const std::optional<std::string>& lookedUp, Date, Engine&) override {
    return AskAnswer{lookedUp.value_or("Here is what I found."), {}, false};
  }

 protected:
  std::string chatReply(const std::string&, const std::vector<AskTurn>&, Date) override {
    return "Interest earns interest of its own.";
  }
  std::string contextChatReply(const std::string& message, const std::vector<AskTurn>& history,
                               Date now, const std::optional<std::string>&) override {
    return chatReply(message, history, now);
  }
};

class EngineHelpTest : public EngineTest {
 protected:
  // An engine with the answerer (none: no model installed), the status and
  // dashboard hooks counting their calls, capture replies on.
  void useAnswerer(QuestionAnswering* withAnswerer) {
    engine = std::make_unique<Engine>(*store, items, classifier, &links, &summarizer, withAnswerer,
                                      images, &merger, EngineOptions{}, ConversationChannel::phone,
                                      clock, testing::newYork());
    engine->setHooks(
        [this] {
          ++statusCalls;
          return std::string("Status");
        },
        [this](DashView, const std::optional<std::string>&) {
          ++dashCalls;
          return std::string("\U0001F4BB Dashboard opened.");
        },
        [this] { ++changes; });
    captureReplies(true);
  }

  // Texts each example of the engine's own help text as shown, after what
  // it needs (an entry to act on, a list, a last capture), and checks that
  // it does what the help says.
  void tryEveryExample() {
    const std::string help = say("help");
    ASSERT_EQ(help, std::string(engine->helpText()));
    const std::vector<std::string> examples = helpExamples(help);
    ASSERT_GE(examples.size(), 20u) << help;
    for (const std::string& example : examples) {
      SCOPED_TRACE(example);
      const auto outcome = std::find_if(outcomes.begin(), outcomes.end(),
                                        [&](const HelpOutcome& o) { return o.example == example; });
      ASSERT_NE(outcome, outcomes.end()) << "the help shows an example this test does not know";
      for (const std::string& first : outcome->before)
        ASSERT_FALSE(say(first).starts_with("\u26A0\uFE0F")) << first;
      const int statusBefore = statusCalls;
      const int dashBefore = dashCalls;
      const EngineReply reply = handle(example);
      EXPECT_EQ(reply.text.rfind(outcome->replyStart, 0), 0u) << reply.text;
      EXPECT_EQ(reply.isCapture, outcome->capture) << reply.text;
      // Neither a failure nor a fallback: lists mark overdue entries with
      // the same sign as a failure, so only a reply that begins with it is one.
      EXPECT_FALSE(reply.text.starts_with("\u26A0\uFE0F")) << reply.text;
      for (const char* fallback :
           {"Nothing to confirm", "can't generate", "No language model", "couldn't answer"}) {
        EXPECT_EQ(reply.text.find(fallback), std::string::npos) << reply.text;
      }
      if (outcome->check)
        outcome->check(reply);
      EXPECT_EQ(statusCalls - statusBefore, example == "status" ? 1 : 0);
      EXPECT_EQ(dashCalls - dashBefore, example == "dash" ? 1 : 0);
      for (const std::string& then : outcome->after)
        say(then);
    }
  }

  // What one example needs first, how its reply begins, whether it saves an
  // entry (the fixes of the last capture save it again), what else it must
  // have done, and what puts things back for the next one.
  struct HelpOutcome {
    std::string example;
    std::vector<std::string> before;
    std::string replyStart;
    bool capture = false;
    std::function<void(const EngineReply&)> check;
    std::vector<std::string> after;
  };

  static HelpOutcome expect(std::string example, std::vector<std::string> before,
                            std::string replyStart, bool capture,
                            std::function<void(const EngineReply&)> check = {},
                            std::vector<std::string> after = {}) {
    return HelpOutcome{std::move(example), std::move(before), std::move(replyStart), capture,
                       std::move(check),   std::move(after)};
  }

  PavItem only(const std::string& title) {
    for (const PavItem& item : items.incompleteReminders(std::nullopt))
      if (item.title == title)
        return item;
    for (const PavItem& item : items.completedReminders(Date(), 100))
      if (item.title == title)
        return item;
    for (const PavItem& item : items.events(Date(), clock.now().adding(30 * 86400.0)))
      if (item.title == title)
        return item;
    ADD_FAILURE() << "no entry " << title;
    return {};
  }
  std::optional<ItemKind> lastKind() {
    const auto& last = engine->lastCapture();
    return last ? std::optional<ItemKind>(last->capture.kind()) : std::nullopt;
  }
  void setting(const std::string& key, const std::optional<std::string>& value) {
    EXPECT_EQ(store->setting(key), value) << key;
  }

  const std::vector<HelpOutcome> outcomes = {
      expect("@quenbo do I have meetings today?", {"e standup today 2pm"}, "", false,
             [](const EngineReply& r) { EXPECT_NE(r.text.find("Standup"), std::string::npos); }),
      expect("@quenbo what's overdue?", {"t pay the gas bill yesterday"}, "", false,
             [](const EngineReply& r) {
               EXPECT_NE(r.text.find("Pay the gas bill"), std::string::npos);
             }),
      expect("summarize my week", {}, "", false,
             [](const EngineReply& r) { EXPECT_NE(r.text.find("Standup"), std::string::npos); }),
      expect("@quenbo mark the internet bill done", {"t internet bill"}, "\u2705 Internet bill.",
             false, [this](const EngineReply&) { EXPECT_TRUE(only("Internet bill").completed); }),
      expect("@quenbo move dentist to fri 4pm", {"e dentist thu 3pm"},
             "\u27A1\uFE0F Dentist moved to Fri 4:00", false,
             [this](const EngineReply&) {
               EXPECT_EQ(only("Dentist").start, testing::nyTime(2026, 3, 13, 16, 0));
             }),
      expect("@quenai explain compound interest simply", {}, "Interest earns interest", false, {}),
      expect("today", {}, "Tue, Mar 10", false, {}),
      expect("week", {}, "Next 7 days", false, {}),
      expect("todos", {}, "Todos", false, {}),
      expect("tasks", {"k draft the plan"}, "Tasks", false, {}),
      expect("links", {"https://example.com/sleep"}, "\U0001F516 Links", false, {}),
      expect("done 2", {"t water the plants", "todos"}, "\u2705 ", false, {}),
      expect("snooze 2 1h", {"t feed the cat", "t walk the dog", "todos"}, "\U0001F4A4 ", false,
             [](const EngineReply& r) { EXPECT_NE(r.text.find(" moved to "), std::string::npos); }),
      expect("undo", {"t sweep the porch"}, "\u21A9\uFE0F Removed Sweep the porch.", false, {}),
      expect("e", {"call mum tomorrow 6pm"}, "\U0001F4C5 Event: Call mum", true,
             [this](const EngineReply&) { EXPECT_EQ(lastKind(), ItemKind::event); }),
      expect("r", {"t phone the bank tomorrow 6pm"}, "\u23F0 Reminder: Phone the bank", true,
             [this](const EngineReply&) { EXPECT_EQ(lastKind(), ItemKind::reminder); }),
      expect("t", {"ring the vet tomorrow 6pm"}, "\u2610 Todo: Ring the vet", true,
             [this](const EngineReply&) { EXPECT_EQ(lastKind(), ItemKind::todo); }),
      expect("no, it's a todo", {"ring the school tomorrow 6pm"}, "\u2610 Todo: Ring the school",
             true, [this](const EngineReply&) { EXPECT_EQ(lastKind(), ItemKind::todo); }),
      expect("replies on", {}, "\U0001F4AC I'll confirm every capture.", false,
             [this](const EngineReply&) { setting("capture_replies", "on"); }),
      expect("replies off", {}, "\U0001F92B Captures are saved quietly.", false,
             [this](const EngineReply&) { setting("capture_replies", std::nullopt); },
             {"replies on"}),
      expect("alerts on", {}, "\U0001F514 Alerts on for items without a calendar alarm", false, {}),
      expect("alerts all", {}, "\U0001F514 Alerts on for every item", false, {}),
      expect("alerts off", {}, "\U0001F515 Chat alerts off.", false, {}),
      expect("digest 8am", {}, "\u2600\uFE0F Morning digest at 8:00 AM.", false,
             [this](const EngineReply&) { setting("digest_time", "08:00"); }),
      expect("quiet 23-7", {}, "\U0001F319 Quiet hours 23-7.", false,
             [this](const EngineReply&) { setting("quiet_hours", "23-7"); }),
      expect("dash", {}, "\U0001F4BB Dashboard opened.", false, {}),
      expect("status", {}, "Status", false, {}),
  };
  int statusCalls = 0;
  int dashCalls = 0;
  ChattingAnswerer chatting;
};

// Without a model (this system's case) the help says that Quenbo goes by
// rules and prefixes, shows no assistant example, and "@quenai" says why it
// cannot answer.
TEST_F(EngineHelpTest, WithoutAModelEveryExampleWorksAsShownAndTheHelpSaysSo) {
  useAnswerer(nullptr);
  EXPECT_FALSE(engine->modelInstalled());
  const std::string help = say("help");
  EXPECT_NE(help.find("No language model is installed here, so Quenbo understands by rules and "
                      "prefixes"),
            std::string::npos)
      << help;
  EXPECT_EQ(help.find("@quenai explain"), std::string::npos) << help;
  EXPECT_EQ(help.find("Quenbo AI picks"), std::string::npos) << help;
  EXPECT_EQ(say("?"), help);
  EXPECT_EQ(say("@quenbo"), help);
  EXPECT_EQ(say("@quenai explain compound interest simply"), kNoModelInstalled);
  EXPECT_EQ(say("@quenbo what is it?"),
            kNoModelInstalled + " Try: today, week, todos, tasks, overdue, links or find <word>.");
  tryEveryExample();
}

TEST_F(EngineHelpTest, WithAModelEveryExampleWorksAsShown) {
  useAnswerer(&chatting);
  EXPECT_TRUE(engine->modelInstalled());
  EXPECT_EQ(say("help"), std::string(CommandParser::helpText));
  tryEveryExample();
}

// The notation the help once used ("replies on / off", "e / r / t / no,
// todo") is no example: each shown piece is a whole text.
TEST(EngineHelpExamplesTest, EachPieceOfAnExampleLineIsAWholeText) {
  EXPECT_EQ(helpExamples("\u26A1\uFE0F Shortcuts\ntoday \u00B7 done 2\nSay it.\n\ne \u00B7 no, "
                         "it's a todo: fix it"),
            (std::vector<std::string>{"today", "done 2", "e", "no, it's a todo"}));
  for (const std::string_view help :
       {CommandParser::helpText, CommandParser::helpTextWithoutModel}) {
    for (const std::string& example : helpExamples(help)) {
      EXPECT_EQ(example.find(" / "), std::string::npos) << example;
      EXPECT_EQ(example.find("\u00B7"), std::string::npos) << example;
    }
  }
}

}  // namespace
}  // namespace pavisk
