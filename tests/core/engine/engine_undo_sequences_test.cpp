// What a user sends, in random sequences and in a table of fixed ones:
// captures of every kind (links texted twice among them, todos due on a day
// and all-day events), kind fixes, edits by list number, deletes answered
// "yes", undo, inline replies that merge into an entry, dislikes on earlier
// replies; and what is no message of the user's: an emphasis on any reply
// (high priority), the program started again in another time zone, page
// titles fetched at a later start. The engine runs each step, and after
// every step the entries it keeps (with their priority and their dates)
// must equal those of a small model of the rules: each message that changes
// entries changed them from one state to another; undo takes back the
// newest change still in the log; a dislike on a capture's or a merge's
// reply takes back exactly that message's change while every entry it
// touched is as the message left it (what messages write in it: not its
// priority, the zone its days are read in or a title fetched since) and no
// later message saved one of them again, and leaves everything alone
// otherwise.
//
// The random sequences are seeded: a failure names the seed and every step
// of its sequence. QUENBO_UNDO_SEQUENCES sets how many run (300 by default)
// and QUENBO_UNDO_SEED the first seed (1); scripts/undo-sequences runs many
// more by hand. A sequence the random test finds going wrong becomes a case
// of the table.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "support/engine_fixture.hpp"

namespace pavisk::testing {
namespace {

constexpr const char* kSequenceLeftAlone =
    "\U0001F44E That one was already changed, so I left it alone.";
constexpr const char* kSequenceGone = "That one is already gone.";

// ---- What the user sends ----

// A text that saves an entry, with what the model needs to know of it.
struct SequenceSpec {
  std::string text;
  ItemKind kind = ItemKind::todo;
  // A word that names the entry in its title or text (a link's host for a
  // text that is only a link).
  std::string key;
  std::optional<std::string> url;  // the link in the text, as saved
  std::vector<std::string> tags;   // the text's hashtags (kept by links)
  bool dated = false;              // the text names a day or time
};

struct SequenceStep {
  enum class Kind { capture, fix, edit, remove, undo, dislike, merge, emphasis, restart, pages };
  Kind kind = Kind::capture;
  SequenceSpec spec;                    // capture, edit: the text sent
  ItemKind fixKind = ItemKind::todo;    // fix: the kind asked for
  std::string listCommand = "find zq";  // edit, remove: the list that numbers the entry
  // edit, remove: the list number sent, or (random sequences) the model's
  // entry, whose number the list gives.
  std::optional<std::int64_t> number;
  std::optional<std::size_t> entry;
  // dislike, merge, emphasis: the step whose reply is reacted to or
  // answered inline.
  std::size_t reply = 0;
  // merge: the text answered inline, and a word of it that names it.
  std::string text;
  std::string word;
  std::string zone;  // restart: the computer's zone from then on
  // Fixed cases: what the reply says (the whole text, or its beginning when
  // `expectedPrefix`).
  std::optional<std::string> expected;
  bool expectedPrefix = false;
};

std::string kindFixText(ItemKind kind) {
  if (kind == ItemKind::note)
    return "no, it's a note";
  return std::string(*prefix(kind));
}

// ---- The model ----

// The entries as the rules say they are. Items and notes are named by their
// key and kind, links by their address; an entry is never forgotten, only
// made not live (a link's row keeps its tags while it is deleted, and a save
// of its address brings it back with them). An item keeps the date the
// engine gave it when it was saved (`when`, as the runner reads it: no step
// here moves a date).
class UndoSequenceModel {
 public:
  struct Entry {
    ItemKind kind = ItemKind::todo;
    std::string key;  // the key, or a link's address
    bool live = false;
    std::set<std::string> tags;       // links only
    std::vector<std::string> merges;  // the words of the texts merged in, in order
    bool high = false;                // high priority (items only)
    std::string when;                 // an item's date, as the runner reads it
  };
  // What a change is compared by: not the priority, which no message sets.
  struct State {
    bool live = false;
    std::set<std::string> tags;
    std::vector<std::string> merges;
    bool high = false;
    bool madeAlike(const State& other) const {
      return live == other.live && tags == other.tags && merges == other.merges;
    }
  };
  // What undo finds in the log for a change: an entry made (of an item
  // gone since, undo goes on to the next change), a link saved again, an
  // entry replaced by another, an entry removed, a text merged into an
  // entry, an item given high priority.
  enum class Row { create, resave, replace, remove, merge, priority };
  struct Change {
    Row row = Row::create;
    std::vector<std::size_t> order;                         // the entries touched, in order
    std::map<std::size_t, std::pair<State, State>> states;  // before, after
    std::optional<std::size_t> saved;                       // the entry the message saved
    std::string merged;                                     // merge: the word of the text merged in
  };

  // What a step comes to, for checking the reply.
  enum class Outcome {
    saved,    // a capture, fix or edit saved
    refused,  // a fix that changes nothing
    removed,  // a delete
    undone,   // an undo took a change back
    nothingToUndo,
    ignored,    // a reaction on a reply about no entry: no answer
    takenBack,  // a dislike took its message's change back
    leftAlone,  // a dislike changed nothing: the change does not stand
    gone,       // a reaction on a reply whose entry is gone
    merged,     // an inline reply merged into the entry
    raised,     // an emphasis gave the item high priority
    alreadyHigh,
    anEvent,     // an emphasis on an event's reply
    notAnItem,   // an emphasis on a link's or a note's reply
    unanswered,  // a restart, pages fetched: nothing to answer
  };

  std::vector<Entry> entries;

  State stateOf(std::size_t e) const {
    const Entry& entry = entries[e];
    return {entry.live, entry.kind == ItemKind::bookmark ? entry.tags : std::set<std::string>{},
            entry.merges, entry.high};
  }

  // The live entries as the runner describes the engine's.
  std::multiset<std::string> live() const {
    std::multiset<std::string> out;
    for (const Entry& entry : entries) {
      if (entry.live)
        out.insert(describe(entry));
    }
    return out;
  }
  static std::string describe(const Entry& entry) {
    std::string text = std::string(rawValue(entry.kind)) + " " + entry.key;
    for (const std::string& tag : entry.tags)
      text += " #" + tag;
    for (const std::string& word : entry.merges)
      text += " +" + word;
    if (entry.high)
      text += " !";
    if (!entry.when.empty())
      text += " @" + entry.when;
    return text;
  }

  Outcome capture(std::size_t step, const SequenceSpec& spec) {
    Change change;
    const std::optional<State> before = saveInto(spec, change);
    change.row = before ? Row::resave : Row::create;
    const std::size_t serial = push(std::move(change));
    last_ = Last{*changes_[serial].saved, spec, before, serial};
    tappable_[step] = serial;
    named_[step] = *changes_[serial].saved;
    return Outcome::saved;
  }

