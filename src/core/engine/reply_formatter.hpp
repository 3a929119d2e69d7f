#pragma once

// The shape of the program's chat texts: clock times, day labels, the text of
// a resolved date, the one-line summary of a capture, an entry line with its
// indented detail line, and the split of a long text into pages.
//
// Clock and day texts use the fixed locale en_US (English names, "AM"/"PM"
// after one plain space) and the Gregorian calendar; they are written in the
// time zone of the calendar argument, which callers take from the user's
// calendar (the host's time zone). The same calendar does the day arithmetic
// (same day, next day, day difference, hour of day).
//
// Every length counts user-perceived characters (extended grapheme clusters):
// an emoji with its variation selector, a flag, a letter with combining marks
// and CR LF are one character each.
//
// Pure and thread-safe; nothing here fails.

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/capture/vocabulary.hpp"
#include "model/resolved_date.hpp"
#include "support/calendar.hpp"
#include "support/date.hpp"

namespace pavisk {

class ReplyFormatter {
 public:
  ReplyFormatter() = delete;

  // The page size every caller of paginate passes.
  static constexpr std::size_t pageLimit = 1500;
  // The start of an entry's detail line: EM SPACE, EM SPACE, EN SPACE.
  static constexpr std::string_view detailIndent = "\u2003\u2003\u2002";

  // "h:mm a": 9:05 AM, 12:30 PM.
  static std::string time(Date date, const Calendar& calendar);
  // "Today", "Tomorrow", the weekday ("Fri") up to six days ahead, otherwise
  // and for every past day "Fri, Mar 7". Never "Yesterday".
  static std::string dayLabel(Date date, Date now, const Calendar& calendar);
  // The day label, then for a timed date its time or time range
  // ("Today 3:00–4:30 PM", "Fri 11:00 AM–1:00 PM").
  static std::string when(const ResolvedDate& date, Date now, const Calendar& calendar);
  // "⏰ Reminder: Call the garage, Tomorrow 9:00 AM #car ‼️".
  static std::string describe(const ResolvedCapture& capture, Date now, const Calendar& calendar);
  // The line alone, or the line, a line feed, detailIndent and the details
  // joined with " · ".
  static std::string entry(std::string_view line, const std::vector<std::string>& details);
  // The text cut into pages of at most `limit` characters (a positive number;
  // 0 counts as 1), never empty: split at line feeds, lines packed greedily,
  // over-long lines cut into pieces of exactly `limit` characters. A text
  // within the limit is one page, unchanged.
  static std::vector<std::string> paginate(std::string_view text, std::size_t limit);

  // The pages of a text over the limit as paginate cuts them, one at a time:
  // only the lines of the pages taken so far are measured, so a long list
  // costs what its first pages cost until more of it is asked for.
  class PageCutter {
   public:
    // No pages.
    PageCutter() = default;
    // The pages of `text`, which must be over the limit (otherwise paginate
    // keeps it whole, and this would drop a leading empty line).
    PageCutter(std::string text, std::size_t limit);

    // The next page; absent when every page has been taken.
    std::optional<std::string> next();
    // Whether next() has a page to give.
    bool hasMore() const;

   private:
    // Packs the next line of the text; false when there was none.
    bool packLine();
    void closePage();

    std::string text_;
    std::size_t limit_ = 1;
    std::size_t lineStart_ = std::string::npos;  // npos once every line is packed
    std::deque<std::string> cut_;               // pages cut and not yet taken
    std::string page_;                          // the page being filled
    std::size_t pageLength_ = 0;  // in characters; 0 exactly when the page is empty
  };

  // What follows the first page of a paged reply.
  static constexpr std::string_view moreMarker = "\n(more)";

  // A reply cut for delivery: the text to send now and the pages to keep for
  // later (without the marker).
  struct PagedText {
    std::string now;
    std::vector<std::string> kept;
    bool operator==(const PagedText&) const = default;
  };
  // The text cut into pages of pageLimit: a text of one page is sent
  // unchanged and nothing is kept; otherwise the first page followed by
  // moreMarker is sent and the other pages are kept.
  static PagedText paged(std::string_view text);

  // paged, with the kept pages cut only as they are taken.
  struct CutText {
    std::string now;
    PageCutter kept;
  };
  static CutText cutForDelivery(std::string text);
};

}  // namespace pavisk
