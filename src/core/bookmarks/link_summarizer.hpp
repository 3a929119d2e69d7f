#pragma once

// A one-line summary and up to three topic tags for a saved link, written by
// the language model from the link's title, site and description and cleaned
// with fixed rules: one sentence, cut when long, never one that only repeats
// the title, trails off or speaks of "this page"; tags that are single
// lower-case words, not generic, mapped onto the tags the user already has
// where they differ only by a plural ending. Without the model, or when
// nothing useful survives, there is no summary.

#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "core/store/bookmark.hpp"
#include "support/json.hpp"
#include "support/record_schema.hpp"
#include "ports/language_model.hpp"

namespace pavisk {

class LinkSummarizing {
 public:
  virtual ~LinkSummarizing() = default;
  // The summary and tags for a link, or absent; never fails.
  virtual std::optional<LinkSummary> summarize(const std::optional<std::string>& title,
                                               const std::optional<std::string>& site,
                                               const std::optional<std::string>& description,
                                               const std::vector<std::string>& knownTags,
                                               std::stop_token stop = {}) const = 0;
};

// The record the model fills.
struct ModelLinkSummary {
  std::string summary;
  std::vector<std::string> tags;

  static const RecordSchema& schema();
  static ModelLinkSummary fromRecord(const Json& record);
};

class FoundationLinkSummarizer final : public LinkSummarizing {
 public:
  explicit FoundationLinkSummarizer(std::shared_ptr<LanguageModel> model)
      : model_(std::move(model)) {}

  std::optional<LinkSummary> summarize(const std::optional<std::string>& title,
                                       const std::optional<std::string>& site,
                                       const std::optional<std::string>& description,
                                       const std::vector<std::string>& knownTags,
                                       std::stop_token stop = {}) const override;

  static const std::string& instructions();
  // The prompt for a trimmed title and description; absent when both are
  // empty (the model is not asked).
  static std::optional<std::string> prompt(const std::optional<std::string>& title,
                                           const std::optional<std::string>& site,
                                           const std::optional<std::string>& description);
  // The model's summary and tags cleaned; absent when nothing survives.
  static std::optional<LinkSummary> clean(std::string_view summary,
                                          const std::vector<std::string>& tags,
                                          std::string_view title);
  // Each tag replaced by the first known tag that equals it or differs by a
  // plural "s" or "es"; repeats dropped.
  static std::vector<std::string> matchKnown(const std::vector<std::string>& tags,
                                             const std::vector<std::string>& known);
  // Words never accepted as tags.
  static const std::set<std::string>& genericTags();

 private:
  std::shared_ptr<LanguageModel> model_;
};

}  // namespace pavisk