  Outcome fix(std::size_t step, ItemKind kind) {
    if (!last_ || kind == last_->spec.kind)
      return Outcome::refused;
    SequenceSpec spec = last_->spec;
    // A reminder needs a day: without one it is saved as a todo.
    spec.kind = kind == ItemKind::reminder && !spec.dated ? ItemKind::todo : kind;
    if ((kind == ItemKind::event && !spec.dated) || (kind == ItemKind::bookmark && !spec.url))
      return Outcome::refused;
    const std::size_t old = last_->entry;
    if (!entries[old].live)
      return Outcome::refused;  // gone since: nothing left to fix
    Change change;
    change.row = Row::replace;
    touch(change, old);
    if (last_->savedBefore)
      entries[old].tags = last_->savedBefore->tags;  // the link stays, as it was
    else
      entries[old].live = false;
    const std::optional<State> before = saveInto(spec, change);
    const std::size_t serial = push(std::move(change));
    last_ = Last{*changes_[serial].saved, spec, before, serial};
    tappable_[step] = serial;
    named_[step] = *changes_[serial].saved;
    return Outcome::saved;
  }

  Outcome edit(std::size_t step, std::size_t old, const SequenceSpec& spec) {
    Change change;
    change.row = Row::replace;
    touch(change, old);
    entries[old].live = false;
    const std::optional<State> before = saveInto(spec, change);
    const std::size_t serial = push(std::move(change));
    last_ = Last{*changes_[serial].saved, spec, before, serial};
    named_[step] = *changes_[serial].saved;
    return Outcome::saved;
  }

  Outcome remove(std::size_t e) {
    Change change;
    change.row = Row::remove;
    touch(change, e);
    entries[e].live = false;
    push(std::move(change));
    return Outcome::removed;
  }

  // The entry a reply says it restored: of a change taken back that
  // replaced or removed one, that entry.
  std::optional<std::size_t> restored;
  // The entry the last capture, fix or edit saved.
  std::optional<std::size_t> lastSaved;

  Outcome undo() {
    restored.reset();
    while (!log_.empty()) {
      const std::size_t serial = log_.back();
      log_.pop_back();
      const Change& change = changes_[serial];
      // The item it made is gone: there is nothing to take back, and undo
      // goes on to the change before it. So for a merge into an entry gone
      // since and a priority of an item gone since.
      if (change.row == Row::create && isItem(*change.saved) && !entries[*change.saved].live)
        continue;
      if ((change.row == Row::merge || change.row == Row::priority) &&
          !entries[change.order.front()].live)
        continue;
      reverse(change);
      if (change.row == Row::replace || change.row == Row::remove)
        restored = change.order.front();
      if (change.row == Row::merge)
        keepMergedText(change.merged);
      if (last_ && last_->change == serial)
        last_.reset();
      return Outcome::undone;
    }
    return Outcome::nothingToUndo;
  }

  // A dislike on the reply of `step`.
  Outcome dislike(std::size_t step) {
    restored.reset();
    const auto found = tappable_.find(step);
    if (found == tappable_.end())
      return Outcome::ignored;
    const std::size_t serial = found->second;
    if (std::find(log_.begin(), log_.end(), serial) == log_.end())
      return Outcome::leftAlone;
    const Change change = changes_[serial];
    if (change.saved && !entries[*change.saved].live)
      return Outcome::gone;
    if (change.row == Row::merge && !entries[change.order.front()].live)
      return Outcome::gone;
    for (const std::size_t e : change.order) {
      if (!stateOf(e).madeAlike(change.states.at(e).second))
        return Outcome::leftAlone;
    }
    for (std::size_t later = serial + 1; later < changes_.size(); ++later) {
      const auto& saved = changes_[later].saved;
      if (saved && change.states.contains(*saved))
        return Outcome::leftAlone;
    }
    if (change.row == Row::merge) {
      // The merged text goes out into a note of its own; nothing to undo.
      reverse(change);
      keepMergedText(change.merged);
      std::erase(log_, serial);
      return Outcome::takenBack;
    }
    Change inverse;
    inverse.row = change.row == Row::create   ? Row::remove
                  : change.row == Row::resave ? Row::resave
                                              : Row::replace;
    // The entry the take-back removed is the one an undo of it brings back.
    for (auto e = change.order.rbegin(); e != change.order.rend(); ++e)
      touch(inverse, *e);
    reverse(change);
    if (change.row == Row::replace)
      restored = change.order.front();
    std::erase(log_, serial);
    push(std::move(inverse));
    if (last_ && last_->change == serial)
      last_.reset();
    return Outcome::takenBack;
  }

  // An inline reply with the text of `word` to the reply of `reply`, which
  // names an entry mergeable() allows.
  Outcome merge(std::size_t step, std::size_t reply, const std::string& word) {
    const std::size_t e = named_.at(reply);
    Change change;
    change.row = Row::merge;
    change.merged = word;
    touch(change, e);
    entries[e].merges.push_back(word);
    const std::size_t serial = push(std::move(change));
    tappable_[step] = serial;
    named_[step] = e;
    last_.reset();
    return Outcome::merged;
  }

  // An emphasis on the reply of `reply`.
  Outcome emphasis(std::size_t step, std::size_t reply) {
    const auto found = named_.find(reply);
    if (found == named_.end())
      return Outcome::ignored;
    const std::size_t e = found->second;
    Entry& entry = entries[e];
    if (!isItem(e))
      return Outcome::notAnItem;
    if (!entry.live)
      return Outcome::gone;
    if (entry.kind == ItemKind::event)
      return Outcome::anEvent;
    if (entry.high)
      return Outcome::alreadyHigh;
    Change change;
    change.row = Row::priority;
    touch(change, e);
    entry.high = true;
    push(std::move(change));
    named_[step] = e;
    return Outcome::raised;
  }

  // The program started again: what it kept in memory (the last capture,
  // which a kind fix works on) is gone.
  Outcome restart() {
    last_.reset();
    return Outcome::unanswered;
  }

  // The entry the reply of `step` is about, when it is about one.
  std::optional<std::size_t> named(std::size_t step) const {
    const auto found = named_.find(step);
    return found == named_.end() ? std::nullopt : std::optional(found->second);
  }
  // Whether an inline reply to the reply of `step` merges into its entry:
  // a live item other than an event, or a live note.
  bool mergeable(std::size_t step) const {
    const std::optional<std::size_t> e = named(step);
    return e && entries[*e].live && entries[*e].kind != ItemKind::event &&
           entries[*e].kind != ItemKind::bookmark;
  }
  bool tappable(std::size_t step) const { return tappable_.contains(step); }
  bool isItem(std::size_t e) const {
    return entries[e].kind != ItemKind::bookmark && entries[e].kind != ItemKind::note;
  }

 private:
  struct Last {
    std::size_t entry;
    SequenceSpec spec;
    std::optional<State> savedBefore;  // a link saved again: as it was before
    std::size_t change;
  };

  std::size_t linkEntry(const std::string& url) {
    for (std::size_t e = 0; e < entries.size(); ++e) {
      if (entries[e].kind == ItemKind::bookmark && entries[e].key == url)
        return e;
    }
    entries.push_back(Entry{ItemKind::bookmark, url, false, {}, {}, false, {}});
    return entries.size() - 1;
  }

