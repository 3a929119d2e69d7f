// Rendering an answer: the cleaned reply, then the cited catalog entries as
// numbered rows, grouped under day or kind headings when they span several,
// recorded as what was shown and as the channel's list context so that a
// later "done 2" acts on row 2.

#include <algorithm>
#include <string>
#include <vector>

#include "core/ask/found_words.hpp"
#include "core/engine/engine.hpp"
#include "core/engine/reply_formatter.hpp"
#include "core/store/app_store.hpp"
#include "support/date_format.hpp"
#include "support/text.hpp"

namespace pavisk {

namespace {

// Turns the model's answer into the message the user sees. render cleans the reply, resolves the
// cited numbers to catalog entries, sorts them by day, decides whether headings are needed and
// writes up to 20 rows. The rows are numbered afresh from 1, and the same numbers go into the list
// context, so what is printed and what a later command refers to must be built in the same loop.
constexpr std::size_t kShownRows = 20;
constexpr std::string_view kFoundLead = "Here's what I found:";

std::string icon(const Found& entry) {
  if (entry.status == Found::Status::overdue)
    return "\u26A0\uFE0F";
  if (entry.status == Found::Status::done)
    return "✅";
  switch (entry.kind) {
    case Found::Kind::event:
      return "📅";
    case Found::Kind::reminder:
      return "⏰";
    case Found::Kind::todo:
      return "☐";
    case Found::Kind::task:
      return "🗂";
    case Found::Kind::link:
      return "🔖";
    case Found::Kind::note:
      return "📝";
  }
  return "⏰";
}

// The present texts joined with single spaces.
std::string spaced(const std::vector<std::optional<std::string>>& parts) {
  std::vector<std::string> present;
  for (const auto& part : parts)
    if (part)
      present.push_back(*part);
  return text::joined(present, " ");
}

}  // namespace

// Keeps the order of citing, skipping numbers outside the catalog and repeats: with 3 entries, 2,
// 9, 2, 1 gives entries 2 and 1. The pointers lead into the catalog, so it must not change while
// they are in use.
std::vector<const Found*> Engine::citedEntries(const std::vector<int>& numbers) const {
  std::vector<const Found*> cited;
  std::vector<bool> kept(askFound().size(), false);
  for (int n : numbers) {
    if (n < 1 || static_cast<std::size_t>(n) > askFound().size() ||
        kept[static_cast<std::size_t>(n) - 1])
      continue;
    kept[static_cast<std::size_t>(n) - 1] = true;
    cited.push_back(&askFound()[static_cast<std::size_t>(n) - 1]);
  }
  return cited;
}

// Gives "Today · Tue, Mar 4" for a near day and the date alone for others. render compares these
// texts to decide on grouping.
std::string Engine::groupLabel(Date day, Date now) const {
  std::vector<std::string> parts;
  const std::int64_t d = calendar_.daysBetween(now, day);
  if (d == -1)
    parts.emplace_back("Yesterday");
  else if (d == 0)
    parts.emplace_back("Today");
  else if (d == 1)
    parts.emplace_back("Tomorrow");
  const std::string date = formatDate(day, "EEE, MMM d", calendar_);
  if (!date.empty())
    parts.push_back(date);
  return text::joined(parts, " · ");
}

std::vector<std::string> Engine::userDetails(const Found& entry, bool showDay, Date now) const {
  std::optional<std::string> dayLabel;
  if (showDay && entry.day)
    dayLabel = ReplyFormatter::dayLabel(*entry.day, now, calendar_);
  std::vector<std::string> details;
  if (entry.status == Found::Status::overdue) {
    if (entry.day) {
      const std::int64_t d = calendar_.daysBetween(*entry.day, now);
      // An item due earlier on the same day has no full day to count, so its time is shown; from
      // one calendar day on the text reads like "2d overdue".
      if (d < 1)
        details.push_back("overdue since " +
                          entry.time.value_or(ReplyFormatter::time(*entry.day, calendar_)));
      else
        details.push_back(std::to_string(d) + "d overdue");
    }
  } else if (entry.status == Found::Status::done) {
    // With neither day nor time this is "done " and the trimming below leaves "done". In the open
    // case the text is empty and gets dropped.
    details.push_back("done " + spaced({dayLabel, entry.time}));
  } else {
    details.push_back(spaced({dayLabel, entry.time}));
  }
  for (const auto& part : {entry.place, entry.list, entry.extra})
    if (part)
      details.push_back(*part);
  std::vector<std::string> trimmed;
  for (const std::string& detail : details) {
    std::string t = text::trimSpacesAndTabs(detail);
    if (!t.empty())
      trimmed.push_back(std::move(t));
  }
  return trimmed;
}

std::string Engine::userLine(int n, const Found& entry, bool showDay, Date now) const {
  std::string head = icon(entry) + " " + std::to_string(n) + ". " + entry.title;
  for (const std::string& tag : entry.tags)
    head += " #" + tag;
  return ReplyFormatter::entry(head, userDetails(entry, showDay, now));
}

std::string Engine::render(const AskAnswer& answer, Date now, bool checkCounts) {
  std::string lead = cleanAnswer(answer.reply);
  // The cited entries stay in the catalog; only the shown ones are copied.
  std::vector<const Found*> cited = citedEntries(answer.items);
  if (cited.empty()) {
    // Clears the shown answer only; the list context and lastShown_ keep their values from an
    // earlier answer.
    askShown_.reset();
    return lead;
  }
  if (lead.empty())
    lead = kFoundLead;
  if (checkCounts) {
    const std::vector<int> counts = statedCounts(lead);
    // A single stated count is kept if it equals the number of cited entries. "3 reminders" over 2
    // entries, or two or more counts in one lead, gets the lead replaced by a headline counted
    // from the entries.
    if (counts.size() >= 2 ||
        (counts.size() == 1 && counts.front() != static_cast<int>(cited.size()))) {
      std::vector<Found> entries;
      entries.reserve(cited.size());
      for (const Found* entry : cited)
        entries.push_back(*entry);
      lead = countHeadline(entries);
    }
  }

  const bool allDone = std::all_of(cited.begin(), cited.end(), [](const Found* entry) {
    return entry->status == Found::Status::done;
  });
  // Dated entries come before undated ones, soonest first, or latest first when all are done. The
  // stable sort keeps the order of citing for equal days and among undated entries.
  std::stable_sort(cited.begin(), cited.end(), [allDone](const Found* a, const Found* b) {
    if (a->day && b->day)
      return allDone ? *b->day < *a->day : *a->day < *b->day;
    return a->day.has_value() && !b->day.has_value();
  });

  const auto labelOf = [&](const Found& entry) -> std::string {
    if (entry.day)
      return groupLabel(*entry.day, now);
    if (entry.kind == Found::Kind::link)
      return "Links";
    if (entry.kind == Found::Kind::note)
      return "Notes";
    return "No date";
  };
  // The rows shown need their labels; the rest only until one differs from
  // the first, which is enough to tell that the rows go under headings.
  const std::size_t shown = std::min(cited.size(), kShownRows);
  std::vector<std::string> labels;
  for (std::size_t i = 0; i < shown; ++i)
    labels.push_back(labelOf(*cited[i]));
  bool grouped = std::any_of(labels.begin(), labels.end(),
                             [&](const std::string& label) { return label != labels.front(); });
  // Looks past the shown rows as well: 20 rows of today with a 21st for tomorrow still go under a
  // heading.
  for (std::size_t i = shown; !grouped && i < cited.size(); ++i)
    grouped = labelOf(*cited[i]) != labels.front();
  // Under headings the day would be repeated on each row, so rows carry it only when there are
  // none.
  const bool showDay = !grouped;

  std::vector<std::string> lines{lead};
  std::vector<AskRow> rows;
  std::vector<ListEntry> context;
  std::vector<Found> shownEntries;
  for (std::size_t i = 0; i < shown; ++i) {
    const Found& entry = *cited[i];
    shownEntries.push_back(entry);
    // This is the row's own number and not the catalog number the model cited; entry 7 may well be
    // row 1.
    const int n = static_cast<int>(i) + 1;
    // A label is compared with the row before it alone, so undated links and notes that alternate
    // would repeat their headings.
    if (grouped && (i == 0 || labels[i] != labels[i - 1])) {
      lines.emplace_back();
      lines.push_back(labels[i]);
    } else if (!grouped && i == 0) {
      lines.emplace_back();
    }
    lines.push_back(userLine(n, entry, showDay, now));
    rows.push_back(AskRow{n, entry, grouped ? std::optional<std::string>(labels[i]) : std::nullopt,
                          userDetails(entry, showDay, now)});
    context.push_back(ListEntry{n, entry.ref.encode(), std::string(rawValue(entry.kind)),
                                entry.lastModified, entry.occurrence});
  }
  // Counts cited entries past the twentieth. They have no row and no place in the list context, so
  // a later command cannot reach them by number.
  const int more = static_cast<int>(cited.size() - shown);
  if (more > 0)
    lines.push_back("…and " + std::to_string(more) + " more.");

  askShown_ = AskShown{lead, rows, more};
  // lastShown_ receives copies, not pointers, so it does not depend on the catalog staying
  // unchanged after this answer.
  lastShown_ = ShownEntries{std::move(shownEntries), now};
  store_.setListContext(context, now, channel_);
  return text::joined(lines, "\n");
}

}  // namespace pavisk
