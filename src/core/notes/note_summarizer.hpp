#pragma once

// A one-line preview of a long saved note, written by the language model and
// cleaned before use: no Markdown marks, one line, no wrapping quotes or
// "Summary:" label, at most 220 characters. Without the model no summaries
// are made.

#include <cstddef>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "support/json.hpp"
#include "support/record_schema.hpp"
#include "ports/language_model.hpp"

namespace pavisk {

// The record the model fills.
struct ModelNoteSummary {
  std::string summary;

  static const RecordSchema& schema();
  static ModelNoteSummary fromRecord(const Json& record);
};

class NoteSummarizer {
 public:
  // The fewest characters of a note's trimmed text that get a summary.
  static constexpr std::size_t minLength = 180;

  explicit NoteSummarizer(std::shared_ptr<LanguageModel> model) : model_(std::move(model)) {}

  // The cleaned summary of a note, or absent (model off, note too short,
  // request failed, too little left after cleaning). Never fails.
  std::optional<std::string> summarize(const std::optional<std::string>& title,
                                       std::string_view text, std::stop_token stop = {}) const;

  static const std::string& instructions();
  // "Title: ..." when there is a title, then "Note:" and the note's start.
  static std::string prompt(const std::optional<std::string>& title, std::string_view trimmedText);
  // The model's raw summary cleaned; absent when 11 characters or fewer
  // are left.
  static std::optional<std::string> clean(std::string_view summary);

 private:
  std::shared_ptr<LanguageModel> model_;
};

}  // namespace pavisk
