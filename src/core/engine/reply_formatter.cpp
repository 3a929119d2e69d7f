#include "core/engine/reply_formatter.hpp"

#include <iterator>
#include <optional>
#include <utility>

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
  // daysBetween gives 0 when it cannot count, which takes the weekday form.
  const int64_t days = calendar.daysBetween(now, date);
  // Tomorrow by calendar arithmetic: a day of 23 or 25 hours still counts.
  // A day later lands on the next day, or on the one after where the next
  // day skips that wall time, never further: other dates need no addition.
  if (days == 1 || days == 2) {
    if (const auto tomorrow = calendar.addingDays(now, 1);
        tomorrow && calendar.isSameDay(date, *tomorrow)) {
      return "Tomorrow";
    }
  }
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

namespace {

// Whether the text is at most `limit` characters long, measured line by line
// and no further than the limit. A line feed is a character of its own but
// after a carriage return, where the two are one character and no line
// break; and a character never reaches across a line feed, so the lines'
// characters are those of the whole text.
bool fitsOnePage(std::string_view text, std::size_t limit) {
  std::size_t total = 0;
  std::size_t lineStart = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && (text[i] != '\n' || (i > 0 && text[i - 1] == '\r')))
      continue;
    total += text::graphemeCount(text.substr(lineStart, i - lineStart)) + (i < text.size() ? 1 : 0);
    if (total > limit)
      return false;
    lineStart = i + 1;
  }
  return true;
}

}  // namespace

std::vector<std::string> ReplyFormatter::paginate(std::string_view text, std::size_t limit) {
  if (limit == 0)
    limit = 1;
  if (fitsOnePage(text, limit))
    return {std::string(text)};
  PageCutter cutter{std::string(text), limit};
  std::vector<std::string> pages;
  while (auto page = cutter.next())
    pages.push_back(std::move(*page));
  if (pages.empty())
    pages.emplace_back();
  return pages;
}

ReplyFormatter::PageCutter::PageCutter(std::string text, std::size_t limit)
    : text_(std::move(text)), limit_(limit == 0 ? 1 : limit), lineStart_(0) {}

std::optional<std::string> ReplyFormatter::PageCutter::next() {
  while (cut_.empty() && packLine()) {
  }
  if (cut_.empty())
    closePage();
  if (cut_.empty())
    return std::nullopt;
  std::string page = std::move(cut_.front());
  cut_.pop_front();
  return page;
}

bool ReplyFormatter::PageCutter::hasMore() const {
  if (!cut_.empty() || pageLength_ > 0)
    return true;
  // Every line that is not empty ends up on a page; empty ones may not.
  return lineStart_ != std::string::npos &&
         text_.find_first_not_of('\n', lineStart_) != std::string::npos;
}

void ReplyFormatter::PageCutter::closePage() {
  if (pageLength_ > 0)
    cut_.push_back(std::move(page_));
  page_.clear();
  pageLength_ = 0;
}

bool ReplyFormatter::PageCutter::packLine() {
  if (lineStart_ == std::string::npos)
    return false;
  // The line runs to the next line feed that does not follow a carriage
  // return (CR LF is one character), or to the end.
  std::size_t end = lineStart_;
  while (end < text_.size() && (text_[end] != '\n' || (end > 0 && text_[end - 1] == '\r')))
    ++end;
  const std::string_view line = std::string_view(text_).substr(lineStart_, end - lineStart_);
  lineStart_ = end < text_.size() ? end + 1 : std::string::npos;

  std::string rest;
  std::string_view lineText = line;
  std::size_t lineLength = text::graphemeCount(line);
  // An over-long line: close the page, then cut off pages of exactly
  // `limit` characters; the rest goes on as an ordinary line.
  if (lineLength > limit_) {
    const std::vector<std::string> clusters = text::graphemes(line);
    std::size_t from = 0;
    auto join = [&](std::size_t first, std::size_t last) {
      std::string out;
      for (std::size_t i = first; i < last; ++i)
        out += clusters[i];
      return out;
    };
    while (clusters.size() - from > limit_) {
      closePage();
      cut_.push_back(join(from, from + limit_));
      from += limit_;
    }
    rest = join(from, clusters.size());
    lineText = rest;
    lineLength = clusters.size() - from;
  }
  if (pageLength_ > 0) {
    if (pageLength_ + 1 + lineLength > limit_) {
      closePage();
      page_ = std::string(lineText);
      pageLength_ = lineLength;
    } else {
      page_ += '\n';
      page_ += lineText;
      pageLength_ += 1 + lineLength;
    }
  } else {
    // An empty line that would begin a page is dropped.
    page_ = std::string(lineText);
    pageLength_ = lineLength;
  }
  return true;
}

ReplyFormatter::PagedText ReplyFormatter::paged(std::string_view text) {
  CutText cut = cutForDelivery(std::string(text));
  PagedText out{std::move(cut.now), {}};
  while (auto page = cut.kept.next())
    out.kept.push_back(std::move(*page));
  return out;
}

ReplyFormatter::CutText ReplyFormatter::cutForDelivery(std::string text) {
  if (fitsOnePage(text, pageLimit))
    return {std::move(text), {}};
  PageCutter cutter{text, pageLimit};
  std::optional<std::string> first = cutter.next();
  // Cut into one page or none (only empty lines around one page): sent as it is.
  if (!first || !cutter.hasMore())
    return {std::move(text), {}};
  std::string now = std::move(*first);
  now += moreMarker;
  return {std::move(now), std::move(cutter)};
}

}  // namespace pavisk