  // Saves the text as an entry of its kind; for a link saved already (live)
  // gives that link's state before.
  std::optional<State> saveInto(const SequenceSpec& spec, Change& change) {
    if (spec.kind == ItemKind::bookmark) {
      const std::size_t e = linkEntry(*spec.url);
      touch(change, e);
      std::optional<State> before;
      if (entries[e].live)
        before = stateOf(e);
      entries[e].live = true;
      entries[e].tags.insert(spec.tags.begin(), spec.tags.end());
      change.saved = e;
      return before;
    }
    entries.push_back(Entry{spec.kind, spec.key, false, {}, {}, false, {}});
    const std::size_t e = entries.size() - 1;
    touch(change, e);
    entries[e].live = true;
    change.saved = e;
    return std::nullopt;
  }

  // A merge taken out: its text is saved as a note of its own.
  void keepMergedText(const std::string& word) {
    entries.push_back(Entry{ItemKind::note, word, true, {}, {}, false, {}});
  }

  void touch(Change& change, std::size_t e) {
    if (change.states.contains(e))
      return;
    change.order.push_back(e);
    change.states[e] = {stateOf(e), stateOf(e)};
  }

  std::size_t push(Change change) {
    for (const std::size_t e : change.order)
      change.states[e].second = stateOf(e);
    if (change.saved)
      lastSaved = change.saved;
    changes_.push_back(std::move(change));
    log_.push_back(changes_.size() - 1);
    return changes_.size() - 1;
  }

  // Every entry the change touched back as it was before: a link that was
  // not live goes (keeping its tags), one that was comes back as it was.
  // A deleted link keeps its row as it is: a delete is taken back by
  // bringing the row back as it is, every other change by writing back what
  // the link was. An entry brought back is as it was when it went, its
  // merged texts and priority included: a merge taken out leaves the
  // priority as it is now, an emphasis taken back the merged texts.
  void reverse(const Change& change) {
    for (const std::size_t e : change.order) {
      const auto& [before, after] = change.states.at(e);
      entries[e].live = before.live;
      if (before.live && !(change.row == Row::remove && !after.live))
        entries[e].tags = before.tags;
      if (change.row == Row::merge)
        entries[e].merges = before.merges;
      if (change.row == Row::priority)
        entries[e].high = before.high;
    }
  }

  std::vector<Change> changes_;                  // every change made, by serial
  std::vector<std::size_t> log_;                 // the changes undo can reach, oldest first
  std::map<std::size_t, std::size_t> tappable_;  // capture and merge replies: step -> change
  std::map<std::size_t, std::size_t> named_;     // replies about an entry: step -> entry
  std::optional<Last> last_;                     // what a kind fix works on
};

// ---- The runner ----

// A dislike on one of the program's replies, as the Messages channel hands
// it to the engine.
EngineReply dislikeOnReply(Engine& engine, const EngineReply& reply) {
  return engine.tapback(reply.merged ? TapbackAction::undoMerge : TapbackAction::undoCapture,
                        reply.itemID.value_or(""), reply.change);
}

// One engine on the phone channel over a fresh in-memory database and the
// fake item store (which puts a restored item back under its own identifier
// and keeps a day as the date it names, as the real store does), and the
// model beside it. Pages answer with no title until the pages step: then
// each link's page answers "Page <host>", and the links saved so far get
// their titles as at the program's start.
class UndoSequenceRunner {
 public:
  UndoSequenceRunner() {
    world.items.restoresInPlace = true;
    world.items.keepsDays = true;
    world.store->setSetting("capture_replies", "on");
    engine = world.makeEngine(ConversationChannel::phone);
  }

  // Runs one step on the engine and the model; gives what went wrong, or
  // nothing.
  std::optional<std::string> run(const SequenceStep& step) {
    const std::size_t index = replies_.size();
    for (const std::string& key : keysOf(step))
      keys_.insert(key);
    if (step.kind == SequenceStep::Kind::merge)
      mergeWords_.insert(step.word);
    EngineReply reply;
    UndoSequenceModel::Outcome outcome{};
    std::string problem;
    switch (step.kind) {
      case SequenceStep::Kind::capture:
        reply = send(step.spec.text);
        outcome = model.capture(index, step.spec);
        break;
      case SequenceStep::Kind::fix:
        reply = send(kindFixText(step.fixKind));
        outcome = model.fix(index, step.fixKind);
        break;
      case SequenceStep::Kind::edit:
      case SequenceStep::Kind::remove: {
        send(step.listCommand);
        std::optional<std::size_t> target;
        const std::optional<std::int64_t> number = listNumber(step, target, problem);
        if (!number)
          return problem;
        if (step.kind == SequenceStep::Kind::edit) {
          reply = send("edit " + std::to_string(*number) + " " + step.spec.text);
          outcome = model.edit(index, *target, step.spec);
        } else {
          send("delete " + std::to_string(*number));
          reply = send("yes");
          outcome = model.remove(*target);
        }
        break;
      }
      case SequenceStep::Kind::undo:
        reply = send("undo");
        outcome = model.undo();
        break;
      case SequenceStep::Kind::dislike: {
        const EngineReply& disliked = replies_.at(step.reply);
        // The channel hands the engine dislikes on capture replies only.
        if (disliked.isCapture)
          reply = dislikeOnReply(*engine, disliked);
        outcome = model.dislike(step.reply);
        if (disliked.isCapture != model.tappable(step.reply))
          problem = "the reply of step " + std::to_string(step.reply + 1) +
                    (disliked.isCapture ? " confirms" : " does not confirm") +
                    " a capture, and the model says otherwise";
        break;
      }
      case SequenceStep::Kind::merge: {
        if (!model.mergeable(step.reply))
          return "the model has no entry to merge into at the reply of step " +
                 std::to_string(step.reply + 1);
        const std::optional<std::string> about = replies_.at(step.reply).itemID;
        reply = engine->handle(step.text, std::nullopt, about, true);
        outcome = model.merge(index, step.reply, step.word);
        break;
      }
      case SequenceStep::Kind::emphasis: {
        // The channel hands on an emphasis on a reply about an entry.
        if (const std::optional<std::string> about = replies_.at(step.reply).itemID)
          reply = engine->tapback(TapbackAction::important, *about);
        outcome = model.emphasis(index, step.reply);
        break;
      }
      case SequenceStep::Kind::restart:
        engine.reset();
        world.items.readIn(*Calendar::inZone(step.zone));
        world.calendar = *Calendar::inZone(step.zone);
        engine = world.makeEngine(ConversationChannel::phone);
        outcome = model.restart();
        break;
      case SequenceStep::Kind::pages:
        fetchPageTitles();
        outcome = UndoSequenceModel::Outcome::unanswered;
        break;
    }
    replies_.push_back(reply);
    // The engine's entry that the model's saved entry is: an entry keeps its
    // reference (a link its row, an item put back its identifier). A new
    // item's date is the engine's.
    if (outcome == UndoSequenceModel::Outcome::saved && model.lastSaved && reply.itemID) {
      refs_[*model.lastSaved] = *reply.itemID;
      if (model.isItem(*model.lastSaved)) {
        if (const auto item = world.items.item(*reply.itemID))
          model.entries[*model.lastSaved].when = whenOf(*item);
      }
    }
    if (problem.empty())
      problem = checkReply(step, reply, outcome);
    if (problem.empty())
      problem = checkNamed(index, reply);
    if (problem.empty())
      problem = checkEntries();
    if (problem.empty())
      return std::nullopt;
    return problem + "\n  reply: " + reply.text;
  }

