#pragma once

// The engine: turns one incoming text into one reply. Every text the user
// sends, whichever way it arrives, goes through handle(), which answers an
// open confirmation first, then routes assistant messages and questions to
// the question answering, commands to the dispatcher and everything else to
// the capture road.
//
// The program runs two engines, one per conversation channel (phone: the
// self-chat; app: the popover and the dashboard). They share the app
// database, the item store and the classifier; each keeps its own pending
// confirmation, reply pages, last capture and last alert in memory, and its
// own list numbers and undo history in the database.
//
// Concurrency: the engine is an actor. Its member functions are plain
// blocking calls that must run one at a time on the engine's queue(); other
// actors reach it with queue().submit(...). Tests that use one thread may
// call the members directly. The hooks run on the engine's queue and must
// return at once.
//
// The members are defined in one source file per concern, named in the
// concern's heading below (engine_*.cpp here, ../commands/engine_*.cpp for
// the commands, engine_ask.cpp and ../ask/engine_*.cpp for the questions).
//
// Left to its neighbours: the values it hands out and keeps (the reply, the
// options, the open confirmations, the last capture, the records its members
// pass and hold) are in engine_types.hpp; the catalog of found entries and
// the look-ups over the saved entries that fill it belong to the channel's
// EntryLookups (../ask/entry_lookups.hpp), which the engine owns and
// forwards their names to; the text rules of answers that need nothing but
// their text (tidying replies, search words, summaries, the product's help,
// conversation titles) are AnswerText's (../ask/answer_text.hpp), which the
// engine extends, so that they keep their names as the engine's.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "core/ask/answer_text.hpp"
#include "core/ask/ask_types.hpp"
#include "core/ask/entry_lookups.hpp"
#include "core/ask/entry_name.hpp"
#include "core/ask/question_answering.hpp"
#include "core/ask/question_grammar.hpp"
#include "core/capture/follow_up.hpp"
#include "core/capture/image_intent.hpp"
#include "core/capture/vocabulary.hpp"
#include "core/commands/command.hpp"
#include "core/commands/numbered_list.hpp"
#include "core/commands/undo_record.hpp"
#include "core/engine/engine_ref.hpp"
#include "core/engine/engine_types.hpp"
#include "core/engine/engine_unmerge.hpp"
#include "core/engine/reply_formatter.hpp"
#include "core/engine/tapback_action.hpp"
#include "core/engine/usage_event.hpp"
#include "core/store/bookmark.hpp"
#include "core/store/conversation_channel.hpp"
#include "core/store/inbox_note.hpp"
#include "model/api_writes.hpp"
#include "model/item_store_error.hpp"
#include "model/pav_item.hpp"
#include "ports/seen_image.hpp"
#include "support/calendar.hpp"
#include "support/clock.hpp"
#include "support/date.hpp"
#include "support/serial_queue.hpp"

namespace pavisk {

struct UndoLogRow;
struct UndoChange;
struct DateDuration;

class AppStore;
class ItemStore;
class CaptureClassifier;
class LinkMetadataFetching;
class LinkSummarizing;
class ImageInterpreting;
class EntryMerging;

class Engine : public AnswerText {
 public:
  // The status report for the "status" command; empty when the application is gone.
  using StatusProvider = std::function<std::string()>;
  // Opens the dashboard page and returns the reply line.
  using DashOpener =
      std::function<std::string(DashView view, const std::optional<std::string>& tag)>;
  using ChangeNotice = std::function<void()>;
  using UsageHook = std::function<void(const UsageEvent&)>;

  // The collaborators in this order, then the options, the channel, the
  // engine's clock and the user's calendar (the app passes
  // Calendar::current()). Optional collaborators are null when absent; only
  // the phone engine gets a merger. Every referenced object must outlive
  // the engine.
  Engine(AppStore& store, ItemStore& items, CaptureClassifier& classifier,
         LinkMetadataFetching* links, LinkSummarizing* summarizer, QuestionAnswering* answerer,
         ImageInterpreting& images, EntryMerging* merger, EngineOptions options,
         ConversationChannel channel, Clock& clock, Calendar calendar);
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // The engine's serial queue: every entry runs there, one at a time.
  SerialQueue& queue() { return queue_; }

  // ---- Construction, hooks, the entry and its pages (engine.cpp) ----

  void setHooks(StatusProvider status, DashOpener dash, ChangeNotice onChange);
  void setUsageHook(UsageHook hook);
  void setLastAlert(std::optional<std::string> itemID);
  // Calls the change notice when one is set.
  void settingsChanged();
  // From holdNotices() to releaseNotices() the hooks' notices (changes and
  // usage events) wait: release makes them, the usage events in order, the
  // changes as one notice. The message pipeline holds them while it answers
  // a batch, so that what the application does about a change (a refresh)
  // comes after the reply instead of beside it.
  void holdNotices();
  void releaseNotices();
  void setAnswerer(QuestionAnswering* answerer);
  // Whether a language model is installed: the answerer says so; without one
  // there is none.
  bool modelInstalled() const;
  // The reply to "help": the help text, or where no model is installed the
  // one that says so.
  std::string_view helpText() const;

  // Handles one text. Never throws: a failure becomes "⚠️ " and its description.
  EngineReply handle(const std::string& text, const std::optional<std::string>& sourceGUID,
                     const std::optional<std::string>& replyToItemID, bool paged);
  // Returns the reply to deliver now; keeps the remaining pages.
  EngineReply paginate(EngineReply reply);
  using TakenPages = EngineTakenPages;
  // Removes and returns the first `count` stored pages.
  TakenPages takePages(std::size_t count);

