// The assistant routes: a question with its thread's earlier exchanges goes
// to the engine, the answer is stored with the question, the thread is named
// at set points of its life; threads are listed, shown and deleted.

#include "core/ask/found_words.hpp"
#include "core/server/dashboard_internal.hpp"
#include "core/store/app_store.hpp"
#include "support/random.hpp"
#include "core/sync/item_store.hpp"

namespace pavisk {

namespace {

// A new thread's id: a random UUID in its 36-character upper-case form.
std::string newThreadID() {
  std::string id = randomUuid();
  // Only the letters a to f are changed; digits and hyphens stay as they are.
  for (char& c : id)
    if (c >= 'a' && c <= 'f')
      c = static_cast<char>(c - 'a' + 'A');
  return id;
}

// The stored answer read again; absent when there are no bytes or they do
// not read.
std::optional<APIChatAnswer> storedAnswer(const std::optional<std::vector<std::uint8_t>>& bytes) {
  if (!bytes)
    return std::nullopt;
  // A stored answer that no longer decodes counts as absent, so one such message does not make its
  // whole conversation fail.
  try {
    APIChatAnswer answer;
    fromJson(
        parseBody(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size())),
        answer);
    return answer;
  } catch (const JsonDecodeError&) {
    return std::nullopt;
  }
}

// A stored title that cleans to nothing is treated like a missing one, and the first question then
// supplies the title. With no question either, fallbackTitle() still gets an empty text and
// returns something to show.
std::string displayTitle(const std::optional<std::string>& stored,
                         const std::optional<std::string>& firstQuestion) {
  if (stored)
    if (auto cleaned = Engine::cleanTitle(*stored))
      return *cleaned;
  return Engine::fallbackTitle(firstQuestion.value_or(""));
}

}  // namespace

std::string answerSummary(const APIChatAnswer& answer) {
  if (answer.items.empty())
    return answer.text;
  std::string listed;
  // Two entries titled "Milk" and "Rent" add " [listed: Milk; Rent]" to the text. From the ninth
  // entry on, titles are left out without a mark.
  for (std::size_t i = 0; i < answer.items.size() && i < 8; ++i) {
    if (i > 0)
      listed += "; ";
    listed += answer.items[i].title;
  }
  return answer.text + " [listed: " + listed + "]";
}

// Pairs each readable answer with the latest question before it, so the messages must come in the
// order they were said. A question followed by another question is dropped: Q1, Q2, A2 gives only
// Q2 with A2. An answer that does not read leaves its question pending, and an answer without a
// pending question is skipped.
std::vector<ChatTurn> DashboardAPI::turns(const std::vector<AIChatMessage>& messages) const {
  std::vector<ChatTurn> out;
  std::optional<std::string> pending;
  for (const AIChatMessage& message : messages) {
    if (message.role == "user") {
      pending = message.text;
      continue;
    }
    if (!pending)
      continue;
    if (const auto answer = storedAnswer(message.answer)) {
      out.push_back({*pending, answerSummary(*answer), answer->agent});
      pending.reset();
    }
  }
  return out;
}

APIChatAnswer DashboardAPI::chatAnswer(const ChatAnswer& answer) const {
  const Date now = clock_->now();
  APIChatAnswer record;
  record.agent = answer.agent;
  record.text = answer.text;
  for (const AskRow& row : answer.rows) {
    APICited cited;
    cited.n = row.n;
    cited.kind = rawValue(row.found.kind);
    cited.title = row.found.title;
    if (row.found.status)
      cited.status = rawValue(*row.found.status);
    cited.group = row.group;
    for (std::size_t i = 0; i < row.details.size(); ++i)
      cited.detail += (i > 0 ? " \u00b7 " : "") + row.details[i];
    cited.tags = row.found.tags;
    const EngineRef& ref = row.found.ref;
    try {
      if (ref.isItem()) {
        // Only an event is looked up together with the day it was found on; other items are looked
        // up by their ID alone.
        const std::optional<Date> occurrence =
            row.found.kind == Found::Kind::event ? row.found.day : std::nullopt;
        if (const auto item = items_->item(ref.id, occurrence))
          cited.item = api(*item, now);
      } else if (ref.isBookmark()) {
        if (const auto link = store_->bookmark(ref.row))
          cited.bookmark = APIBookmark(*link);
      } else {
        // What is neither an item nor a bookmark is taken as a note, and only its row goes out,
        // without a look-up.
        cited.noteID = ref.row;
      }
    } catch (const std::exception&) {
      // The entry goes out without its record.
    }
    // Stands outside the guarded part, so a row whose record is gone or fails to load still
    // appears with its number, title and details.
    record.items.push_back(std::move(cited));
  }
  record.more = answer.more;
  record.sources = answer.lookups;
  record.note = answer.note;
  return record;
}