  // What the steps so far sent, one line each, for a failure's message.
  static std::string describe(const std::vector<SequenceStep>& steps) {
    std::string text;
    for (std::size_t i = 0; i < steps.size(); ++i) {
      const SequenceStep& step = steps[i];
      text += "\n  " + std::to_string(i + 1) + ". ";
      switch (step.kind) {
        case SequenceStep::Kind::capture:
          text += "\"" + step.spec.text + "\"";
          break;
        case SequenceStep::Kind::fix:
          text += "\"" + kindFixText(step.fixKind) + "\"";
          break;
        case SequenceStep::Kind::edit:
        case SequenceStep::Kind::remove:
          text += "\"" + step.listCommand + "\", ";
          text += step.kind == SequenceStep::Kind::edit ? "\"edit " : "\"delete ";
          text += step.number ? std::to_string(*step.number)
                              : "<entry " + std::to_string(*step.entry) + ">";
          text +=
              step.kind == SequenceStep::Kind::edit ? " " + step.spec.text + "\"" : "\", \"yes\"";
          break;
        case SequenceStep::Kind::undo:
          text += "\"undo\"";
          break;
        case SequenceStep::Kind::dislike:
          text += "dislike on the reply of step " + std::to_string(step.reply + 1);
          break;
        case SequenceStep::Kind::merge:
          text += "\"" + step.text + "\" answered inline to the reply of step " +
                  std::to_string(step.reply + 1);
          break;
        case SequenceStep::Kind::emphasis:
          text += "emphasis on the reply of step " + std::to_string(step.reply + 1);
          break;
        case SequenceStep::Kind::restart:
          text += "the program started again in " + step.zone;
          break;
        case SequenceStep::Kind::pages:
          text += "the pages' titles fetched";
          break;
      }
    }
    return text;
  }

  UndoSequenceModel model;

 private:
  EngineReply send(const std::string& text) {
    return engine->handle(text, std::nullopt, std::nullopt, true);
  }

  std::vector<std::string> keysOf(const SequenceStep& step) const {
    if (step.kind != SequenceStep::Kind::capture && step.kind != SequenceStep::Kind::edit)
      return {};
    return {step.spec.key};
  }

  // As the program's start catches up on the links saved while their pages
  // could not be had.
  void fetchPageTitles() {
    for (const Bookmark& link : world.store->bookmarks(std::nullopt, std::nullopt, 1000)) {
      LinkInfo info;
      info.title = "Page " + link.url.host();
      world.links.answer(link.url.absoluteString(), info);
    }
    for (const Bookmark& link : world.store->bookmarksNeedingPreview(1000))
      world.store->updatePreview(link.id, world.links.fetch(link.url), world.clock.now());
  }

  // An item's date as the user reads it: a time as the instant, a day as
  // its date in the zone of the moment.
  std::string whenOf(const PavItem& item) const {
    const auto day = [&](Date date) {
      const DateComponents c = world.calendar.components(date);
      char text[16];
      std::snprintf(text, sizeof text, "%04d-%02d-%02d", c.year, c.month, c.day);
      return std::string(text);
    };
    const auto instant = [](Date date) {
      return std::to_string(static_cast<long long>(date.secondsSince1970()));
    };
    if (item.isEvent() && item.start && item.end)
      return item.allDay ? day(*item.start) + ".." + day(*item.end)
                         : instant(*item.start) + ".." + instant(*item.end);
    if (item.due)
      return item.dueHasTime ? instant(*item.due) : day(*item.due);
    return "";
  }

  // The number of the step's entry in the list just shown.
  std::optional<std::int64_t> listNumber(const SequenceStep& step,
                                         std::optional<std::size_t>& target, std::string& problem) {
    for (std::int64_t n = 1; n <= 200; ++n) {
      const auto line = world.store->listEntry(n, world.clock.now(), Engine::listLifetime,
                                               ConversationChannel::phone);
      if (!line)
        break;
      const std::optional<std::size_t> named = entryNamed(line->itemID);
      if (step.number ? n == *step.number : named == step.entry) {
        target = named;
        if (!target) {
          problem = "number " + std::to_string(n) + " names no entry the model has";
          return std::nullopt;
        }
        return n;
      }
    }
    problem = step.number
                  ? "the list has no number " + std::to_string(*step.number)
                  : "the list does not show the model's entry " + std::to_string(*step.entry);
    return std::nullopt;
  }

  // The model's live entry that the engine's entry `ref` is.
  std::optional<std::size_t> entryNamed(const std::string& ref) const {
    for (const auto& [entry, known] : refs_) {
      if (known == ref && model.entries[entry].live)
        return entry;
    }
    return std::nullopt;
  }

  // The longest known key in the text, a key that is no link's host first.
  std::string keyIn(const std::string& text) const {
    const std::string lower = text::lowercased(text);
    std::string best;
    bool bestIsHost = true;
    for (const std::string& key : keys_) {
      if (lower.find(key) == std::string::npos)
        continue;
      const bool isHost = key.find('.') != std::string::npos;
      if (best.empty() || (bestIsHost && !isHost) ||
          (isHost == bestIsHost && key.size() > best.size())) {
        best = key;
        bestIsHost = isHost;
      }
    }
    return best;
  }

  // The words of merged texts in the text, in the order they stand there.
  std::vector<std::string> mergedWordsIn(const std::string& text) const {
    const std::string lower = text::lowercased(text);
    std::vector<std::pair<std::size_t, std::string>> found;
    for (const std::string& word : mergeWords_) {
      for (std::size_t at = lower.find(word); at != std::string::npos;
           at = lower.find(word, at + 1)) {
        const std::size_t end = at + word.size();
        const bool whole =
            (at == 0 || !std::isalnum(static_cast<unsigned char>(lower[at - 1]))) &&
            (end == lower.size() || !std::isalnum(static_cast<unsigned char>(lower[end])));
        if (whole)
          found.emplace_back(at, word);
      }
    }
    std::sort(found.begin(), found.end());
    std::vector<std::string> words;
    for (auto& [at, word] : found)
      words.push_back(std::move(word));
    return words;
  }

  // A note or an item as the model describes an entry: its key (for a note
  // that holds only a merged text, that text's word) and the words of the
  // texts merged into it.
  UndoSequenceModel::Entry entryOf(ItemKind kind, const std::string& named,
                                   const std::string& merged) const {
    UndoSequenceModel::Entry entry{kind, keyIn(named), true, {}, mergedWordsIn(merged), false, {}};
    if (entry.key.empty() && !entry.merges.empty()) {
      entry.key = entry.merges.front();
      entry.merges.erase(entry.merges.begin());
    }
    if (entry.key.empty())
      entry.key = "?" + named;
    return entry;
  }