  ConversationChannel channel() const { return channel_; }
  // "phone" or "app": the word usage events carry as "via".
  std::string via() const;
  const EngineOptions& options() const { return options_; }
  const Calendar& calendar() const { return calendar_; }
  Date now() const { return clock_.now(); }

  const std::optional<EnginePending>& pendingConfirmation() const { return pending_; }
  const std::optional<LastCapture>& lastCapture() const { return lastCapture_; }
  const std::optional<std::string>& lastAlertItemID() const { return lastAlertItemID_; }
  // The pages still kept, cut to the end (a copy; the kept ones stay).
  std::vector<std::string> storedPages() const;
  const std::vector<std::string>& recentlyCompleted() const { return recentlyCompleted_; }

  // ---- Questions: catalog, entry search and look-ups (ask/entry_lookups.hpp) ----

  // Forwarded to the channel's EntryLookups, which says what each does.
  std::string lookup(const AskRoute& route) { return lookups_.lookup(route); }
  const std::vector<Found>& askFound() const { return lookups_.askFound(); }
  const std::vector<AskLookup>& askLookups() const { return lookups_.askLookups(); }
  Found found(const PavItem& item, Date now) { return lookups_.found(item, now); }
  static Found found(const Bookmark& bookmark) { return EntryLookups::found(bookmark); }
  static Found found(const InboxNote& note) { return EntryLookups::found(note); }
  int catalog(Found entry) { return lookups_.catalog(std::move(entry)); }
  std::string dayText(Date date, Date now) const { return lookups_.dayText(date, now); }
  std::string modelLine(int number, Date now) const { return lookups_.modelLine(number, now); }
  std::string modelView(const std::string& header, const std::vector<int>& numbers, bool byDay,
                        const std::string& empty) const {
    return lookups_.modelView(header, numbers, byDay, empty);
  }
  static std::vector<PavItem> sortedByDay(std::vector<PavItem> items, bool newestFirst) {
    return EntryLookups::sortedByDay(std::move(items), newestFirst);
  }
  static std::vector<std::optional<std::string>> searchFields(
      const PavItem& item, const std::map<std::string, std::vector<std::string>>& tags) {
    return EntryLookups::searchFields(item, tags);
  }
  static std::vector<std::optional<std::string>> searchFields(const Bookmark& bookmark) {
    return EntryLookups::searchFields(bookmark);
  }
  std::vector<int> searchNumbers(const std::string& text, const std::vector<PavItem>& items,
                                 Date now) {
    return lookups_.searchNumbers(text, items, now);
  }
  std::vector<int> searchNumbers(const std::string& text, const std::vector<const PavItem*>& items,
                                 Date now) {
    return lookups_.searchNumbers(text, items, now);
  }
  static std::vector<int> statedCounts(std::string_view text) {
    return EntryLookups::statedCounts(text);
  }
  static std::string countHeadline(const std::vector<Found>& entries) {
    return EntryLookups::countHeadline(entries);
  }
  std::string toolSchedule(const std::string& range) { return lookups_.toolSchedule(range); }
  std::string toolItems(const std::string& kind, const std::string& status,
                        const std::optional<std::string>& tag,
                        const std::optional<std::string>& within) {
    return lookups_.toolItems(kind, status, tag, within);
  }
  std::string toolSearch(const std::string& query) { return lookups_.toolSearch(query); }
  std::string toolNamedSearch(const std::string& query, const std::string& name) {
    return lookups_.toolNamedSearch(query, name);
  }
  std::function<std::optional<NameMatch>(const EntryName& name)> savedEntryFinder(Date now) {
    return lookups_.savedEntryFinder(now);
  }
  std::string toolLinks(const std::optional<std::string>& query,
                        const std::optional<std::string>& tag) {
    return lookups_.toolLinks(query, tag);
  }
  std::string toolNotes(const std::optional<std::string>& query) {
    return lookups_.toolNotes(query);
  }
  std::string toolOverview() { return lookups_.toolOverview(); }

  // ---- Questions: adding (ask/engine_ask_add.cpp) ----

  // Saves `text` as a new entry of the kind named, through the capture road
  // (any name that is no kind saves a note); returns the capture's reply.
  std::string toolAdd(const std::string& kind, const std::string& text);

  // ---- Questions: memory, answer text, rendering, follow-ups, policy, shaping (ask/) ----

  // Remembers an answered question for later follow-ups: the question (at
  // most 200 characters) and the cleaned reply with the titles it cited
  // (" [listed: 1. …; 2. …]", at most 400 characters); the newest 6 are kept.
  void remember(const std::string& question, const AskAnswer& answer, Date at);
  // The earlier exchanges, oldest first.
  std::vector<AskTurn> askTurns() const;
  // "Not yet.", "Not yet, and it's overdue." or "Yes, it's done." for a
  // question such as "is the rent paid?", citing the first catalog entry
  // with a status; absent for other questions or without such an entry.
  std::optional<AskAnswer> doneVerdict(const std::string& question) const;

  using ShownEntries = EngineShownEntries;
  // The reply text of an answer: the cleaned reply, then the cited catalog
  // entries as numbered rows (at most 20) under day or kind headings. Sets
  // askShown, and when an entry is shown also lastShown and the channel's
  // list context. With `checkCounts`, a lead whose stated count does not fit
  // the rows is replaced. Throws the database's error.
  std::string render(const AskAnswer& answer, Date now, bool checkCounts);
  // "Today · Wed, Dec 9", "Mon, Dec 14".
  std::string groupLabel(Date day, Date now) const;
  // The detail texts of a row: day and time or overdue or done, place, list, extra.
  std::vector<std::string> userDetails(const Found& entry, bool showDay, Date now) const;
  // "📅 1. Dentist #health", with its detail line when there are details.
  std::string userLine(int n, const Found& entry, bool showDay, Date now) const;
  const std::optional<AskShown>& askShown() const { return askShown_; }
  const std::optional<ShownEntries>& lastShown() const { return lastShown_; }

