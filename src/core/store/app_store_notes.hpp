#pragma once

// Notes of the app database: the table "inbox", soft-deleted, with a queue
// for model summaries.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/store/database.hpp"
#include "core/store/inbox_note.hpp"
#include "support/date.hpp"

namespace pavisk {

class AppStoreNotes {
 public:
  // `db` must outlive the table.
  explicit AppStoreNotes(Database& db) : db_(&db) {}

  InboxNote addNote(const std::string& text, const std::optional<std::string>& title,
                    const std::optional<std::string>& sourceGUID, Date at);
  std::optional<InboxNote> note(int64_t id);
  // Live notes, newest first. A query that is not empty keeps those whose
  // text or title holds it as written ("%" and "_" are no wildcards),
  // compared as the program's search compares texts (text::foldedForSearch).
  std::vector<InboxNote> notes(const std::optional<std::string>& query, int limit);
  void updateNote(int64_t id, const std::string& text, const std::optional<std::string>& title);
  std::vector<InboxNote> notesNeedingSummary(int minLength, int limit);
  // False when the note's text is no longer `text` (nothing is written).
  bool updateNoteSummary(int64_t id, const std::string& text,
                         const std::optional<std::string>& summary, Date at);
  void deleteNote(int64_t id, Date at);
  void undeleteNote(int64_t id);

 private:
  Database* db_;
};

}  // namespace pavisk