  std::multiset<std::string> engineEntries() {
    std::multiset<std::string> out;
    std::vector<PavItem> all = world.items.incompleteReminders(std::nullopt);
    for (PavItem& event : world.items.events(Date::fromSecondsSince1970(0),
                                             Date::fromSecondsSince1970(4102444800.0)))
      all.push_back(std::move(event));
    for (const PavItem& item : all) {
      UndoSequenceModel::Entry entry = entryOf(item.kind, item.title, item.notes.value_or(""));
      entry.high = item.priority == Priority::high;
      entry.when = whenOf(item);
      out.insert(UndoSequenceModel::describe(entry));
    }
    for (const InboxNote& note : world.store->notes(std::nullopt, 1000))
      out.insert(UndoSequenceModel::describe(entryOf(ItemKind::note, note.text, note.text)));
    for (const Bookmark& bookmark : world.store->bookmarks(std::nullopt, std::nullopt, 1000)) {
      const std::set<std::string> tags(bookmark.tags.begin(), bookmark.tags.end());
      out.insert(UndoSequenceModel::describe(
          {ItemKind::bookmark, bookmark.url.absoluteString(), true, tags, {}, false, {}}));
    }
    return out;
  }

  static std::string listed(const std::multiset<std::string>& entries) {
    std::string text;
    for (const std::string& entry : entries)
      text += "\n    " + entry;
    return text.empty() ? "\n    (none)" : text;
  }

  std::string checkEntries() {
    const std::multiset<std::string> engine = engineEntries();
    const std::multiset<std::string> expected = model.live();
    if (engine == expected)
      return "";
    return "the entries differ from the model's\n  engine:" + listed(engine) +
           "\n  model:" + listed(expected);
  }

  // A reply about an entry names the engine's entry the model says it is
  // about; any other reply names none.
  std::string checkNamed(std::size_t index, const EngineReply& reply) const {
    const std::optional<std::size_t> named = model.named(index);
    if (!named)
      return reply.itemID ? "the reply names " + *reply.itemID + ", the model no entry" : "";
    const auto known = refs_.find(*named);
    if (!reply.itemID || known == refs_.end() || known->second != *reply.itemID)
      return "the reply does not name the model's entry " + std::to_string(*named);
    return "";
  }

  static bool startsWith(const std::string& text, std::string_view start) {
    return text.rfind(start, 0) == 0;
  }

  // A reply that says it restored an entry: the model brought back one that
  // is there now.
  std::string restoredNamesALiveEntry(const EngineReply& reply) const {
    if (reply.text.find("Restored") == std::string::npos)
      return "";
    if (!model.restored || !model.entries[*model.restored].live)
      return "the reply says Restored, and the model brought nothing back";
    return "";
  }

  std::string checkReply(const SequenceStep& step, const EngineReply& reply,
                         UndoSequenceModel::Outcome outcome) {
    using Outcome = UndoSequenceModel::Outcome;
    if (step.expected) {
      const bool fits = step.expectedPrefix ? startsWith(reply.text, *step.expected)
                                            : reply.text == *step.expected;
      if (!fits)
        return "the reply is not \"" + *step.expected + "\"" + (step.expectedPrefix ? "…" : "");
    }
    const std::string kTakenBack = "\u21A9\uFE0F ";
    const std::string kPriority = "\u203C\uFE0F ";
    switch (outcome) {
      case Outcome::saved:
        if (step.kind == SequenceStep::Kind::edit)
          return startsWith(reply.text, "\u270F\uFE0F ") ? "" : "the edit saved nothing";
        return reply.isCapture ? "" : "the model saved it, the engine did not";
      case Outcome::refused:
        return reply.isCapture ? "the engine saved a fix the model refuses" : "";
      case Outcome::removed:
        return startsWith(reply.text, "\U0001F5D1 Deleted ") ? "" : "the delete did not happen";
      case Outcome::undone:
        if (!startsWith(reply.text, kTakenBack))
          return "the model undid a change, the engine not";
        return restoredNamesALiveEntry(reply);
      case Outcome::nothingToUndo:
        return reply.text == "Nothing to undo." ? "" : "the model had nothing left to undo";
      case Outcome::ignored:
      case Outcome::unanswered:
        return reply.text.empty() ? "" : "the engine answered what the model does not";
      case Outcome::takenBack:
        if (!startsWith(reply.text, kTakenBack))
          return "the model took the change back, the engine did not";
        return restoredNamesALiveEntry(reply);
      case Outcome::leftAlone:
        return reply.text == kSequenceLeftAlone ? "" : "the model left it alone";
      case Outcome::gone:
        return reply.text == kSequenceGone ? "" : "the model finds the entry gone";
      case Outcome::merged:
        return reply.merged && startsWith(reply.text, "\u2795 Added to ")
                   ? ""
                   : "the model merged the text, the engine did not";
      case Outcome::raised:
        return startsWith(reply.text, kPriority) && reply.text.ends_with(" is now high priority.")
                   ? ""
                   : "the model raised the priority, the engine did not";
      case Outcome::alreadyHigh:
        return reply.text.ends_with(" is already high priority.")
                   ? ""
                   : "the model has the priority high already";
      case Outcome::anEvent:
        return reply.text.ends_with(" is an event, and events don't have a priority.")
                   ? ""
                   : "the model has an event there";
      case Outcome::notAnItem:
        return reply.text == "\u26A0\uFE0F That only works on reminders and events."
                   ? ""
                   : "the model has a link or a note there";
    }
    return "";
  }

  EngineWorld world;
  std::unique_ptr<Engine> engine;
  std::vector<EngineReply> replies_;  // one per step
  std::set<std::string> keys_;
  std::set<std::string> mergeWords_;
  std::map<std::size_t, std::string> refs_;  // the model's entries: the engine's references
};

// ---- Random sequences ----

// The zones the program is started again in: whole, half and quarter hours
// on either side of UTC.
constexpr const char* kRestartZones[] = {
    "America/New_York",   "Asia/Kathmandu",   "Pacific/Auckland", "America/Los_Angeles",
    "Australia/Adelaide", "Pacific/Honolulu", "Europe/Berlin"};

class UndoSequenceMaker {
 public:
  explicit UndoSequenceMaker(unsigned seed) : rng_(seed) {}