  // Whether the text asks when or where about the one to three entries
  // shown within the last 30 minutes, naming nothing else.
  bool isDetailFollowUp(const std::string& text, Date now) const;
  // The answer to a detail follow-up (rendered, remembered); absent for any
  // other text. Throws the database's error of rendering.
  std::optional<EngineReply> detailFollowUp(const std::string& text, Date now);
  // Whether a follow-up names a saved entry other than those shown, by the
  // name test of the when-questions ("when do I call Will?" after Call mom
  // was shown), or names one in the past tense ("when was the standup?"
  // after the coming standup was shown): it asks anew.
  bool namesAnotherEntry(const std::string& text, Date now);
  // One sentence saying when the entry is due, was due, was done or takes place.
  std::string whenSentence(const Found& entry, Date now) const;
  // Whether any open reminder, nearby event, saved link or saved note
  // matches the text. Leaves the catalog as it was; never throws.
  bool hasEntries(const std::string& text);
  // "It's 3:05 PM, Tuesday, March 4." or "It's Tuesday, March 4." for a
  // question about the time or date; absent for any other text.
  std::optional<EngineReply> clockReply(const std::string& text, Date now) const;

  using ShapedAnswer = EngineShapedAnswer;
  // `lookedUp` is present exactly when there is a route; `fromModel` says
  // whether the answer is the model's or the fallback's.
  ShapedAnswer shapeAnswer(const std::string& question, Date now,
                           const std::optional<AskRoute>& route,
                           const std::optional<std::string>& lookedUp, const AskAnswer& answer,
                           bool fromModel);
  // One line per entry: where it is (for a question that begins with
  // "where"), else its when-sentence.
  std::vector<std::string> detailLines(const std::vector<Found>& entries,
                                       const std::string& question, Date now) const;

  // ---- Questions: dashboard questions and agent choice (ask/) ----

  // Answers a question of the dashboard's chat for `thread` (its earlier
  // exchanges oldest first): keeps the question state in step with the
  // thread, picks the agent (a leading "@quenai" or "@quenbo" decides before
  // `agent`; `automatic` leaves it to chooseAgent) and packs the reply, the
  // rows shown and the sources consulted. It is one entry of the engine's
  // queue: called from another thread it waits for its turn, so that two
  // questions never share the catalog and list numbers; on the queue it runs
  // at once. Never throws.
  ChatAnswer dashboardAsk(const std::string& text, AskAgent agent,
                          const std::optional<std::string>& thread,
                          const std::vector<ChatTurn>& earlier);
  // Which agent answers a message left to the system: the entries agent
  // (quenbo) or the general assistant (quenai), by fixed rules and without
  // the model. Never throws.
  AskAgent chooseAgent(const std::string& text, Date now);
  // The dashboard thread the question state follows, and the agent that
  // answered last with the time its question was taken up.
  const std::optional<std::string>& askThread() const { return askThread_; }
  std::optional<std::pair<AskAgent, Date>> lastAgent() const;
  // The remembered turns of the entries and the assistant conversations,
  // oldest first.
  std::vector<AskTurn> askHistoryTurns() const;
  std::vector<AskTurn> chatHistoryTurns() const;

  // ---- Questions: pipeline, assistant, changes and adds, titles (engine_ask.cpp, ask/) ----

  // The general assistant's answer to the text after the assistant handle. Never throws.
  EngineReply chat(const std::string& text);
  // The entries agent's answer to a question.
  EngineReply ask(const std::string& question, const std::optional<std::string>& replyTo);
  // Clears the question conversation and, with it, the last capture, the
  // pending confirmation, the reply pages and the channel's list context.
  void resetAskConversation();
  // Until then a text that is no command answers the question the answerer
  // asked back. Set by the answer shaping, cleared by every question.
  std::optional<Date> clarifyUntil;

  // The assistant's conversation turn: the answerer's chat with the recent
  // turns (and the product's facts for a question about the product), or the
  // topic's help text / a fixed text when there is no usable reply. Never throws.
  EngineReply converse(const std::string& message, std::optional<CommandParser::AboutQuenbo> help);

  // Carries out a change asked for in words, like the command of its name.
  // Throws what resolve() and the command throw.
  EngineReply change(const CommandParser::Change& change);
  // The entry a change names: a list number, a pointing word (or nothing:
  // the replied-to, alerted or last captured entry), else the open entries
  // (done: the recently completed ones) whose titles share most of its words.
  // Throws TargetError when none or several different ones match.
  EngineRef resolve(const std::string& named, bool done);
  // Saves an entry asked for in words, of the kind it names, without asking.
  // Throws the database's or the item store's error.
  EngineReply create(const CommandParser::AddRequest& request);

  // A dashboard conversation's title and summary. Never throws.
  ChatName chatName(const std::vector<AskTurn>& turns);

  // ---- Capture road (engine_capture.cpp) ----

  EngineReply capture(const std::string& text, const std::optional<std::string>& sourceGUID,
                      const std::optional<std::string>& replyTo);
  EngineReply save(const ResolvedCapture& capture, const std::string& text,
                   const std::optional<std::string>& sourceGUID);
  std::string savedText(const ResolvedCapture& capture, const PavItem& item, Date now) const;
  std::string askText(const ResolvedCapture& capture) const;
  // The confidence below which a capture is asked about: the setting
  // "confidence_threshold" when it is a number, else the option. Throws the
  // database's error.
  double confidenceThreshold();

  // ---- Pending confirmations (engine_pending.cpp) ----

