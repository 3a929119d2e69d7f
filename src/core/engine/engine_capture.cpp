// The capture road: a text that is no answer, question or command becomes one
// saved entry (an item, a bookmark or a note) and a one-line confirmation, or
// a question first when its kind is unsure.

#include <algorithm>

#include "core/bookmarks/link_metadata_fetching.hpp"
#include "core/bookmarks/link_summarizer.hpp"
#include "core/capture/capture_classifier.hpp"
#include "core/capture/rule_parser.hpp"
#include "core/engine/engine.hpp"
#include "core/engine/reply_formatter.hpp"
#include "core/store/app_store.hpp"
#include "support/decimal.hpp"
#include "support/text.hpp"
#include "core/sync/item_store.hpp"

namespace pavisk {

namespace {

bool isItemKind(ItemKind kind) {
  return kind != ItemKind::bookmark && kind != ItemKind::note;
}

// The kind offered when a guess names no second kind.
ItemKind defaultAlternative(ItemKind kind) {
  switch (kind) {
    case ItemKind::reminder:
      return ItemKind::event;
    case ItemKind::todo:
      return ItemKind::task;
    case ItemKind::task:
      return ItemKind::todo;
    case ItemKind::event:
      return ItemKind::reminder;
    case ItemKind::bookmark:
    case ItemKind::note:
      return ItemKind::todo;
  }
  return ItemKind::todo;
}

std::string article(ItemKind kind) {
  return kind == ItemKind::event ? "an" : "a";
}

// Tags as the lists and searches compare them: lower-cased, each once.
std::vector<std::string> normalisedTags(const std::vector<std::string>& tags) {
  std::vector<std::string> result;
  for (const std::string& tag : tags) {
    std::string lower = text::lowercased(tag);
    if (!lower.empty() && std::find(result.begin(), result.end(), lower) == result.end())
      result.push_back(std::move(lower));
  }
  return result;
}

std::string hashtags(const std::vector<std::string>& tags) {
  std::string out;
  for (const std::string& tag : tags)
    out += (out.empty() ? "#" : " #") + tag;
  return out;
}

}  // namespace

double Engine::confidenceThreshold() {
  const auto value = store_.setting("confidence_threshold");
  if (!value)
    return options_.confidenceThreshold;
  return decimalNumber(*value).value_or(options_.confidenceThreshold);
}

EngineReply Engine::capture(const std::string& text, const std::optional<std::string>& sourceGUID,
                            const std::optional<std::string>& replyTo) {
  if (sourceGUID) {
    if (auto id = store_.itemIDForSourceGUID(*sourceGUID))
      return EngineReply{"Already saved.", std::move(id), true, false};
    if (auto ref = store_.mergedRef(*sourceGUID))
      return EngineReply{"Already saved.", std::move(ref), true, false};
  }
  const Date now = clock_.now();
  const std::vector<Correction> corrections = store_.recentCorrections(8);
  const CaptureGuess guess = classifier_.classify(text, now, corrections);
  if (auto merged = followUp(text, guess, sourceGUID, replyTo))
    return std::move(*merged);
  const ResolvedCapture resolved = ResolvedCapture::resolve(guess, now, calendar_);
  if (guess.confidence < confidenceThreshold() && store_.capturesGetReplies()) {
    pending_ = pending::Ask{text, resolved, sourceGUID};
    return textReply(askText(resolved));
  }
  return save(resolved, text, sourceGUID);
}

EngineReply Engine::save(const ResolvedCapture& capture, const std::string& text,
                         const std::optional<std::string>& sourceGUID) {
  SavedRow row;
  return save(capture, text, sourceGUID, row);
}

EngineReply Engine::save(const ResolvedCapture& original, const std::string& text,
                         const std::optional<std::string>& sourceGUID, SavedRow& row) {
  const Date now = clock_.now();
  ResolvedCapture capture = original;
  capture.guess.tags = normalisedTags(capture.guess.tags);
  if (capture.title().empty() && isItemKind(capture.kind())) {
    const std::string body = RuleParser::extract(text).body;
    capture.guess.title = body.empty() ? text::trimWhitespaceAndNewlines(text) : body;
  }
  if (capture.kind() == ItemKind::bookmark && !capture.guess.url) {
    capture.guess.kind = ItemKind::note;
    return save(capture, text, sourceGUID, row);
  }

  EngineRef ref;
  std::string reply;
  std::optional<Bookmark> savedBefore;
  if (isItemKind(capture.kind())) {
    reply = saveItem(capture, ref, now, sourceGUID);
  } else if (capture.kind() == ItemKind::bookmark) {
    reply = saveBookmark(capture, ref, now, sourceGUID, savedBefore);
  } else {
    reply = saveNote(capture, text, ref, now, sourceGUID);
  }

  // A row that cannot be written throws: the entry stays saved, but nothing
  // promises an undo that does not exist. A link saved already was not made
  // here: its undo puts the bookmark back as it was and leaves it saved, and
  // the save is recorded as one of that link, so that the capture that made
  // it can no longer be taken back by a dislike.
  row.id =
      savedBefore ? pushUndo(undo::UpdateBookmark{*savedBefore}, ref) : pushUndo(undo::Create{ref});
  row.savedBefore = savedBefore;
  report(UsageEvent::itemCreated(capture.kind(), via()));
  lastCapture_ = LastCapture{text, capture, ref, sourceGUID, std::move(savedBefore)};
  changed();
  return EngineReply{std::move(reply), ref.encode(), true, false, row.id};
}

std::string Engine::saveItem(const ResolvedCapture& capture, EngineRef& ref, Date now,
                             const std::optional<std::string>& sourceGUID) {
  const PavItem item = items_.create(capture);
  ref = EngineRef::item(item.id);
  store_.recordAppItem(item.id, item.externalID, capture.kind(), item.title, sourceGUID);
  if (!capture.guess.tags.empty())
    store_.setTags(capture.guess.tags, item.id);
  return savedText(capture, item, now);
}

std::string Engine::saveBookmark(const ResolvedCapture& capture, EngineRef& ref, Date now,
                                 const std::optional<std::string>& sourceGUID,
                                 std::optional<Bookmark>& savedBefore) {
  const Url& url = *capture.guess.url;
  LinkInfo info;
  if (links_) {
    info = savedLinkInfo(links_->fetch(url));
  } else if (!url.host().empty()) {
    info.site = url.host();
  }
  std::optional<std::string> title = info.title;
  if (!title && !capture.title().empty())
    title = capture.title();

  Bookmark bookmark =
      store_.saveBookmark(url, title, info.site, info.summary, info.imageURL, info.iconURL,
                          capture.guess.tags, sourceGUID, now, savedBefore);
  ref = EngineRef::bookmark(bookmark.id);
  if (summarizer_) {
    const std::vector<std::string> known = store_.bookmarkTags(30);
    std::optional<LinkSummary> summary =
        summarizer_->summarize(info.title, info.site, info.summary, known);
    // Tags the user typed win over suggested ones; the summary text stays.
    if (summary && !capture.guess.tags.empty())
      summary->tags.clear();
    store_.updateSummary(bookmark.id, summary, now);
    if (auto again = store_.bookmark(bookmark.id))
      bookmark = std::move(*again);
  }

  std::string reply = "🔖 Saved: " + bookmark.displayTitle();
  if (bookmark.site && !bookmark.site->empty())
    reply += " (" + *bookmark.site + ")";
  if (!bookmark.tags.empty())
    reply += " " + hashtags(bookmark.tags);
  return reply + ".";
}

LinkInfo Engine::savedLinkInfo(LinkInfo info) {
  if (info.retryLater) {
    info.imageURL.reset();
    info.iconURL.reset();
  }
  return info;
}

std::string Engine::saveNote(const ResolvedCapture& capture, const std::string& text,
                             EngineRef& ref, Date now,
                             const std::optional<std::string>& sourceGUID) {
  const CaptureGuess& guess = capture.guess;
  const RuleParser::Extracted extracted = RuleParser::extract(text);
  std::optional<InboxNote> note;
  if (guess.source == CaptureGuess::Source::model && !guess.title.empty() &&
      !text::equalsIgnoringCase(guess.title, extracted.body)) {
    note = store_.addNote(guess.detail.value_or(extracted.body), guess.title, sourceGUID, now);
  } else {
    // Untitled, with the guess's title as its text: for the rules the cleaned
    // message without its kind word and marks. The rules' title also takes
    // the hashtags out and joins the lines, but a note's tags are read from
    // its text and its lines are its shape: the tags follow the title, and a
    // message of several lines is kept as written, without its kind word.
    std::string noteText = guess.title.empty() ? text : guess.title;
    if (guess.source != CaptureGuess::Source::model && !guess.title.empty()) {
      if (text::hasLineBreak(text))
        noteText = RuleParser::unprefixed(text);
      else if (!extracted.tags.empty())
        noteText += " " + hashtags(extracted.tags);
    }
    note = store_.addNote(noteText, std::nullopt, sourceGUID, now);
  }
  ref = EngineRef::note(note->id);
  return "📝 Noted. Reply t to make it a todo.";
}

std::string Engine::savedText(const ResolvedCapture& capture, const PavItem& item, Date now) const {
  std::string text = ReplyFormatter::describe(capture, now, calendar_);
  if (!item.listName.empty() && !options_.quietListNames.contains(item.listName))
    text += " (" + item.listName + ")";
  text += ".";
  const CaptureGuess& guess = capture.guess;
  if (guess.source == CaptureGuess::Source::model && !guess.alternative)
    return text;
  const ItemKind other = guess.alternative.value_or(defaultAlternative(capture.kind()));
  if (other == ItemKind::note || other == capture.kind())
    return text;
  return text + " Reply " + std::string(*prefix(other)) + " if it's " + article(other) + " " +
         std::string(rawValue(other)) + ".";
}

std::string Engine::askText(const ResolvedCapture& capture) const {
  const ItemKind kind = capture.kind();
  const CaptureGuess& guess = capture.guess;
  const ItemKind other = guess.alternative && *guess.alternative != kind ? *guess.alternative
                                                                         : defaultAlternative(kind);
  std::string name = "That";
  if (!capture.title().empty()) {
    name = capture.title();
  } else if (guess.url && !guess.url->host().empty()) {
    name = guess.url->host();
  }
  std::string text = std::string(emoji(kind)) + " " + name + ": " + std::string(rawValue(kind)) +
                     " or " + std::string(rawValue(other)) + "?";
  const auto kindLetter = prefix(kind);
  const auto otherLetter = prefix(other);
  if (kindLetter && otherLetter)
    return text + " (" + std::string(*kindLetter) + " / " + std::string(*otherLetter) + ")";
  if (!kindLetter)
    return text + " Reply yes for " + std::string(rawValue(kind)) + ", or " +
           std::string(*otherLetter) + ".";
  // No letter makes a note; the sentence form of the correction does.
  return text + " Reply yes for " + std::string(rawValue(kind)) + ", or no, it's a note.";
}

}  // namespace pavisk