  // The next step, given the model as the steps so far left it.
  SequenceStep next(const UndoSequenceModel& model, std::size_t stepsSoFar) {
    SequenceStep step;
    const int roll = below(100);
    if (roll < 22) {
      step.kind = SequenceStep::Kind::capture;
      step.spec = spec();
    } else if (roll < 31) {
      step.kind = SequenceStep::Kind::fix;
      static constexpr ItemKind kFixKinds[] = {ItemKind::reminder, ItemKind::todo,
                                               ItemKind::task,     ItemKind::event,
                                               ItemKind::bookmark, ItemKind::note};
      step.fixKind = kFixKinds[below(6)];
    } else if (roll < 45) {
      // An edit or a delete of an entry a list numbers: an item or a link.
      std::vector<std::size_t> listed;
      for (std::size_t e = 0; e < model.entries.size(); ++e) {
        if (model.entries[e].live && model.entries[e].kind != ItemKind::note)
          listed.push_back(e);
      }
      if (listed.empty())
        return next(model, stepsSoFar);
      step.entry = listed[below(static_cast<int>(listed.size()))];
      if (roll < 40) {
        step.kind = SequenceStep::Kind::edit;
        step.spec = spec();
      } else {
        step.kind = SequenceStep::Kind::remove;
      }
    } else if (roll < 55) {
      step.kind = SequenceStep::Kind::undo;
    } else if (roll < 75) {
      // A dislike, mostly on a reply that confirms a capture or a merge.
      if (stepsSoFar == 0)
        return next(model, stepsSoFar);
      step.kind = SequenceStep::Kind::dislike;
      step.reply = mostlyOneOf(stepsSoFar, [&](std::size_t i) { return model.tappable(i); });
    } else if (roll < 84) {
      // An inline reply to a reply about an entry it merges into.
      std::vector<std::size_t> targets;
      for (std::size_t i = 0; i < stepsSoFar; ++i) {
        if (model.mergeable(i))
          targets.push_back(i);
      }
      if (targets.empty())
        return next(model, stepsSoFar);
      step.kind = SequenceStep::Kind::merge;
      step.reply = targets[below(static_cast<int>(targets.size()))];
      step.word = "mz" + std::to_string(++merges_);
      step.text = "about " + step.word;
    } else if (roll < 94) {
      // An emphasis, mostly on a reply about an item.
      if (stepsSoFar == 0)
        return next(model, stepsSoFar);
      step.kind = SequenceStep::Kind::emphasis;
      step.reply = mostlyOneOf(stepsSoFar, [&](std::size_t i) {
        const std::optional<std::size_t> e = model.named(i);
        return e && model.isItem(*e) && model.entries[*e].live;
      });
    } else if (roll < 98) {
      step.kind = SequenceStep::Kind::restart;
      step.zone = kRestartZones[below(static_cast<int>(std::size(kRestartZones)))];
    } else {
      step.kind = SequenceStep::Kind::pages;
    }
    return step;
  }

  int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }

 private:
  // One of the steps so far: eight times in ten one for which `preferred`
  // holds, when there is one.
  template <typename Preferred>
  std::size_t mostlyOneOf(std::size_t stepsSoFar, Preferred preferred) {
    std::vector<std::size_t> chosen;
    for (std::size_t i = 0; i < stepsSoFar; ++i) {
      if (preferred(i))
        chosen.push_back(i);
    }
    if (!chosen.empty() && below(10) < 8)
      return chosen[below(static_cast<int>(chosen.size()))];
    return static_cast<std::size_t>(below(static_cast<int>(stepsSoFar)));
  }

  // A text of one kind with a word of its own; links come from three
  // addresses, so that they are texted again.
  SequenceSpec spec() {
    const std::string word = "zq" + std::to_string(++words_);
    const std::string host = std::string("zq") + static_cast<char>('a' + below(3)) + ".example";
    const std::string url = "https://" + host + "/";
    SequenceSpec s;
    s.key = word;
    switch (below(9)) {
      case 0:
        s = {"r " + word + " tomorrow 10am", ItemKind::reminder, word, std::nullopt, {}, true};
        break;
      case 1:
        s = {"t " + word, ItemKind::todo, word, std::nullopt, {}, false};
        break;
      case 2:
        s = {"k " + word, ItemKind::task, word, std::nullopt, {}, false};
        break;
      case 3:
        s = {"e " + word + " fri 1pm", ItemKind::event, word, std::nullopt, {}, true};
        break;
      case 4:
        s = {"note: " + word, ItemKind::note, word, std::nullopt, {}, false};
        break;
      case 5: {
        static constexpr const char* kTags[] = {"", "red", "blue"};
        const std::string tag = kTags[below(3)];
        s = {url + (tag.empty() ? "" : " #" + tag), ItemKind::bookmark, host, url, {}, false};
        if (!tag.empty())
          s.tags.push_back(tag);
        break;
      }
      case 6:
        s = {"t " + word + " fri", ItemKind::todo, word, std::nullopt, {}, true};
        break;
      case 7:
        s = {"e " + word + " sat", ItemKind::event, word, std::nullopt, {}, true};
        break;
      default:
        s = {"t " + word + " " + url, ItemKind::todo, word, url, {}, false};
        break;
    }
    return s;
  }

  std::mt19937 rng_;
  int words_ = 0;
  int merges_ = 0;
};

int sequenceSetting(const char* name, int otherwise) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? std::atoi(value) : otherwise;
}

TEST(EngineUndoSequencesTest, RandomSequencesKeepTheEntriesOfTheModel) {
  const int count = sequenceSetting("QUENBO_UNDO_SEQUENCES", 300);
  const int first = sequenceSetting("QUENBO_UNDO_SEED", 1);
  int failures = 0;
  for (int i = 0; i < count && failures < 3; ++i) {
    const unsigned seed = static_cast<unsigned>(first + i);
    UndoSequenceMaker maker(seed);
    UndoSequenceRunner runner;
    const int length = 1 + maker.below(14);
    std::vector<SequenceStep> steps;
    for (int k = 0; k < length; ++k) {
      steps.push_back(maker.next(runner.model, steps.size()));
      if (const auto problem = runner.run(steps.back())) {
        ADD_FAILURE() << "seed " << seed << ", step " << steps.size() << ": " << *problem
                      << "\n  the sequence:" << UndoSequenceRunner::describe(steps);
        ++failures;
        break;
      }
    }
  }
}

// ---- The table of fixed sequences ----

SequenceSpec sequenceLink(const std::string& url, const std::string& key,
                          std::vector<std::string> tags = {}) {
  std::string text = url;
  for (const std::string& tag : tags)
    text += " #" + tag;
  return {text, ItemKind::bookmark, key, url, std::move(tags), false};
}

SequenceStep sequenceCapture(SequenceSpec spec) {
  SequenceStep step;
  step.kind = SequenceStep::Kind::capture;
  step.spec = std::move(spec);
  return step;
}

SequenceStep sequenceFix(ItemKind kind) {
  SequenceStep step;
  step.kind = SequenceStep::Kind::fix;
  step.fixKind = kind;
  return step;
}

SequenceStep sequenceEdit(std::string list, std::int64_t number, SequenceSpec spec) {
  SequenceStep step;
  step.kind = SequenceStep::Kind::edit;
  step.listCommand = std::move(list);
  step.number = number;
  step.spec = std::move(spec);
  return step;
}

SequenceStep sequenceDelete(std::string list, std::int64_t number) {
  SequenceStep step;
  step.kind = SequenceStep::Kind::remove;
  step.listCommand = std::move(list);
  step.number = number;
  return step;
}

SequenceStep sequenceUndo() {
  SequenceStep step;
  step.kind = SequenceStep::Kind::undo;
  return step;
}

// A dislike on the reply of step `reply` (counted from 1).
SequenceStep sequenceDislike(std::size_t reply) {
  SequenceStep step;
  step.kind = SequenceStep::Kind::dislike;
  step.reply = reply - 1;
  return step;
}