  std::optional<EngineReply> answerPending(const EnginePending& pending, const std::string& text);
  EngineReply saveChecked(const ResolvedCapture& capture, const std::string& text,
                          const std::optional<std::string>& sourceGUID);

  // ---- Follow-up merges (engine_follow_up.cpp) ----

  // Merges an inline reply of the phone channel into the entry it replies
  // to; absent when the text is to be captured as a new entry.
  std::optional<EngineReply> followUp(const std::string& text, const CaptureGuess& guess,
                                      const std::optional<std::string>& sourceGUID,
                                      const std::optional<std::string>& replyTo);
  // The entry as a merge target: a live note, or an open item that is not an
  // event and does not repeat. Throws only when a note cannot be read.
  std::optional<FollowUpCandidate> candidate(const EngineRef& ref);
  EngineReply merge(const std::string& text, const std::vector<std::string>& tags,
                    const FollowUpCandidate& into, const std::optional<std::string>& sourceGUID);
  // Takes a merge back out: the entry's title, notes and tags (a note's text
  // and title) as they were, and the follow-up text saved as a note of its own.
  EngineReply unmerge(const EngineUnmerge& record);
  // The dislike on a merge reply: takes back the merge into `ref` that the
  // reply confirms (`change`; for a reply that does not say, the newest
  // one), while it stands (changeStands).
  EngineReply removeMerge(const EngineRef& ref, std::optional<std::int64_t> change = std::nullopt);
  // The first non-empty line of a note, cut to 40 characters.
  static std::string noteHeadline(std::string_view text);

  // ---- Tapbacks (engine_tapbacks.cpp) ----

  // Acts on a tapback on one of the program's replies; `target` is the
  // reference text of the entry the reply was about, `change` the change the
  // reply confirms when it says (EngineReply::change). Never throws: a gone
  // entry answers "That one is already gone.", any other failure "⚠️ " and
  // its description.
  EngineReply tapback(TapbackAction action, const std::string& target,
                      std::optional<std::int64_t> change = std::nullopt);
  // How far back in the channel's undo history a capture's row is looked for.
  static constexpr int undoRowsSearched = 50;
  // Takes back the change of the capture reply about `ref`: the change the
  // reply confirms (`change`), or for a reply that does not say (one sent
  // before replies said) the newest row of the channel that saved the entry,
  // unless that row cannot tell which message's it is (a link saved again).
  // The row must still be among the channel's newest 50, and the change
  // must stand (changeStands); otherwise nothing changes. A capture's entry
  // is deleted with an undo row of its own; a kind fix is taken back as
  // undo takes it back (the entry as first saved comes back, the entry it
  // saved goes or a link it saved again is written back as it was), with an
  // undo row that makes the fix again; a link texted again is written back
  // as it was, with an undo row that saves it again.
  EngineReply removeCapture(const EngineRef& ref,
                            std::optional<std::int64_t> change = std::nullopt);
  // removeCapture() for the entry that replaced `replaced.old`, whose undo
  // row is `rowID`.
  EngineReply takeBackReplacement(std::int64_t rowID, const undo::Replace& replaced);
  // removeCapture() for a link saved again, whose row `rowID` holds it as it
  // was before.
  EngineReply takeBackResave(std::int64_t rowID, const undo::UpdateBookmark& resaved);
  // Throws ItemStoreError::notFound when the entry is gone: an item missing,
  // a link or a note deleted.
  void requireLive(const EngineRef& ref);
  using FoundRow = EngineFoundRow;
  // The channel's row `id` among its newest undoRowsSearched; absent when it
  // is not there or cannot be read.
  std::optional<FoundRow> undoRow(std::int64_t id);
  // The row of the newest change that saved `ref`, for a capture reply that
  // does not say which change it confirms: absent when none did, or when the
  // newest one saved a link that was saved before (its message and the one
  // that saved it first both name it).
  std::optional<FoundRow> captureRow(const EngineRef& ref);
  // Gives a reminder, todo or task high priority, with an undo row.
  EngineReply makeImportant(const EngineRef& ref);

  // ---- Digest (engine_digest.cpp) ----

  using ScheduledDigest = EngineScheduledDigest;
  // Today's list under "☀️", with the items added elsewhere after `newSince`
  // when given. Never throws.
  ScheduledDigest digest(const std::optional<Date>& newSince);
  // The digest command: under "📋", with the items added elsewhere since the
  // last scheduled digest (or the last 24 hours) when the user wants them
  // announced in the digest. Not paged here. Throws what the reads throw.
  EngineReply digestNow();
  // `icon`, a space and today's list (whose numbers become the channel's),
  // then the block of items added elsewhere after `newSince`: at most 8 of
  // them, oldest first, and a count of the rest.
  EngineReply digestReply(const std::optional<Date>& newSince, std::string_view icon);

  // ---- Image captures (engine_images.cpp) ----

  // The pictures of one message with its caption. A caption that is a
  // command, a question or a message to the assistant is handled as a typed
  // text and the pictures are not read. Otherwise each picture is
  // interpreted and acted on in turn; the replies are joined by a blank line
  // and the result is paged. Entries from picture k > 0 carry the source
  // "<guid>#k". Never throws: a failing picture answers with "⚠️ " and the
  // failure's description, and the next one is still read.
  EngineReply captureImages(const std::vector<SeenImage>& images,
                            const std::optional<std::string>& caption,
                            const std::optional<std::string>& sourceGUID);
  // Acts on one picture's intent; only the picture's text is read (for a
  // receipt). Line i > 0 of a list carries the source "<source>/i".
  EngineReply act(const ImageIntent& intent, const SeenImage& image,
                  const std::optional<std::string>& sourceGUID);
  // Saves a note with its own title, as the model would have guessed it.
  EngineReply saveNote(const std::string& title, const std::string& text,
                       const std::optional<std::string>& sourceGUID);
  // Classifies and saves one line of a list at once (no repeat check, no
  // follow-up, no question); the list's detail joins the line's own.
  // Absent when the line has no title and is no link.
  std::optional<EngineReply> captureLine(const std::string& line,
                                         const std::optional<std::string>& detail,
                                         const std::optional<std::string>& sourceGUID);

