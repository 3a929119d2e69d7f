/*
 * Asks a language model for one sentence and a few tags about a saved link, then keeps only what
 * passes fixed rules. summarize drives the run: prompt builds the request, the model's answer
 * arrives as a ModelLinkSummary, clean judges the sentence and the tags separately, and matchKnown
 * maps the tags to those already in use. An unavailable model, a link with neither title nor
 * description, no answer, or nothing usable left in it all give an absent result.
 */
#include "core/bookmarks/link_summarizer.hpp"

#include <algorithm>

#include "core/capture/model_output.hpp"
#include "support/regex.hpp"
#include "support/text.hpp"

namespace pavisk {

namespace {

const Regex& sentenceEnd() {
  // The lookbehind leaves the punctuation out of the match, so a cut at the match keeps it: "Fast.
  // Free." becomes "Fast."
  static const Regex re(R"((?<=[.!?])\s)");
  return re;
}

// Matched against the whole tag: ICU's "$" would also accept a tag that ends
// in a line break.
const Regex& tagCharacters() {
  // Without a space in the class, "machine learning" is rejected while "self-hosting" passes.
  static const Regex re(R"(^[\p{L}\p{N}-]+$)");
  return re;
}

bool isTagEdge(UChar32 c) {
  return text::isPunctuation(c) || c == U'#' || c == U' ';
}

std::string trimmedOptional(const std::optional<std::string>& s) {
  return s ? text::trimWhitespaceAndNewlines(*s) : std::string();
}

}  // namespace

// The wording only asks the model for these limits; clean enforces the three tags and drops a
// summary that opens with "this page".
const RecordSchema& ModelLinkSummary::schema() {
  static const RecordSchema schema{
      "ModelLinkSummary",
      std::nullopt,
      {
          SchemaProperty::text(
              "summary",
              "One plain sentence of at most 18 words saying what the page is about, in your own "
              "words, using only facts from the title and description. Name what it is (a recipe, "
              "a library, a book, an article) when that's clear. No marketing words, no 'This "
              "page', no URL."),
          SchemaProperty::listOf(
              "tags",
              "One to three broad topics someone would file this under, as lowercase single words: "
              "for example ai, programming, design, cooking, travel, finance, health, books, "
              "music. Not words copied from the title.",
              SchemaProperty::text("", std::nullopt), 3),
      }};
  return schema;
}

ModelLinkSummary ModelLinkSummary::fromRecord(const Json& record) {
  ModelLinkSummary out;
  out.summary = model_output::text(record, "summary");
  const auto it = record.find("tags");
  if (it != record.end() && it->is_array()) {
    for (const auto& tag : *it)
      out.tags.push_back(model_output::textValue(tag));
  }
  return out;
}

const std::string& FoundationLinkSummarizer::instructions() {
  static const std::string text =
      "You write a one-line summary and topic tags for a link someone saved to read later.\n"
      "Use only what the title and description say. Never invent details.";
  return text;
}

// Entries must be lower-case, since clean looks tags up after lowering them.
const std::set<std::string>& FoundationLinkSummarizer::genericTags() {
  static const std::set<std::string> tags = {
      "article", "website",     "page",   "link",    "blog",   "news",        "web",   "online",
      "read",    "reading",     "post",   "content", "info",   "information", "video", "home",
      "site",    "application", "app",    "tool",    "tools",  "toolkit",     "guide", "people",
      "groups",  "models",      "output", "stuff",   "things", "general",     "misc"};
  return tags;
}

std::optional<std::string> FoundationLinkSummarizer::prompt(
    const std::optional<std::string>& title, const std::optional<std::string>& site,
    const std::optional<std::string>& description) {
  const std::string t = trimmedOptional(title);
  const std::string d = trimmedOptional(description);
  // A site alone is not enough to ask about.
  if (t.empty() && d.empty())
    return std::nullopt;
  // The title line is written even when the title is empty and only a description exists.
  std::string out = "Title: " + text::graphemePrefix(t, 200);
  if (site)
    out += "\nSite: " + *site;
  if (!d.empty())
    out += "\nDescription: " + text::graphemePrefix(d, 600);
  return out;
}

std::optional<LinkSummary> FoundationLinkSummarizer::summarize(
    const std::optional<std::string>& title, const std::optional<std::string>& site,
    const std::optional<std::string>& description, const std::vector<std::string>& knownTags,
    std::stop_token stop) const {
  if (!model_output::isAvailable(model_.get()))
    return std::nullopt;
  const auto request = prompt(title, site, description);
  if (!request)
    return std::nullopt;
  const auto answer = model_output::askFor<ModelLinkSummary>(
      *model_, instructions(), *request, GenerationOptions::withTemperature(0.2), std::move(stop));
  if (!answer)
    return std::nullopt;
  return model_output::guarded([&]() -> std::optional<LinkSummary> {
    auto result = clean(answer->summary, answer->tags, trimmedOptional(title));
    if (!result)
      return std::nullopt;
    // A summary written from the title alone carries no tags.
    if (trimmedOptional(description).empty())
      result->tags.clear();
    if (!result->tags.empty())
      result->tags = matchKnown(result->tags, knownTags);
    // clean may have kept the result for its tags alone; once a missing description clears those,
    // nothing is left.
    if (!result->summary && result->tags.empty())
      return std::nullopt;
    return result;
  });
}

std::optional<LinkSummary> FoundationLinkSummarizer::clean(std::string_view summary,
                                                           const std::vector<std::string>& tags,
                                                           std::string_view title) {
  std::string s = text::trimming(summary, model_output::isWhitespaceOrQuote);
  // Keeps the first sentence only. The match location counts UTF-16 units, hence the UTF-16
  // substring.
  if (const auto m = sentenceEnd().firstMatch(s))
    s = text::utf16Substring(s, 0, m->range(0)->location);
  // One line: a line break or tab inside the sentence becomes a space.
  s = text::collapsingWhitespace(s);
  // Must be read before the shortening below, which adds an ellipsis of its own and would
  // otherwise get every long summary dropped.
  const bool trailsOff = s.ends_with("\u2026") || s.ends_with("...");
  // A sentence of 161 characters keeps its first 157 plus the ellipsis, 158 at most.
  if (text::graphemeCount(s) > 160)
    s = text::trimSpacesAndTabs(text::graphemePrefix(s, 157)) + "\u2026";

  // Ignores case and outer punctuation, so "Sourdough Bread." counts as a repeat of the title
  // "Sourdough bread".
  const auto bare = [](std::string_view x) {
    return text::trimming(text::lowercased(x), text::isPunctuation);
  };
  const std::string lower = text::lowercased(s);
  const bool dropped = bare(s) == bare(title) || trailsOff || text::graphemeCount(s) < 12 ||
                       lower.starts_with("this page") || lower.starts_with("i ");

  std::vector<std::string> accepted;
  for (const auto& tag : tags) {
    // Counts accepted tags, so a rejected one does not use up a place.
    if (accepted.size() == 3)
      break;
    const std::string t = text::trimming(text::lowercased(tag), isTagEdge);
    const std::size_t length = text::graphemeCount(t);
    if (length < 2 || length > 20 || !tagCharacters().matchesEntirely(t) ||
        genericTags().count(t) || std::find(accepted.begin(), accepted.end(), t) != accepted.end())
      continue;
    accepted.push_back(t);
  }

  if (dropped && accepted.empty())
    return std::nullopt;
  LinkSummary out;
  if (!dropped)
    out.summary = s;
  out.tags = std::move(accepted);
  return out;
}

// The first known tag that fits wins, even before a later exact match: "book" against "books",
// "book" gives "books".
std::vector<std::string> FoundationLinkSummarizer::matchKnown(
    const std::vector<std::string>& tags, const std::vector<std::string>& known) {
  std::vector<std::string> out;
  for (const auto& tag : tags) {
    std::string mapped = tag;
    for (const auto& k : known) {
      // Only "s" and "es" endings are bridged, in both directions: "recipe" finds "recipes" and
      // "boxes" finds "box", but "hobby" does not find "hobbies".
      if (k == tag || k == tag + "s" || k + "s" == tag || k == tag + "es" || k + "es" == tag) {
        mapped = k;
        break;
      }
    }
    // Two tags can map to one known tag, as "book" and "books" do when "books" is known, so
    // duplicates are checked again after mapping.
    if (std::find(out.begin(), out.end(), mapped) == out.end())
      out.push_back(std::move(mapped));
  }
  return out;
}

}  // namespace pavisk
