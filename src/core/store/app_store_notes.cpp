// Notes: the table "inbox", soft-deleted, with a queue for model summaries.

#include "core/store/app_store_notes.hpp"

#include "support/text.hpp"

namespace pavisk {

namespace {

// Stores notes and serves as the queue for their summaries. Reads that return notes skip deleted
// rows and decode them here by column name. The queue is driven by ai_at: notesNeedingSummary
// picks live notes where it is NULL, updateNoteSummary sets it, and updateNote clears it when the
// text changes, which puts the note back in the queue.
InboxNote decodeNote(const Row& row) {
  return InboxNote{.id = row.integer("id").value_or(0),
                   .text = row.text("text").value_or(""),
                   .createdAt = row.date("created_at").value_or(Date()),
                   .title = row.text("title"),
                   .summary = row.text("ai_summary")};
}

}  // namespace

InboxNote AppStoreNotes::addNote(const std::string& text, const std::optional<std::string>& title,
                                 const std::optional<std::string>& sourceGUID, Date at) {
  return db_->write([&](Connection& db) {
    db.execute("INSERT INTO inbox (text, title, source_guid, created_at) VALUES (?, ?, ?, ?)",
               {text, title, sourceGUID, at});
    InboxNote note;
    // Read inside the same write, before another insert on this connection can change it.
    note.id = db.lastInsertRowID();
    note.text = text;
    note.createdAt = at;
    note.title = title;
    return note;
  });
}

std::optional<InboxNote> AppStoreNotes::note(int64_t id) {
  return db_->read([&](Connection& db) {
    return db.fetchOne("SELECT * FROM inbox WHERE id = ? AND deleted_at IS NULL", {id}, decodeNote);
  });
}

std::vector<InboxNote> AppStoreNotes::notes(const std::optional<std::string>& query, int limit) {
  // An absent and an empty query both mean the plain listing.
  if (!query || query->empty()) {
    return db_->read([&](Connection& db) {
      return db.fetchAll("SELECT * FROM inbox WHERE deleted_at IS NULL ORDER BY id DESC LIMIT ?",
                         {limit}, decodeNote);
    });
  }
  // instr, not LIKE: the typed text is found as it stands, "%" and "_"
  // included.
  const std::string folded = text::foldedForSearch(*query);
  return db_->read([&](Connection& db) {
    // The query is folded once above and the columns are folded in SQL; both sides must use the
    // same folding or matches are lost.
    return db.fetchAll(
        "SELECT * FROM inbox WHERE deleted_at IS NULL AND (instr(search_folded(text), ?) > 0 "
        "OR instr(search_folded(title), ?) > 0) ORDER BY id DESC LIMIT ?",
        {folded, folded, limit}, decodeNote);
  });
}

void AppStoreNotes::updateNote(int64_t id, const std::string& text,
                               const std::optional<std::string>& title) {
  db_->write([&](Connection& db) {
    // The right-hand sides of an UPDATE see the old row, so text = ? compares with the stored text
    // although the same statement sets it. A change of title alone keeps the summary; a new text
    // makes both CASE expressions NULL.
    db.execute(
        "UPDATE inbox SET ai_summary = CASE WHEN text = ? THEN ai_summary END, "
        "ai_at = CASE WHEN text = ? THEN ai_at END, text = ?, title = ? WHERE id = ?",
        {text, text, text, title, id});
  });
}

std::vector<InboxNote> AppStoreNotes::notesNeedingSummary(int minLength, int limit) {
  return db_->read([&](Connection& db) {
    // Tests ai_at and not ai_summary: a note dated without a summary counts as done and is not
    // offered again. A text of exactly minLength characters qualifies.
    return db.fetchAll(
        "SELECT * FROM inbox WHERE deleted_at IS NULL AND ai_at IS NULL AND length(text) >= ? "
        "ORDER BY id DESC LIMIT ?",
        {minLength, limit}, decodeNote);
  });
}

bool AppStoreNotes::updateNoteSummary(int64_t id, const std::string& text,
                                      const std::optional<std::string>& summary, Date at) {
  return db_->write([&](Connection& db) {
    // The text acts as a version check. If a summary was made from "A" and the note now reads "B",
    // no row matches and the note stays queued.
    db.execute("UPDATE inbox SET ai_summary = ?, ai_at = ? WHERE id = ? AND text = ?",
               {summary, at, id, text});
    // Counts the rows of the latest statement, so nothing may run between the UPDATE and this
    // line.
    return db.changes() > 0;
  });
}

void AppStoreNotes::deleteNote(int64_t id, Date at) {
  db_->write([&](Connection& db) {
    // Only the date is set; text, title and summary stay in the row for undeleteNote to bring back
    // under the same id.
    db.execute("UPDATE inbox SET deleted_at = ? WHERE id = ?", {at, id});
  });
}

void AppStoreNotes::undeleteNote(int64_t id) {
  db_->write(
      [&](Connection& db) { db.execute("UPDATE inbox SET deleted_at = NULL WHERE id = ?", {id}); });
}

}  // namespace pavisk