  // ---- Command dispatcher (commands/engine_commands.cpp) ----

  // Carries out one command and returns its reply. `replyToItemID` is the
  // reference text of the entry the message replies to, the default target
  // of done and snooze. Throws what the called operation throws.
  EngineReply run(const Command& command, const std::optional<std::string>& replyToItemID);

  // ---- List views and numbered lists (commands/engine_lists.cpp) ----

  // A list command's reply; replaces the channel's list context (emptied when
  // nothing is listed; untouched when a day phrase names no day).
  EngineReply list(const ListFilter& filter);
  // The newest 15 saved links, optionally only those with the tag (lower-cased).
  EngineReply links(const std::optional<std::string>& tag);
  // Items, events and links whose text contains `text`, numbered, then up to
  // five matching notes without numbers.
  EngineReply find(const std::string& text);
  // The header, an empty line and one numbered line per entry; replaces the
  // channel's list context with the entries' numbers. Throws the database's
  // error when the list context cannot be written.
  std::string numbered(std::string_view header, const std::vector<EngineEntry>& entries, Date now);
  // One entry's text: one line, or two with its details.
  std::string line(std::int64_t n, const EngineEntry& entry, Date now);
  // True when `a` is listed before `b`: dated items by date before undated
  // ones, those by title.
  static bool byWhen(const PavItem& a, const PavItem& b);

  // ---- Targets and references (commands/engine_targets.cpp) ----

  // How long list numbers stay valid, in seconds.
  static constexpr double listLifetime = 1800;
  // The reference text of `ref`, and the reference a text names.
  static std::string encode(const EngineRef& ref) { return ref.encode(); }
  static EngineRef decode(std::string_view text) { return EngineRef::decode(text); }
  // The entry an action means: the list number's (nothing else when a
  // number is given), else the replied-to entry, the last alert's item or
  // the last capture. Throws TargetError, or the database's error.
  EngineRef target(std::optional<std::int64_t> number, const std::optional<std::string>& replyTo);
  // " (It was changed on another device ...)" when the item changed more than
  // a second after list `number` was shown; otherwise empty. Never throws.
  std::string changedElsewhere(std::optional<std::int64_t> number, const PavItem& item);
  // The item `ref` names, read afresh. Throws TargetError for a bookmark or
  // note, ItemStoreError::notFound when it is gone.
  PavItem requireItem(const EngineRef& ref);
  // The start of the occurrence of a repeating event that list `number`
  // showed; absent for any other line. Throws the database's error.
  std::optional<Date> listedOccurrence(std::int64_t number);

  // ---- Done, snooze, move, delete, edit, reclassify (commands/engine_item_actions.cpp) ----

  // The entry is `ref` when given, else the target of the number and (done,
  // snooze) the replied-to reference text.
  EngineReply done(std::optional<std::int64_t> n, const std::optional<std::string>& replyTo,
                   const std::optional<EngineRef>& ref);
  // `ofAlarm`: the snooze of the item's own alarm, from its notice: the new
  // due time is the alarm's, not a change of what a message saved.
  EngineReply snooze(std::optional<std::int64_t> n, const std::string& phrase,
                     const std::optional<std::string>& replyTo, const std::optional<EngineRef>& ref,
                     bool ofAlarm = false);
  EngineReply move(std::optional<std::int64_t> n, const std::string& phrase,
                   const std::optional<EngineRef>& ref);
  // Remembers a completed item in recentlyCompleted (at most 30, newest last).
  void noteCompleted(const std::string& id);
  // A date-only date for a reminder, todo or task, given the item's time of
  // day (or 9:00 for a reminder without one).
  ResolvedDate keepTimeOfDay(const ResolvedDate& date, const PavItem& item) const;
  // Asks whether to delete the entry; the next message answers.
  EngineReply askDelete(std::optional<std::int64_t> n, const std::optional<EngineRef>& ref);
  // Replaces entry n by a capture of `text`; one undo brings the old one back,
  // and number n of the last list names the new entry until the undo gives
  // it back to the old one.
  EngineReply edit(std::int64_t n, const std::string& text);
  // Saves the last capture again as `kind` and records the correction; one
  // undo brings the entry as first saved back.
  EngineReply reclassify(ItemKind kind);

  // ---- Direct edits (commands/engine_direct_edits.cpp) ----

  using DashboardDeletion = EngineDashboardDeletion;

  // Each change below writes one undo row for the channel and then calls the
  // change notice; an item that does not exist is ItemStoreError::notFound,
  // the engine's own refusals are TargetError. When the undo row cannot be
  // written the change stands and UndoNotRecorded is thrown, without the
  // change notice.

