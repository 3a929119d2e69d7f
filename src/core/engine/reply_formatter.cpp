#include "core/engine/reply_formatter.hpp"

#include <iterator>

#include "support/date_format.hpp"
#include "support/text.hpp"

namespace pavisk {

namespace {

constexpr std::string_view kHourMinute = "h:mm";
constexpr std::string_view kClockTime = "h:mm a";
constexpr std::string_view kWeekday = "EEE";
constexpr std::string_view kWeekdayMonthDay = "EEE, MMM d";

std::string format(Date date, std::string_view pattern, const Calendar& calendar) {
  return formatDate(date, pattern, calendar, kLocaleEnUS);
}

bool isMorning(Date date, const Calendar& calendar) {
  return calendar.components(date).hour < 12;
}

}  // namespace

std::string ReplyFormatter::time(Date date, const Calendar& calendar) {
  return format(date, kClockTime, calendar);
}

std::string ReplyFormatter::dayLabel(Date date, Date now, const Calendar& calendar) {
  if (calendar.isSameDay(date, now))
    return "Today";
  // Tomorrow by calendar arithmetic: a day of 23 or 25 hours still counts.
  if (const auto tomorrow = calendar.addingDays(now, 1);
      tomorrow && calendar.isSameDay(date, *tomorrow)) {
    return "Tomorrow";
  }
  // daysBetween gives 0 when it cannot count, which takes the weekday form.
  const int64_t days = calendar.daysBetween(now, date);
  if (days >= 0 && days <= 6)
    return format(date, kWeekday, calendar);
  return format(date, kWeekdayMonthDay, calendar);
}

std::string ReplyFormatter::when(const ResolvedDate& date, Date now, const Calendar& calendar) {
  std::string out = dayLabel(date.start, now, calendar);
  if (!date.hasTime)
    return out;
  out += ' ';
  if (!date.end)
    return out + time(date.start, calendar);
  // The start drops its AM/PM when the end's half of the day is the same.
  const bool sameHalf = isMorning(date.start, calendar) == isMorning(*date.end, calendar);
  out += format(date.start, sameHalf ? kHourMinute : kClockTime, calendar);
  out += "\u2013";
  out += time(*date.end, calendar);
  return out;
}

std::string ReplyFormatter::describe(const ResolvedCapture& capture, Date now,
                                     const Calendar& calendar) {
  const CaptureGuess& guess = capture.guess;
  std::string out(emoji(guess.kind));
  out += ' ';
  out += label(guess.kind);
  out += ": ";
  if (!guess.title.empty())
    out += guess.title;
  else if (guess.url && !guess.url->host().empty())
    out += guess.url->host();
  else
    out += "Untitled";
  if (capture.date) {
    out += ", ";
    out += when(*capture.date, now, calendar);
  }
  for (const std::string& tag : guess.tags) {
    out += " #";
    out += tag;
  }
  if (guess.priority == Priority::high)
    out += " \u203C\uFE0F";
  return out;
}

std::string ReplyFormatter::entry(std::string_view line, const std::vector<std::string>& details) {
  std::string out(line);
  if (details.empty())
    return out;
  out += '\n';
  out += detailIndent;
  for (std::size_t i = 0; i < details.size(); ++i) {
    if (i > 0)
      out += " \u00B7 ";
    out += details[i];
  }
  return out;
}

std::vector<std::string> ReplyFormatter::paginate(std::string_view text, std::size_t limit) {
  if (limit == 0)
    limit = 1;
  // Lines and their lengths in characters (grapheme clusters). A line feed
  // is a cluster of its own but after a carriage return, where the two are
  // one cluster and no line break; and a cluster never reaches across a
  // line feed, so each line's clusters are those of the whole text.
  struct PageLine {
    std::string_view text;
    std::size_t length;
  };
  std::vector<PageLine> lines;
  std::size_t total = 0;
  std::size_t lineStart = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && (text[i] != '\n' || (i > 0 && text[i - 1] == '\r')))
      continue;
    const std::string_view line = text.substr(lineStart, i - lineStart);
    lines.push_back({line, text::graphemeCount(line)});
    total += lines.back().length + (i < text.size() ? 1 : 0);
    lineStart = i + 1;
  }
  if (total <= limit)
    return {std::string(text)};

  std::vector<std::string> pages;
  std::string page;
  std::size_t pageLength = 0;  // in characters; 0 exactly when the page is empty
  auto closePage = [&] {
    if (pageLength > 0)
      pages.push_back(std::move(page));
    page.clear();
    pageLength = 0;
  };

  for (const PageLine& line : lines) {
    std::string rest;
    std::string_view lineText = line.text;
    std::size_t lineLength = line.length;
    // An over-long line: close the page, then cut off pages of exactly
    // `limit` characters; the rest goes on as an ordinary line.
    if (lineLength > limit) {
      const std::vector<std::string> clusters = text::graphemes(line.text);
      std::size_t from = 0;
      auto join = [&](std::size_t first, std::size_t last) {
        std::string out;
        for (std::size_t i = first; i < last; ++i)
          out += clusters[i];
        return out;
      };
      while (clusters.size() - from > limit) {
        closePage();
        pages.push_back(join(from, from + limit));
        from += limit;
      }
      rest = join(from, clusters.size());
      lineText = rest;
      lineLength = clusters.size() - from;
    }
    if (pageLength > 0) {
      if (pageLength + 1 + lineLength > limit) {
        closePage();
        page = std::string(lineText);
        pageLength = lineLength;
      } else {
        page += '\n';
        page += lineText;
        pageLength += 1 + lineLength;
      }
    } else {
      // An empty line that would begin a page is dropped.
      page = std::string(lineText);
      pageLength = lineLength;
    }
  }
  closePage();
  if (pages.empty())
    pages.emplace_back();
  return pages;
}

ReplyFormatter::PagedText ReplyFormatter::paged(std::string_view text) {
  std::vector<std::string> pages = paginate(text, pageLimit);
  if (pages.size() < 2)
    return {std::string(text), {}};
  PagedText out;
  out.now = std::move(pages.front());
  out.now += moreMarker;
  out.kept.assign(std::make_move_iterator(pages.begin() + 1), std::make_move_iterator(pages.end()));
  return out;
}

}  // namespace pavisk
