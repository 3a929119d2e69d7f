#pragma once

// Merging a follow-up message into an entry that already exists (a further
// fact about a repair, a change to a dinner plan): the entry's title and
// details plus the new message become its updated title and details.
//
// FoundationModelFollowUp asks the language model for the updated entry and
// accepts the answer only when it passes grounding checks against the old
// entry and the message (FollowUpMerge::accept): nothing lost, no number
// dropped, nothing much added. FollowUpMerge::appended is the plain fallback
// that adds the message as one more line.

#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "model/item_kind.hpp"
#include "support/date.hpp"
#include "support/json.hpp"
#include "support/record_schema.hpp"
#include "ports/language_model.hpp"

namespace pavisk {

struct FollowUpCandidate {
  // An item's identifier, or "bookmark:" / "note:" and the row identifier.
  std::string ref;
  ItemKind kind = ItemKind::note;
  std::string title;
  std::optional<std::string> detail;

  bool operator==(const FollowUpCandidate&) const = default;
};

struct MergedEntry {
  std::string title;
  std::string detail;

  bool operator==(const MergedEntry&) const = default;
};

// The record the model fills: the entry's new title and details.
struct ModelMerge {
  std::string title;
  std::string detail;

  static const RecordSchema& schema();
  static const std::string& instructions();
  static ModelMerge fromRecord(const Json& record);
};

class EntryMerging {
 public:
  virtual ~EntryMerging() = default;
  // The entry after adding the message, or absent when no merge is offered
  // (the caller then appends). Never fails.
  virtual std::optional<MergedEntry> merge(std::string_view text,
                                           const FollowUpCandidate& candidate, Date now,
                                           std::stop_token stop = {}) const = 0;
};

class FoundationModelFollowUp final : public EntryMerging {
 public:
  explicit FoundationModelFollowUp(std::shared_ptr<LanguageModel> model)
      : model_(std::move(model)) {}

  // Absent when the model is unavailable, the request fails or the answer is
  // rejected. `now` is not used.
  std::optional<MergedEntry> merge(std::string_view text, const FollowUpCandidate& candidate,
                                   Date now, std::stop_token stop = {}) const override;

  // "Title: ...", "Details: ..." or "No details yet.", "New message: ...".
  static std::string prompt(std::string_view text, const FollowUpCandidate& candidate);

 private:
  std::shared_ptr<LanguageModel> model_;
};

class FollowUpMerge {
 public:
  FollowUpMerge() = delete;

  // The entry to store from the model's title and detail, or absent when
  // the answer is rejected.
  static std::optional<MergedEntry> accept(std::string_view title, std::string_view detail,
                                           const FollowUpCandidate& candidate,
                                           std::string_view text);
  // The old details with the message as one more line, bulleted when every
  // old line is.
  static std::string appended(std::string_view text, const std::optional<std::string>& detail);

  // The lower-cased words: split at every character that is not a letter,
  // mark or number.
  static std::vector<std::string> tokens(std::string_view text);
  // The words made only of number characters.
  static std::set<std::string> numbers(std::string_view text);
  // The first four characters of every word of four or more characters that
  // is not only a number.
  static std::set<std::string> stems(std::string_view text);
};

}  // namespace pavisk