  // Ticks an item off or on again; events are refused.
  PavItem setCompleted(const std::string& id, bool done);
  // Moves an item by a duration ("1h") or to a date phrase; a bare day keeps
  // a reminder's time of day. With `occurrenceStart`, of an event only the
  // occurrence that starts then moves (the item alone stands for a repeating
  // event's first occurrence).
  PavItem reschedule(const std::string& id, const std::string& when,
                     std::optional<Date> occurrenceStart);
  // The popover's and the dashboard's snooze: the snooze command's date for
  // a reminder, todo or task (a duration counts from now, a day without a
  // time keeps the item's time of day); an event is refused with TargetError.
  PavItem snoozeItem(const std::string& id, const std::string& when);
  // A new title; with `occurrenceStart`, of an event only that occurrence's.
  PavItem retitle(const std::string& id, const std::string& title,
                  std::optional<Date> occurrenceStart);
  // Saves the dashboard's new item, already validated by the caller.
  PavItem createDashboardItem(const ResolvedCapture& capture);
  // Writes the dashboard's form onto the item (one occurrence of a repeating
  // event when `occurrenceStart` is given). With `base`, the form the editor
  // started from, only the field groups the user changed are applied, over
  // the item as it is now. The kind cannot change.
  PavItem editDashboardItem(const std::string& id, std::optional<Date> occurrenceStart,
                            const APIItemWrite& edit, const std::optional<APIItemWrite>& base);
  DashboardDeletion deleteDashboardItem(const std::string& id, std::optional<Date> occurrenceStart);
  // Creates a link (id absent) or edits the live link with that id. A new
  // link's page is fetched in the middle, on the calling thread.
  Bookmark saveDashboardBookmark(const APIBookmarkWrite& write, std::optional<std::int64_t> id);
  // Creating a link in the three steps saveDashboardBookmark takes, so that
  // its page can be fetched off the engine's queue while other work runs
  // there: the link, validated and not saved yet (on the queue); what its
  // page tells (on any thread: it only reads the link); the save (on the
  // queue), which refuses a link saved in the meantime.
  Url newDashboardBookmark(const APIBookmarkWrite& write);
  LinkInfo dashboardLinkInfo(const Url& url) const;
  Bookmark addDashboardBookmark(const APIBookmarkWrite& write, const LinkInfo& info);
  DashboardDeletion deleteDashboardBookmark(std::int64_t id);
  // Creates a note (id absent) or edits one; writes no undo row.
  InboxNote saveDashboardNote(const std::string& text, const std::optional<std::string>& title,
                              std::optional<std::int64_t> id);
  DashboardDeletion deleteDashboardNote(std::int64_t id);
  // Carries out the undo row with that id, whichever channel wrote it.
  EngineReply undoDashboard(std::int64_t id);

  // ---- Undo (commands/engine_undo.cpp) ----

  // Writes the channel's undo row for a change that has been made, with what
  // the change left of each entry the record names (entryState) and the
  // entry a message saved with it: the entry a create row made, or `saved`
  // (a link saved again, the entry an edit or a kind fix saved); returns the
  // row's id. When the row cannot be written, the channel remembers that
  // its newest change cannot be undone (a marker row in the log, or, when
  // the log takes no row at all, in memory until it takes one again) and
  // UndoNotRecorded is thrown; the change itself stands.
  // A change that is no change of what messages saved (an emphasis, the
  // snooze of an alarm) names in `passed` the state (entryState) it found
  // each entry in, so that a change it moved on from still stands.
  std::int64_t pushUndo(const UndoAction& action,
                        const std::optional<EngineRef>& saved = std::nullopt,
                        std::map<std::string, std::string> passed = {});
  // The entries an undo record names, each once.
  static std::vector<EngineRef> entriesOf(const UndoAction& action);
  // The fingerprint of what messages wrote in the entry
  // (entry_fingerprint.hpp), for telling whether it changed: empty when it
  // is gone (an item missing, a link or note deleted); kUnknownEntryState
  // when it cannot be read.
  std::string entryState(const EngineRef& ref);
  // Whether the change of undo row `rowID` (whose record is `action`) still
  // stands: every entry it touched is as it left it in what messages write
  // (entryHolds), and no change recorded after it saved one of them again
  // (a link texted again, an edit or a kind fix into it, also when that
  // save was taken back since). A row of an earlier release, written
  // without what it left, stands only while no change recorded since
  // touched an entry it names (other than by passing over it).
  bool changeStands(std::int64_t rowID, const UndoAction& action);
  // Whether the entry `named` (its reference text) is in the state `left`,
  // or in one that changes recorded since (`later`, oldest first) which are
  // no change of what messages saved moved it on to from there.
  bool entryHolds(const std::string& named, const std::string& left,
                  const std::vector<UndoChange>& later);
  // entryHolds() for a state an earlier release wrote (the whole entry).
  bool earlierEntryHolds(const EngineRef& ref, const std::string& left);
  // Reverses the channel's newest change that can still be reversed; a
  // change made without its undo row is answered as one that cannot be.
  EngineReply undo();
  // Carries out one undo record; writes no undo row and calls no hook.
  EngineReply perform(const UndoAction& action);
  // perform() of a record taken out of the log as `row`: when it fails for
  // another reason than its entry being gone (ItemStoreError::notFound), the
  // row is put back as it was, so that a later undo can try again, and the
  // failure is thrown on.
  EngineReply performTaken(const UndoAction& action, const UndoLogRow& row);
  // Puts a taken row back into the log; a failure is logged.
  void keepTakenRow(const UndoLogRow& row);
  // What is needed to bring the entry back. Throws ItemStoreError::notFound
  // for a missing item.
  EngineSnapshot snapshot(const EngineRef& ref);
  // Deletes the entry (bookmarks and notes only softly), with an undo row
  // when `withUndo`. A missing item throws notFound before anything changes.
  void deleteEntry(const EngineRef& ref, bool withUndo);
  // The entry's display title ("the note" for a note).
  std::string titleOf(const EngineRef& ref);
  // Brings a deleted entry back; returns its title.
  std::string restore(const EngineSnapshot& snapshot);
  // The same, with the reference of the entry as it came back (an item may
  // come back under a new identifier).
  using Restored = EngineRestored;
  Restored restoreEntry(const EngineSnapshot& snapshot);