APIChatAnswer DashboardAPI::ask(const APIAsk& request) const {
  // An empty thread ID counts as none and starts a new conversation.
  const std::string thread =
      request.thread && !request.thread->empty() ? *request.thread : newThreadID();
  // Read before the new exchange is appended below; otherwise the current question would be among
  // its own earlier turns.
  const std::vector<ChatTurn> earlier = turns(store_->chatMessages(thread));
  const AskAgent agent = request.agent.value_or(AskAgent::automatic);
  const ChatAnswer answer =
      onEngine([&] { return engine_->dashboardAsk(request.text, agent, thread, earlier); });
  APIChatAnswer record = chatAnswer(answer);
  const Date now = clock_->now();
  // Encoded before the thread's ID, title and summary are set on the record, so the stored answer
  // does not carry them.
  const std::string bytes = apiText(toJson(record));
  store_->appendChatExchange(thread, request.text, std::string(rawValue(agent)),
                             Blob(bytes.begin(), bytes.end()), now);
  const auto stored = store_->chatThread(thread);
  const std::optional<std::string> storedTitle = stored ? stored->title : std::nullopt;
  const std::optional<std::string> storedSummary = stored ? stored->summary : std::nullopt;
  const bool titled = storedTitle && !storedTitle->empty();

  const std::size_t n = earlier.size();
  record.thread = thread;
  // n + 1 counts this exchange. A titled thread is named again only at every third one: n = 0 or 1
  // returns here, n = 2 or 5 goes on. An untitled thread goes on every time, until it has a title.
  if (titled && (n + 1) % 3 != 0) {
    record.threadTitle = storedTitle;
    record.threadSummary = storedSummary;
    return record;
  }

  std::vector<AskTurn> named;
  for (const ChatTurn& turn : earlier)
    named.push_back({turn.question, turn.answer});
  // The new exchange is added by hand because `earlier` was read before it was stored.
  named.push_back({request.text, answerSummary(record)});
  const ChatName name = onEngine([&] { return engine_->chatName(named); });
  // A thread that already has a title gets a new one only at its third exchange (n = 2). At the
  // sixth (n = 5) no new title is passed on, and only the summary is renewed.
  const std::optional<std::string> newTitle =
      !titled || n == 2 ? std::optional(name.title) : std::nullopt;
  store_->setChatName(thread, newTitle, name.summary);
  // Values that were not made anew fall back to those read from the store, so the client still
  // receives the current ones.
  record.threadTitle = newTitle ? newTitle : storedTitle;
  record.threadSummary = name.summary ? name.summary : storedSummary;
  return record;
}

std::vector<APIChatThread> DashboardAPI::chatThreads() const {
  std::vector<APIChatThread> out;
  for (const AIChatThread& thread : store_->chatThreads(200)) {
    APIChatThread record;
    record.id = thread.id;
    record.title = displayTitle(thread.title, thread.firstMessage);
    record.summary = thread.summary;
    record.updatedAt = thread.updatedAt;
    record.messageCount = thread.messageCount;
    if (thread.lastAgent)
      record.lastAgent = askAgentFromRawValue(*thread.lastAgent);
    out.push_back(std::move(record));
  }
  return out;
}

std::optional<APIChatThreadDetail> DashboardAPI::chatThread(const std::string& id) const {
  const auto thread = store_->chatThread(id);
  if (!thread)
    return std::nullopt;
  APIChatThreadDetail detail;
  detail.id = thread->id;
  detail.summary = thread->summary;
  std::optional<std::string> firstQuestion;
  for (const AIChatMessage& message : store_->chatMessages(id)) {
    // Remembers the first question as a fallback title source, for a thread whose own record has
    // no first message.
    if (!firstQuestion && message.role == "user")
      firstQuestion = message.text;
    APIChatMessage record;
    record.id = std::to_string(message.id);
    record.role = message.role;
    record.text = message.text;
    record.agent = message.agent;
    record.answer = storedAnswer(message.answer);
    detail.messages.push_back(std::move(record));
  }
  // Has to follow the loop, which may supply the first question; the one kept with the thread
  // takes precedence.
  detail.title =
      displayTitle(thread->title, thread->firstMessage ? thread->firstMessage : firstQuestion);
  return detail;
}

}  // namespace pavisk
