// The dashboard's assistant conversations: "chat_threads" and "chat_messages".

#include "core/store/app_store_threads.hpp"

namespace pavisk {

namespace {

// Every column of the thread row plus what its messages tell. The agent of
// the newest answer is read only from an answer that is valid JSON: one
// malformed answer must not make json_extract fail the whole listing.
constexpr std::string_view kThreadSelect =
    "SELECT t.*, "
    "(SELECT text FROM chat_messages WHERE thread_id = t.id AND role = 'user' "
    "ORDER BY id LIMIT 1) AS first, "
    "(SELECT COUNT(*) FROM chat_messages WHERE thread_id = t.id) AS count, "
    "(SELECT CASE WHEN json_valid(CAST(answer AS TEXT)) "
    "THEN json_extract(CAST(answer AS TEXT), '$.agent') END "
    "FROM chat_messages WHERE thread_id = t.id AND role = 'assistant' "
    "ORDER BY id DESC LIMIT 1) AS last_agent "
    "FROM chat_threads t";

// Fits only rows of kThreadSelect: "first", "count" and "last_agent" are names given there, not
// columns of the table.
AIChatThread decodeThread(const Row& row) {
  return AIChatThread{.id = row.text("id").value_or(""),
                      .title = row.text("title"),
                      .summary = row.text("summary"),
                      .createdAt = row.date("created_at").value_or(Date()),
                      .updatedAt = row.date("updated_at").value_or(Date()),
                      .firstMessage = row.text("first"),
                      .messageCount = row.integer("count").value_or(0),
                      .lastAgent = row.text("last_agent")};
}

}  // namespace

std::vector<AIChatThread> AppStoreThreads::chatThreads(int limit) {
  // kThreadSelect ends after its FROM clause, so each caller appends its own ending, which needs
  // the leading blank.
  const std::string sql = std::string(kThreadSelect) + " ORDER BY t.updated_at DESC LIMIT ?";
  return db_->read([&](Connection& db) { return db.fetchAll(sql, {limit}, decodeThread); });
}

std::optional<AIChatThread> AppStoreThreads::chatThread(const std::string& id) {
  const std::string sql = std::string(kThreadSelect) + " WHERE t.id = ?";
  return db_->read([&](Connection& db) { return db.fetchOne(sql, {id}, decodeThread); });
}

std::vector<AIChatMessage> AppStoreThreads::chatMessages(const std::string& thread) {
  return db_->read([&](Connection& db) {
    // Ordering by id gives the order of insertion. created_at could not do this, as a question and
    // its answer are stored with the same date.
    return db.fetchAll("SELECT * FROM chat_messages WHERE thread_id = ? ORDER BY id", {thread},
                       [](const Row& row) {
                         return AIChatMessage{.id = row.integer("id").value_or(0),
                                              .role = row.text("role").value_or(""),
                                              .text = row.text("text"),
                                              .agent = row.text("agent"),
                                              .answer = row.blob("answer"),
                                              .createdAt = row.date("created_at").value_or(Date())};
                       });
  });
}

// Stores a question and its answer in one transaction, so a thread never shows one without the
// other if an insert fails.
void AppStoreThreads::appendChatExchange(const std::string& thread, const std::string& question,
                                         const std::string& agent, const Blob& answer, Date at) {
  db_->write([&](Connection& db) {
    // The first exchange creates the thread. Later ones hit the conflict branch, which moves only
    // updated_at: created_at, title and summary survive, and the thread rises to the top of
    // chatThreads.
    db.execute(
        "INSERT INTO chat_threads (id, created_at, updated_at) VALUES (?, ?, ?) "
        "ON CONFLICT(id) DO UPDATE SET updated_at = excluded.updated_at",
        {thread, at, at});
    // The agent stored here is the one passed with the question; the listing's last_agent comes
    // from the answer's JSON instead.
    db.execute(
        "INSERT INTO chat_messages (thread_id, role, text, agent, created_at) "
        "VALUES (?, 'user', ?, ?, ?)",
        {thread, question, agent, at});
    // The answer is bound as bytes, which is why kThreadSelect casts it to TEXT before using the
    // JSON functions. Its text and agent columns are not filled.
    db.execute(
        "INSERT INTO chat_messages (thread_id, role, answer, created_at) "
        "VALUES (?, 'assistant', ?, ?)",
        {thread, answer, at});
  });
}

void AppStoreThreads::setChatName(const std::string& thread,
                                  const std::optional<std::string>& title,
                                  const std::optional<std::string>& summary) {
  db_->write([&](Connection& db) {
    // COALESCE keeps the stored value where the argument is absent, so title and summary can be
    // set separately. An empty text does overwrite. updated_at is untouched, so naming a thread
    // does not reorder the list, and an unknown id changes nothing.
    db.execute(
        "UPDATE chat_threads SET title = COALESCE(?, title), summary = COALESCE(?, summary) "
        "WHERE id = ?",
        {title, summary, thread});
  });
}

bool AppStoreThreads::deleteChatThread(const std::string& id) {
  return db_->write([&](Connection& db) {
    // The messages go first and the thread last: changes() counts the latest statement only, so
    // the result says whether the thread row existed, however many messages it had.
    db.execute("DELETE FROM chat_messages WHERE thread_id = ?", {id});
    db.execute("DELETE FROM chat_threads WHERE id = ?", {id});
    return db.changes() > 0;
  });
}

}  // namespace pavisk