 private:
  void changed();                        // calls onChange when set
  void report(const UsageEvent& event);  // calls onUsage when set

  AppStore& store_;
  ItemStore& items_;
  CaptureClassifier& classifier_;
  LinkMetadataFetching* links_;
  LinkSummarizing* summarizer_;
  ImageInterpreting& images_;
  EntryMerging* merger_;
  EngineOptions options_;
  ConversationChannel channel_;
  Clock& clock_;
  Calendar calendar_;

  StatusProvider statusProvider_;
  DashOpener dashOpener_;
  ChangeNotice onChange_;
  UsageHook onUsage_;
  // While notices are held: whether a change came, and the usage events.
  bool noticesHeld_ = false;
  bool changeHeld_ = false;
  std::vector<UsageEvent> usageHeld_;

  std::optional<LastCapture> lastCapture_;
  std::optional<EnginePending> pending_;
  // The further pages of the last paged reply, cut as they are taken.
  ReplyFormatter::PageCutter pages_;
  std::optional<std::string> lastAlertItemID_;
  QuestionAnswering* answerer_;
  std::vector<std::string> recentlyCompleted_;

  // Question state: empty at start, touched only by question answering.
  using TimedTurn = EngineTimedTurn;
  std::vector<TimedTurn> askHistory_;   // entries exchanges, newest 6 kept
  std::vector<TimedTurn> chatHistory_;  // assistant exchanges, newest 6 kept
  EntryLookups lookups_;  // the catalog of the current answer and the look-ups filling it
  std::optional<AskShown> askShown_;
  std::optional<ShownEntries> lastShown_;
  std::optional<AskAgent> lastAgent_;
  std::optional<std::string> askThread_;
  using TimedRoute = EngineTimedRoute;
  std::optional<TimedRoute> lastRoute_;  // the last look-up's route and when it ran
  std::optional<std::string> askReplyTo_;

  // Private helpers of each concern go below, under the concern's heading.

  // ---- entry ----

  using Overtaken = EngineOvertaken;
  // Saves the capture of a question that a new input overtook.
  Overtaken overtake(const pending::Ask& ask);
  // The reply to a text that no confirmation took. `storedPage` is set when
  // the reply is a page that "more" took from the stored ones: paging it
  // again would throw away the pages still waiting.
  EngineReply route(const std::string& text, const std::optional<std::string>& sourceGUID,
                    const std::optional<std::string>& replyTo, bool& storedPage);

  // ---- capture road ----

  using SavedRow = EngineSavedRow;
  // save(), also giving the undo row it wrote, for callers that replace that
  // row.
  EngineReply save(const ResolvedCapture& capture, const std::string& text,
                   const std::optional<std::string>& sourceGUID, SavedRow& row);
  // Each stores one kind of capture, sets `ref` and returns the reply text.
  std::string saveItem(const ResolvedCapture& capture, EngineRef& ref, Date now,
                       const std::optional<std::string>& sourceGUID);
  // Also sets `savedBefore` to the live bookmark that held the link before,
  // as it was, or to none when the save made it or brought it back.
  std::string saveBookmark(const ResolvedCapture& capture, EngineRef& ref, Date now,
                           const std::optional<std::string>& sourceGUID,
                           std::optional<Bookmark>& savedBefore);
  // What a new bookmark takes of its page's metadata: all of it, but from a
  // page that could not be had for now not the guessed icon either, so that
  // the bookmark stays in the queue of previews the application fills later
  // (the store counts a save with an image or an icon as a preview had).
  static LinkInfo savedLinkInfo(LinkInfo info);
  std::string saveNote(const ResolvedCapture& capture, const std::string& text, EngineRef& ref,
                       Date now, const std::optional<std::string>& sourceGUID);

  // ---- ask: memory, rendering, follow-ups, policy, shaping ----

  // The cited catalog entries of an answer: numbers inside the catalog, first
  // occurrences; they point into the catalog.
  std::vector<const Found*> citedEntries(const std::vector<int>& numbers) const;

  // ---- ask: dashboard questions, agent choice ----

  // dashboardAsk's body, on the queue.
  ChatAnswer answerDashboard(const std::string& text, AskAgent agent,
                             const std::optional<std::string>& thread,
                             const std::vector<ChatTurn>& earlier);
  // Resets the conversation and reseeds the histories from the new thread.
  void switchThread(const std::string& thread, const std::vector<ChatTurn>& earlier);
  void setLastAgent(std::optional<AskAgent> agent, Date at);
  std::optional<Date> lastAgentAt_;  // when lastAgent_ was set

  // ---- ask: pipeline, assistant, changes, adds, titles ----

  // ask() after its start: the fixed shapes, the route and look-up, the
  // answerer or the fallback, shaping, rendering and memory.
  EngineReply answer(const std::string& question, Date now, bool clarifying);
  // Renders the answer into numbered rows and remembers the exchange.
  EngineReply renderAndRemember(const std::string& question, const AskAnswer& answer, Date now,
                                bool deterministic);

  // ---- commands ----

  EngineReply setDigestTime(const std::string& phrase);
  EngineReply nextPage();

  // ---- lists ----

  NumberedList::Context listContext(Date now) const;
  std::vector<std::string> indexTags(const std::string& itemID);
  // The header, a line feed and the empty text; empties the list context.
  EngineReply emptyList(const std::string& header, std::string_view emptyText, Date now);

  // ---- item actions ----