// An inline reply with `text` to the reply of step `reply` (counted from
// 1); `word` names the text.
SequenceStep sequenceMerge(std::size_t reply, std::string text, std::string word) {
  SequenceStep step;
  step.kind = SequenceStep::Kind::merge;
  step.reply = reply - 1;
  step.text = std::move(text);
  step.word = std::move(word);
  return step;
}

// An emphasis on the reply of step `reply` (counted from 1).
SequenceStep sequenceEmphasis(std::size_t reply) {
  SequenceStep step;
  step.kind = SequenceStep::Kind::emphasis;
  step.reply = reply - 1;
  return step;
}

SequenceStep sequenceRestart(std::string zone) {
  SequenceStep step;
  step.kind = SequenceStep::Kind::restart;
  step.zone = std::move(zone);
  return step;
}

SequenceStep sequencePages() {
  SequenceStep step;
  step.kind = SequenceStep::Kind::pages;
  return step;
}

SequenceStep answeredWith(SequenceStep step, std::string reply, bool prefix = false) {
  step.expected = std::move(reply);
  step.expectedPrefix = prefix;
  return step;
}

struct UndoSequenceCase {
  std::string name;
  std::vector<SequenceStep> steps;
};

std::vector<UndoSequenceCase> fixedUndoSequences() {
  const std::string one = "https://one.example/";
  const std::string two = "https://two.example/";
  const SequenceSpec plumber{
      "call the plumber tomorrow at 10am", ItemKind::reminder, "plumber", std::nullopt, {}, true};
  const std::string three = "https://three.example/";
  const std::string manual = "https://manual.example/";
  const SequenceSpec landlord{
      "t call the landlord", ItemKind::todo, "landlord", std::nullopt, {}, false};
  const SequenceSpec rent{"t pay rent fri", ItemKind::todo, "rent", std::nullopt, {}, true};
  const SequenceSpec conference{
      "e conference sat", ItemKind::event, "conference", std::nullopt, {}, true};
  const SequenceSpec readTwo{"t read " + two, ItemKind::todo, "read", two, {}, false};
  const SequenceSpec readThree{"t read " + three, ItemKind::todo, "read", three, {}, false};
  const auto todo = [](const std::string& word) {
    return SequenceSpec{"t " + word, ItemKind::todo, word, std::nullopt, {}, false};
  };
  // The sequences first seen going wrong, then those the random sequences
  // found (seeds 42, 45 and 175 of the first run, 56768 of a later one),
  // then the rules one by one.
  return {
      {"an edit saves the link again: a dislike on the link's first reply leaves both",
       {sequenceCapture(sequenceLink(one, "one.example", {"first"})),
        sequenceEdit("links", 1, sequenceLink(one, "one.example", {"newtag"})),
        answeredWith(sequenceDislike(1), kSequenceLeftAlone)}},
      {"a kind fix taken back by a dislike, then a dislike on the capture's own reply",
       {sequenceCapture(plumber), sequenceFix(ItemKind::todo),
        answeredWith(
            sequenceDislike(2),
            "\u21A9\uFE0F Restored Call the plumber as first saved. Send undo to bring the "
            "change back."),
        answeredWith(sequenceDislike(1),
                     "\u21A9\uFE0F Removed Call the plumber. Send undo to bring it back.")}},
      {"a link a kind fix made, texted again and undone: a dislike on the second reply",
       {sequenceCapture(readTwo), sequenceFix(ItemKind::bookmark),
        sequenceCapture(sequenceLink(two, "two.example", {"again"})), sequenceUndo(),
        answeredWith(sequenceDislike(3), kSequenceLeftAlone)}},
      {"a link an edit made, texted again and undone: a dislike on the second reply",
       {sequenceCapture(readTwo), sequenceEdit("todos", 1, sequenceLink(two, "two.example")),
        sequenceCapture(sequenceLink(two, "two.example", {"again"})), sequenceUndo(),
        answeredWith(sequenceDislike(3), kSequenceLeftAlone),
        // The edit's reply is no capture's: the channel hands its dislike on
        // to no one.
        sequenceDislike(2)}},
      {"a kind fix of a link deleted since",
       {sequenceCapture(sequenceLink(one, "one.example", {"red"})), sequenceDelete("links", 1),
        answeredWith(sequenceFix(ItemKind::reminder), "\u26A0\uFE0F That item no longer exists."),
        answeredWith(sequenceUndo(), "\u21A9\uFE0F Restored one.example.")}},
      {"a kind fix taken back, a capture after it: a dislike on the first capture's reply",
       {sequenceCapture(todo("zq2")), sequenceFix(ItemKind::reminder), sequenceCapture(todo("zq3")),
        answeredWith(sequenceDislike(2), "\u21A9\uFE0F Restored Zq2 as first saved.", true),
        answeredWith(sequenceDislike(1), "\u21A9\uFE0F Removed Zq2. Send undo to bring it back.")}},
      {"two reminders of one text, after a kind fix taken back and undone and undo",
       {sequenceCapture({"e zq1 fri 1pm", ItemKind::event, "zq1", std::nullopt, {}, true}),
        sequenceDislike(1),
        sequenceCapture({"r zq2 tomorrow 10am", ItemKind::reminder, "zq2", std::nullopt, {}, true}),
        sequenceFix(ItemKind::note), answeredWith(sequenceDislike(3), kSequenceGone),
        sequenceFix(ItemKind::reminder), sequenceDislike(6), sequenceUndo(), sequenceUndo(),
        sequenceCapture({"r zq3 tomorrow 10am", ItemKind::reminder, "zq3", std::nullopt, {}, true}),
        sequenceDelete("find zq", 2)}},
      {"a link texted again: a dislike on the second reply writes it back as it was",
       {sequenceCapture(sequenceLink(one, "one.example", {"blue"})),
        sequenceCapture(sequenceLink(one, "one.example", {"red"})),
        answeredWith(sequenceDislike(2),
                     "\u21A9\uFE0F one.example is back as it was. Send undo to bring the change "
                     "back."),
        answeredWith(sequenceUndo(), "\u21A9\uFE0F one.example is back as it was."),
        answeredWith(sequenceDislike(1), kSequenceLeftAlone)}},
      {"a kind fix into a link saved already, taken back by a dislike and undone",
       {sequenceCapture(sequenceLink(three, "three.example", {"x"})), sequenceCapture(readThree),
        sequenceFix(ItemKind::bookmark),
        answeredWith(
            sequenceDislike(3),
            "\u21A9\uFE0F Restored Read as first saved. Send undo to bring the change back."),
        // The fix gave the link the todo's title.
        answeredWith(sequenceUndo(), "\u21A9\uFE0F Restored Read."),
        answeredWith(sequenceDislike(1), kSequenceLeftAlone)}},
      {"an entry deleted and brought back is as its capture left it",
       {sequenceCapture(todo("zq1")), sequenceDelete("todos", 1), sequenceUndo(),
        answeredWith(sequenceDislike(1), "\u21A9\uFE0F Removed Zq1. Send undo to bring it back."),
        answeredWith(sequenceUndo(), "\u21A9\uFE0F Restored Zq1.")}},
      {"a dislike on the reply of an entry deleted since, then on another capture's",
       {sequenceCapture(todo("zq1")), sequenceCapture(todo("zq2")), sequenceDelete("todos", 2),
        answeredWith(sequenceDislike(2), kSequenceGone),
        answeredWith(sequenceDislike(1), "\u21A9\uFE0F Removed Zq1. Send undo to bring it back.")}},
      // A later save of an entry counts though it left the entry as it was.
      {"a link a kind fix made, texted again and undone: a dislike on the fix's reply",
       {sequenceCapture(readTwo), sequenceFix(ItemKind::bookmark),
        sequenceCapture(sequenceLink(two, "two.example", {"again"})), sequenceUndo(),
        answeredWith(sequenceDislike(2), kSequenceLeftAlone)}},
      {"a link texted again as it was: a dislike on the first reply leaves it",
       {sequenceCapture(sequenceLink(one, "one.example")),
        sequenceCapture(sequenceLink(one, "one.example")),
        answeredWith(sequenceDislike(1), kSequenceLeftAlone)}},
      // What is no message of the user's: an emphasis, a start in another
      // zone, a page's title fetched later.
      {"a merge and its capture taken back after an emphasis on the capture's reply",
       {sequenceCapture(landlord),
        answeredWith(sequenceMerge(1, "about the boiler pressure", "boiler"),
                     "\u2795 Added to \u201CCall the landlord\u201D: about the boiler pressure. "
                     "Reply undo to take it back out."),
        answeredWith(sequenceEmphasis(1), "\u203C\uFE0F Call the landlord is now high priority."),
        answeredWith(sequenceDislike(2),
                     "\u21A9\uFE0F Took that out of \u201CCall the landlord\u201D and saved it as "
                     "its own note."),
        answeredWith(sequenceDislike(1),
                     "\u21A9\uFE0F Removed Call the landlord. Send undo to bring it back."),
        answeredWith(sequenceUndo(), "\u21A9\uFE0F Restored Call the landlord."),
        answeredWith(sequenceEmphasis(1),
                     "\u203C\uFE0F Call the landlord is already high priority.")}},
      {"an emphasis undone after the merge before it was taken out leaves the text out",
       {sequenceCapture(landlord), sequenceMerge(1, "about the boiler pressure", "boiler"),
        sequenceEmphasis(1), sequenceDislike(2),
        answeredWith(sequenceUndo(), "\u21A9\uFE0F Call the landlord is back as it was."),
        answeredWith(sequenceDislike(1),
                     "\u21A9\uFE0F Removed Call the landlord. Send undo to bring it back.")}},
      {"an emphasis on a merge's reply, then a dislike on the merge's reply",
       {sequenceCapture(landlord), sequenceMerge(1, "about the boiler pressure", "boiler"),
        answeredWith(sequenceEmphasis(2), "\u203C\uFE0F Call the landlord is now high priority."),
        answeredWith(sequenceDislike(2), "\u21A9\uFE0F Took that out of", true),
        answeredWith(sequenceUndo(), "\u21A9\uFE0F Call the landlord is back as it was.")}},
      {"a todo due on a day and an all-day event, the program started again further west",
       {sequenceCapture(rent), sequenceCapture(conference), sequenceRestart("America/Los_Angeles"),
        answeredWith(sequenceDislike(1),
                     "\u21A9\uFE0F Removed Pay rent. Send undo to bring it back."),
        answeredWith(sequenceDislike(2),
                     "\u21A9\uFE0F Removed Conference. Send undo to bring it back."),
        answeredWith(sequenceUndo(), "\u21A9\uFE0F Restored Conference."),
        answeredWith(sequenceUndo(), "\u21A9\uFE0F Restored Pay rent.")}},
      {"a todo due on a day and an all-day event, the program started again further east",
       {sequenceCapture(rent), sequenceCapture(conference), sequenceRestart("Pacific/Auckland"),
        sequenceRestart("Asia/Kathmandu"),
        answeredWith(sequenceDislike(2),
                     "\u21A9\uFE0F Removed Conference. Send undo to bring it back."),
        answeredWith(sequenceDislike(1),
                     "\u21A9\uFE0F Removed Pay rent. Send undo to bring it back.")}},
      {"an emphasis undone in another zone leaves the day as it was",
       {sequenceCapture(rent), sequenceEmphasis(1), sequenceRestart("Pacific/Auckland"),
        answeredWith(sequenceUndo(), "\u21A9\uFE0F Pay rent is back as it was."),
        answeredWith(sequenceDislike(1),
                     "\u21A9\uFE0F Removed Pay rent. Send undo to bring it back.")}},
      {"a kind fix of a todo due on a day, in another zone",
       {sequenceCapture(rent), sequenceRestart("Pacific/Honolulu"), sequenceCapture(conference),
        sequenceFix(ItemKind::todo), sequenceRestart("Asia/Kathmandu"),
        answeredWith(sequenceDislike(4), "\u21A9\uFE0F Restored Conference as first saved.", true),
        answeredWith(sequenceDislike(1),
                     "\u21A9\uFE0F Removed Pay rent. Send undo to bring it back.")}},
      {"a link saved while its page could not be had, its title fetched at a later start",
       {sequenceCapture(sequenceLink(manual, "manual.example")), sequencePages(),
        answeredWith(sequenceDislike(1),
                     "\u21A9\uFE0F Removed Page manual.example. Send undo to bring it back."),
        answeredWith(sequenceUndo(), "\u21A9\uFE0F Restored Page manual.example.")}},
      {"a link texted again after its title was fetched: a dislike on the first reply",
       {sequenceCapture(sequenceLink(manual, "manual.example")), sequencePages(),
        sequenceCapture(sequenceLink(manual, "manual.example", {"later"})),
        answeredWith(sequenceDislike(1), kSequenceLeftAlone),
        answeredWith(sequenceDislike(3),
                     "\u21A9\uFE0F Page manual.example is back as it was. Send undo to bring the "
                     "change back.")}},
      // A later message of the user's still counts.
      {"a merge into a todo that was emphasised: a dislike on the todo's reply",
       {sequenceCapture(landlord), sequenceEmphasis(1),
        sequenceMerge(1, "about the boiler pressure", "boiler"),
        answeredWith(sequenceDislike(1), kSequenceLeftAlone)}},
  };
}

TEST(EngineUndoSequencesTest, FixedSequencesKeepTheEntriesOfTheModel) {
  for (const UndoSequenceCase& c : fixedUndoSequences()) {
    UndoSequenceRunner runner;
    std::vector<SequenceStep> done;
    for (const SequenceStep& step : c.steps) {
      done.push_back(step);
      if (const auto problem = runner.run(step)) {
        ADD_FAILURE() << c.name << ", step " << done.size() << ": " << *problem
                      << "\n  the sequence:" << UndoSequenceRunner::describe(done);
        break;
      }
    }
  }
}

}  // namespace
}  // namespace pavisk::testing
