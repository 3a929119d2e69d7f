// The links and notes look-ups: saved links (by tag and the words of a
// question) and saved notes (by the words of a question), newest first.
// When the words match nothing, the search look-up answers instead, so a
// question about "my dentist link" still finds the dentist reminder.

#include <optional>
#include <string>
#include <vector>

#include "core/ask/entry_lookups.hpp"
#include "core/ask/entry_search.hpp"
#include "core/store/app_store.hpp"
#include "support/text.hpp"

namespace pavisk {

namespace {

// Answers questions about saved links and notes with text for the model. Both look-ups read from
// the store, rank the entries against the question's words if there are any, keep the first few,
// then catalog them, record the look-up and render the numbers with modelView. If the ranking
// leaves nothing, searchBody answers in their place, except for links when a tag was given.
constexpr int kLinksShown = 12;
constexpr int kNotesShown = 6;
// Ranking happens after the read, so a question with words needs a wide read; cutting to the shown
// count first could lose the best match.
constexpr int kReadWithQuery = 10000;

// The query trimmed; absent when nothing is left.
std::optional<std::string> cleanQuery(const std::optional<std::string>& query) {
  if (!query)
    return std::nullopt;
  std::string trimmed = text::trimWhitespaceAndNewlines(*query);
  if (trimmed.empty())
    return std::nullopt;
  return trimmed;
}

// Drops entries past count and leaves shorter lists alone. The count must not be negative, as the
// cast would make it huge.
template <class Entry>
void keepFirst(std::vector<Entry>& entries, int count) {
  if (entries.size() > static_cast<std::size_t>(count))
    entries.resize(static_cast<std::size_t>(count));
}

}  // namespace

std::string EntryLookups::toolLinks(const std::optional<std::string>& query,
                                    const std::optional<std::string>& tag) {
  return lookupText([&]() -> std::string {
    std::optional<std::string> cleanTag;
    // A tag that is empty once its # signs and outer blanks are gone counts as no tag, so "#" does
    // not filter.
    if (std::string bare = bareTag(tag); !bare.empty())
      cleanTag = std::move(bare);
    const std::optional<std::string> words = cleanQuery(query);

    std::vector<Bookmark> links =
        store_.bookmarks(cleanTag, std::nullopt, words ? kReadWithQuery : kLinksShown);
    if (words) {
      const EntrySearch search(*words);
      // Words can leave no search terms; the links then stay as the store returned them.
      if (!search.terms.empty()) {
        links = search.best(links, [](const Bookmark& link) { return searchFields(link); });
        keepFirst(links, kLinksShown);
        // With a tag given, an empty result is reported as such, since the wider search is passed
        // the words alone and would lose the tag. This return also comes before the look-up is
        // recorded here.
        if (links.empty() && !cleanTag)
          return searchBody(*words);
      }
    }

    std::vector<int> numbers;
    for (const Bookmark& link : links)
      numbers.push_back(catalog(found(link)));

    std::vector<std::string> described;
    if (words)
      described.push_back("matching " + text::curlyQuoted(*words));
    if (cleanTag)
      described.push_back("tagged #" + *cleanTag);
    const std::string description = text::joined(described, " ");
    const std::string spaced = description.empty() ? std::string() : " " + description;

    askLookups_.push_back(
        AskLookup{"Saved links" + spaced, static_cast<std::int64_t>(numbers.size())});
    // The order is named only when nothing narrowed the list, as ranked results follow the
    // search's order.
    return modelView("Saved links" + (description.empty() ? ", newest first" : spaced) + ":",
                     numbers, false, "No saved links" + spaced + ".");
  });
}

std::string EntryLookups::toolNotes(const std::optional<std::string>& query) {
  return lookupText([&]() -> std::string {
    const std::optional<std::string> words = cleanQuery(query);

    std::vector<InboxNote> notes = store_.notes(std::nullopt, words ? kReadWithQuery : kNotesShown);
    if (words) {
      const EntrySearch search(*words);
      if (!search.terms.empty()) {
        // Title, text and summary are all searched, so a word found only in the summary can still
        // match.
        notes = search.best(notes, [](const InboxNote& note) {
          return std::vector<std::optional<std::string>>{note.title, note.text, note.summary};
        });
        keepFirst(notes, kNotesShown);
        if (notes.empty())
          return searchBody(*words);
      }
    }

    std::vector<int> numbers;
    for (const InboxNote& note : notes)
      numbers.push_back(catalog(found(note)));

    const std::string matching = words ? " matching " + text::curlyQuoted(*words) : std::string();
    askLookups_.push_back(AskLookup{"Notes" + matching, static_cast<std::int64_t>(numbers.size())});
    return modelView("Notes" + (words ? matching : ", newest first") + ":", numbers, false,
                     "No notes" + matching + ".");
  });
}

}  // namespace pavisk