  EngineReply reRemind(const PavItem& event, const std::string& phrase, Date now);
  // The new date a snooze or a reschedule gives the item; absent when the
  // phrase is neither a duration nor a date. A duration counts from now,
  // whatever the item's due date (one due tomorrow at 9:00 snoozed by 1h is
  // due in an hour); a phrase the date resolver reads is taken as it reads
  // it, the item's old due date aside, and for a reminder, todo or task a
  // day without a time keeps its time of day (keepTimeOfDay).
  std::optional<ResolvedDate> newDateFor(const PavItem& item, const std::string& phrase,
                                         Date now) const;
  // Now plus the duration in the engine's calendar, as a date with a time
  // whose matched text is `phrase`; absent when the calendar cannot add it.
  // A snooze or move by a duration gives this date, whatever the item's time
  // of day.
  std::optional<ResolvedDate> fromNow(const DateDuration& duration, const std::string& phrase,
                                      Date now) const;
  // Saves `capture` in place of the entry that `old` kept and that was just
  // deleted (or, of a link saved before the message being fixed, whose
  // changes were just taken back): the create row of the save gives way to
  // a replace row, so one undo takes the new entry out and brings the old
  // one back; `oldBookmark` is that entry as a bookmark, as it was. `lines` are
  // the numbers of the channel's list that are to name the new entry. The
  // reply's change is the replace row. When the save fails, `putBack` runs
  // before the error goes on; when only an undo row cannot be written, the
  // new entry stays and UndoNotRecorded is thrown.
  EngineReply saveInPlaceOf(const EngineSnapshot& old, const std::optional<Bookmark>& oldBookmark,
                            const ResolvedCapture& capture, const std::string& text,
                            const std::optional<std::string>& sourceGUID,
                            const std::function<void()>& putBack,
                            const std::vector<std::int64_t>& lines = {});
  // Puts a replace row for `old` and `made` in place of `saved`, the row
  // that saving `made` wrote, and returns its id. A replace row that cannot
  // be written takes the create row out with it (half of the edit is no
  // undo of it) and throws UndoNotRecorded; a create row that cannot be
  // taken out is logged.
  std::int64_t replaceCreateRow(const EngineSnapshot& old,
                                const std::optional<Bookmark>& oldBookmark, const EngineRef& made,
                                const SavedRow& saved, const std::vector<std::int64_t>& lines);
  // The bookmark row `ref` names, as it is now (deleted or not); none for an
  // item or a note, or a row that is missing.
  std::optional<Bookmark> bookmarkOf(const EngineRef& ref);
  // The line `row` of the channel's last list, and any other naming the
  // same entry, name `made` (of kind `kind`), which replaced that entry. A
  // failure is logged: the replacement stands.
  void relist(const ListEntry& row, const EngineRef& made, ItemKind kind);
  // The list-context line (numbered 0) that names `ref`: an item's as a list
  // shows it now, else its reference with the kind word of `kind`.
  ListEntry lineNaming(const EngineRef& ref, ItemKind kind);
  // Takes away the entry that replaced another: deletes it, or when it was a
  // link saved before, writes that bookmark back as it was.
  void takeAwayReplacement(const undo::Replace& replaced);
  // restoreEntry() of the entry that `replaced` took away, written back as
  // the row keeps it (a bookmark's fields and tags).
  Restored restoreReplaced(const undo::Replace& replaced);
  // After `replaced` was taken back: the lines of the channel's list that
  // named the entry taken away name `back`, the entry that came back in its
  // place (of a link saved before, only the lines the edit gave it). A
  // failure is logged: the entry is back all the same.
  void relistBack(const undo::Replace& replaced, const Restored& back);
  // Deletes the entry (of a repeating event the occurrence) that an edit or
  // a kind fix replaces. A calendar that allows no changes refuses it as
  // the change it is part of: "Could not change the item in …".
  void removeToReplace(const EngineRef& ref, std::optional<Date> occurrence);
  // Restores an entry that edit or reclassify deleted before a step that
  // failed; returns its title, or absent (logged) when it cannot come back.
  std::optional<std::string> bringBack(const EngineSnapshot& old, std::string_view operation);

  // ---- direct edits ----

  // The item, or of a repeating event the occurrence; notFound when missing.
  PavItem readItem(const std::string& id, std::optional<Date> occurrenceStart);
  // Writes `edited`, made from `item` as read at `occurrenceStart`, onto
  // that one occurrence of the event, with the undo row that puts it back;
  // the caller sends the change notice.
  PavItem updateOccurrence(const PavItem& item, const PavItem& edited, Date occurrenceStart);
  // The occurrence of the event `item` a change is written onto: the one
  // named, else of a repeating event the one read (its first, named by the
  // identifier alone), so that undo finds it where the change put it.
  // Absent for a single event and for every other kind.
  static std::optional<Date> occurrenceOf(const PavItem& item, std::optional<Date> occurrenceStart);
  // The event (or one occurrence) moved to `date` by the item store's rule.
  PavItem movedEvent(const PavItem& event, const ResolvedDate& date) const;
  // Reschedule and snoozeItem once the item is read: `item` to the date
  // `when` gives it (newDateFor), with its undo row and the change notice.
  PavItem rescheduled(const PavItem& item, const std::string& when,
                      std::optional<Date> occurrenceStart);

  // ---- undo ----

  // Remembers that the channel's newest change has no undo row: a marker row
  // when the log takes one, else an entry of `unrecorded_`. Never throws.
  void markUnrecorded();
  // Writes the remembered markers as rows once the log takes rows again,
  // while no newer row of the channel stands above them. Never throws.
  void writeUnrecordedMarkers();
  // Changes of this channel without an undo row whose marker rows could not
  // be written either, oldest first: each the id of the channel's newest row
  // when it was made (0 when there was none), so that undo meets it after
  // every newer row and before every older one.
  std::vector<std::int64_t> unrecorded_;

  // Last member: destroyed first, so queued work never outlives the engine's state.
  SerialQueue queue_;
};

}  // namespace pavisk
