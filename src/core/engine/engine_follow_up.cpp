// Follow-up merges: an inline reply in the self-chat to one of the program's
// replies adds to the entry that reply was about, instead of becoming a new
// entry; the merge can be taken back out.

#include <algorithm>

#include "core/capture/model_output.hpp"
#include "core/capture/rule_parser.hpp"
#include "core/engine/engine.hpp"
#include "core/store/app_store.hpp"
#include "support/text.hpp"
#include "core/sync/item_store.hpp"
#include "core/sync/record_mapping.hpp"

namespace pavisk {

namespace {

// Counted in graphemes, not bytes, as is the headline limit, so an emoji or accented letter is one
// unit and is never cut in half.
constexpr std::size_t kSnippetLength = 80;
constexpr std::size_t kHeadlineLength = 40;

// The follow-up as the merge reply quotes it.
std::string snippet(const std::string& text) {
  // A shorter text loses the full stops and exclamation marks at its ends, because merge() puts
  // its own full stop after the quote: "Buy milk!" reads "Buy milk. Reply undo…".
  if (text::graphemeCount(text) > kSnippetLength)
    return text::graphemePrefix(text, kSnippetLength) + "…";
  return text::trimming(text, text::anyOf(".!"));
}

}  // namespace

// An empty result means that nothing was merged or written. The cheap tests of channel and reply
// target come first; the entry is looked up only once the text itself qualifies.
std::optional<EngineReply> Engine::followUp(const std::string& text, const CaptureGuess& guess,
                                            const std::optional<std::string>& sourceGUID,
                                            const std::optional<std::string>& replyTo) {
  if (channel_ != ConversationChannel::phone || !replyTo || replyTo->empty())
    return std::nullopt;
  const RuleParser::Extracted extracted = RuleParser::extract(text);
  // A text with a forced kind, a link, a time phrase or a kind prefix describes an entry of its
  // own, so it is not merged even when sent as a reply. An empty body would leave nothing to
  // append.
  if (extracted.forcedKind || extracted.url || guess.whenPhrase ||
      guess.source == CaptureGuess::Source::prefix || extracted.body.empty()) {
    return std::nullopt;
  }
  const auto target = candidate(decode(*replyTo));
  if (!target)
    return std::nullopt;
  return merge(extracted.body, extracted.tags, *target, sourceGUID);
}

// Turns a reference into what a merge needs: its reference text, kind, title and detail. Empty
// means the entry is gone, unreadable or of a sort that takes no follow-ups.
std::optional<FollowUpCandidate> Engine::candidate(const EngineRef& ref) {
  switch (ref.which) {
    case EngineRef::Case::bookmark:
      return std::nullopt;
    case EngineRef::Case::note: {
      const auto note = store_.note(ref.row);
      if (!note)
        return std::nullopt;
      return FollowUpCandidate{ref.encode(), ItemKind::note,
                               note->title ? *note->title : noteHeadline(note->text), note->text};
    }
    case EngineRef::Case::item:
      break;
  }
  std::optional<PavItem> item;
  try {
    item = items_.item(ref.id);
  } catch (const std::exception&) {
    // An item that cannot be read is no target: the text becomes an entry.
    return std::nullopt;
  }
  // An unset recurring flag counts as not recurring, so such an item can still take a follow-up.
  if (!item || item->completed || item->isEvent() || item->recurring.value_or(false))
    return std::nullopt;
  return FollowUpCandidate{item->id, item->kind, item->title, item->detail()};
}

// Works out the merged title and detail first, then writes the entry, then its undo row. Throws
// not found, with nothing written, when the entry has vanished since candidate() read it.
EngineReply Engine::merge(const std::string& text, const std::vector<std::string>& tags,
                          const FollowUpCandidate& into,
                          const std::optional<std::string>& sourceGUID) {
  const Date now = clock_.now();
  const EngineRef ref = decode(into.ref);
  std::optional<MergedEntry> merged;
  if (merger_)
    merged = merger_->merge(text, into, now);
  // Without a merger, or when it gives no result, the title stays and the text is appended to the
  // detail.
  if (!merged)
    merged = MergedEntry{into.title, FollowUpMerge::appended(text, into.detail)};

  if (ref.isBookmark())
    throw ItemStoreError::notFound();
  std::int64_t row = 0;
  if (ref.isNote()) {
    const auto note = store_.note(ref.row);
    if (!note)
      throw ItemStoreError::notFound();
    // The headline stands in for a missing title and is not stored.
    const std::optional<std::string> title = !note->title && merged->title == into.title
                                                 ? std::nullopt
                                                 : std::optional<std::string>(merged->title);
    store_.updateNote(ref.row, merged->detail, title);
    // The row keeps the text and title from before the merge, plus the follow-up and its source,
    // which unmerge() needs to save the follow-up separately.
    row = pushUndo(undo::Unmerge{
        EngineUnmerge{ref, std::nullopt, {}, note->text, note->title, text, sourceGUID}});
  } else {
    const auto item = items_.item(ref.id);
    if (!item)
      throw ItemStoreError::notFound();
    // The old tags are kept apart for the undo row. With home stored and home, paint sent, the
    // entry ends with home, paint: old order first, no duplicates.
    const std::vector<std::string> before = store_.tags(ref.id);
    std::vector<std::string> all = before;
    for (const std::string& tag : tags) {
      if (std::find(all.begin(), all.end(), tag) == all.end())
        all.push_back(tag);
    }
    PavItem changedItem = *item;
    changedItem.title = merged->title;
    // The same tag list goes into the notes and, below, into the store, so the two agree.
    changedItem.notes = RecordMapping::notes(merged->detail, all);
    items_.update(changedItem, std::nullopt);
    store_.setTags(all, ref.id);
    row = pushUndo(undo::Unmerge{
        EngineUnmerge{ref, *item, before, std::nullopt, std::nullopt, text, sourceGUID}});
  }
  if (sourceGUID)
    store_.recordMerge(*sourceGUID, into.ref, now);
  lastCapture_.reset();
  changed();

  std::string reply = "➕ Added to “" + into.title + "”";
  if (merged->title != into.title)
    reply += " (renamed “" + merged->title + "”)";
  reply += ": " + snippet(text) + ". Reply undo to take it back out.";
  // The undo row's number travels with the reply, so that a dislike can name exactly this merge in
  // removeMerge().
  return EngineReply{std::move(reply), into.ref, true, true, row};
}

// Restores the entry, then saves the follow-up as a note. It neither removes the undo row nor
// announces the change; removeMerge() does both afterwards.
EngineReply Engine::unmerge(const EngineUnmerge& record) {
  const EngineRef& ref = record.ref;
  std::string name;
  if (ref.isBookmark())
    throw ItemStoreError::notFound();
  if (ref.isItem()) {
    if (!record.item)
      throw ItemStoreError::notFound();
    const auto current = items_.item(ref.id);
    if (!current)
      throw ItemStoreError::notFound();
    // Only what the merge changed goes back; later changes of the item stay.
    PavItem back = *current;
    // Title, notes and tags return to their values before the merge, while a priority raised since
    // then survives in the current item.
    back.title = record.item->title;
    back.notes = record.item->notes;
    items_.update(back, std::nullopt);
    store_.setTags(record.tags, ref.id);
    name = record.item->title;
  } else {
    const auto note = store_.note(ref.row);
    if (!note)
      throw ItemStoreError::notFound();
    const std::string restored = record.noteText.value_or(note->text);
    store_.updateNote(ref.row, restored, record.noteTitle);
    name = record.noteTitle ? *record.noteTitle : noteHeadline(restored);
  }
  const Date now = clock_.now();
  // The note must exist first, since its new row number is what the source message is then
  // recorded against.
  const InboxNote own = store_.addNote(record.text, std::nullopt, std::nullopt, now);
  if (record.sourceGUID)
    store_.recordMerge(*record.sourceGUID, EngineRef::note(own.id).encode(), now);
  return textReply("↩️ Took that out of “" + name + "” and saved it as its own note.");
}

// A given change number is binding: if that row is missing or unreadable, no other merge is tried
// in its place.
EngineReply Engine::removeMerge(const EngineRef& ref, std::optional<std::int64_t> change) {
  std::optional<FoundRow> found;
  if (change) {
    found = undoRow(*change);
  } else {
    // A reply that does not say which merge it confirms: the newest one.
    for (const auto& [id, json] : store_.undoEntries(channel_, undoRowsSearched)) {
      try {
        const UndoAction action = decodeUndoAction(json);
        const auto* row = std::get_if<undo::Unmerge>(&action);
        if (row && row->record.ref == ref) {
          found = FoundRow{id, action};
          break;
        }
      } catch (const std::exception&) {
        continue;
      }
    }
  }
  const auto* row = found ? std::get_if<undo::Unmerge>(&found->action) : nullptr;
  // A row found by number may hold another kind of action or concern another entry, so both are
  // checked before anything is touched.
  if (!row || !(row->record.ref == ref))
    return textReply("👎 That one was already changed, so I left it alone.");
  // Throws not found for a deleted entry, which tapback() answers differently from an entry that
  // was changed.
  requireLive(ref);
  if (!changeStands(found->id, found->action))
    return textReply("👎 That one was already changed, so I left it alone.");
  EngineReply reply = unmerge(row->record);
  // Removed only after unmerge() succeeds, so a failure there leaves the row in place for another
  // try.
  store_.popUndo(found->id, channel_);
  changed();
  return reply;
}

std::string Engine::noteHeadline(std::string_view text) {
  std::string line;
  for (const UChar32 c : text::codePoints(text)) {
    // Leading line breaks are skipped and the first break after some text ends the headline:
    // "\n\nPaint\nblue" gives "Paint". Text made only of breaks gives an empty headline.
    if (text::isLineBreak(c)) {
      if (!line.empty())
        break;
      continue;
    }
    line += text::fromCodePoint(c);
  }
  return text::graphemePrefix(line, kHeadlineLength);
}

}  // namespace pavisk
