#pragma once

// The shared set-up of the engine's tests: an Engine on the phone channel over
// an in-memory app database, the fake item store, a classifier that answers
// the rule parser's guess unless the test queued another, the fake link
// fetcher, summarizer, answerer and merger, a manual clock standing at
// Tuesday 10 March 2026, 9:00 in New York, and the New York calendar.
//
// Tests derive from EngineTest (TEST_F) or hold one through a fixture of
// their own. Its hooks count change notices and keep usage events.

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/ask/question_answering.hpp"
#include "core/capture/capture_classifier.hpp"
#include "core/capture/rule_image_interpreter.hpp"
#include "core/engine/engine.hpp"
#include "core/store/app_store.hpp"
#include "fakes/fake_entry_merging.hpp"
#include "fakes/fake_item_store.hpp"
#include "fakes/fake_link_metadata_fetching.hpp"
#include "fakes/fake_link_summarizing.hpp"
#include "fakes/manual_clock.hpp"
#include "support/dates.hpp"

namespace pavisk::testing {

// Classifies with the rule parser, unless the test queued guesses: then the
// next classification answers the first of them. Records the corrections
// every classification was given.
class ScriptedClassifier final : public CaptureClassifier {
 public:
  explicit ScriptedClassifier(Calendar calendar) : rules_(std::move(calendar)) {}

  void queue(CaptureGuess guess) {
    std::lock_guard lock(mutex_);
    queued_.push_back(std::move(guess));
  }

  CaptureGuess classify(std::string_view text, Date now, const std::vector<Correction>& corrections,
                        std::stop_token stop = {}) const override {
    {
      std::lock_guard lock(mutex_);
      seen_.push_back(corrections);
      if (!queued_.empty()) {
        CaptureGuess guess = std::move(queued_.front());
        queued_.pop_front();
        return guess;
      }
    }
    return rules_.classify(text, now, corrections, std::move(stop));
  }

  // The corrections of every classification, in order.
  std::vector<std::vector<Correction>> correctionsSeen() const {
    std::lock_guard lock(mutex_);
    return seen_;
  }

 private:
  RuleClassifier rules_;
  mutable std::mutex mutex_;
  mutable std::deque<CaptureGuess> queued_;
  mutable std::vector<std::vector<Correction>> seen_;
};

class FakeAnswerer final : public QuestionAnswering {
 public:
  bool available = false;
  bool isAvailable() const override { return available; }
  // Answers every entries question with `reply`.
  AskAnswer reply;
  AskAnswer answer(const std::string&, const std::vector<AskTurn>&,
                   const std::optional<std::string>&, Date, Engine&) override {
    return reply;
  }
};

// What an engine works on: the database, the stores and the fakes, and
// the hooks' counts. EngineTest holds one with its engine; a test that runs
// many engines one after another makes one for each.
struct EngineWorld {
  EngineWorld() {
    items.calendar = calendar;
    items.clock = &clock;
  }

  // An engine over the database, stores and fakes, with the counting hooks;
  // only the phone engine normally gets a merger.
  std::unique_ptr<Engine> makeEngine(ConversationChannel channel,
                                     EntryMerging* withMerger = nullptr,
                                     EngineOptions options = {}) {
    auto made =
        std::make_unique<Engine>(*store, items, classifier, &links, &summarizer, &answerer, images,
                                 withMerger, std::move(options), channel, clock, calendar);
    made->setHooks({}, {}, [this] { ++changes; });
    made->setUsageHook([this](const UsageEvent& event) { usage.push_back(event); });
    return made;
  }

  // The zone of the engines made from now on (the computer's zone).
  Calendar calendar = newYork();
  ManualClock clock{nyTime(2026, 3, 10, 9, 0)};
  std::unique_ptr<AppStore> store = AppStore::inMemory(clock);
  FakeItemStore items;
  ScriptedClassifier classifier{newYork()};
  FakeLinkMetadataFetching links;
  FakeLinkSummarizing summarizer;
  FakeAnswerer answerer;
  RuleImageInterpreter images{newYork()};
  FakeEntryMerging merger;
  int changes = 0;
  std::vector<UsageEvent> usage;
};

class EngineTest : public ::testing::Test, public EngineWorld {
 protected:
  EngineTest() { engine = makeEngine(ConversationChannel::phone, &merger); }

  EngineReply handle(const std::string& text, std::optional<std::string> sourceGUID = {},
                     std::optional<std::string> replyTo = {}, bool paged = true) {
    return engine->handle(text, sourceGUID, replyTo, paged);
  }
  // The text of the reply to `text`.
  std::string say(const std::string& text) { return handle(text).text; }

  void captureReplies(bool on) { store->setSetting("capture_replies", on ? "on" : "off"); }

  // A classifier's guess, for queueing.
  static CaptureGuess guess(ItemKind kind, std::string title, double confidence = 1.0,
                            CaptureGuess::Source source = CaptureGuess::Source::rules) {
    CaptureGuess g;
    g.kind = kind;
    g.title = std::move(title);
    g.confidence = confidence;
    g.source = source;
    return g;
  }

  // An item put straight into the item store, last modified now.
  PavItem putItem(const std::string& id, ItemKind kind, const std::string& title) {
    PavItem item;
    item.id = id;
    item.externalID = "ext-" + id;
    item.kind = kind;
    item.title = title;
    item.listName = kind == ItemKind::event ? "Calendar" : "Reminders";
    item.lastModified = clock.now();
    items.put(item);
    return item;
  }

  // The channel's undo rows, newest first, as their JSON text.
  std::vector<std::string> undoRows(ConversationChannel channel = ConversationChannel::phone) {
    std::vector<std::string> rows;
    for (auto& [id, json] : store->undoEntries(channel, 50))
      rows.push_back(std::move(json));
    return rows;
  }

  std::unique_ptr<Engine> engine;
};

}  // namespace pavisk::testing
