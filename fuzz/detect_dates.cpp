// Date detection, resolving and the shorthand expansions on any bytes, at
// moments from 1890 to 2210 in zones with unusual rules.
//
// Invariants: a detected range lies inside the text and splits no
// character, a range's length is above zero; a resolved phrase is a piece of
// the text, and a resolved range ends after it starts; the expansion map has
// one entry per unit of the expanded text, each inside the input.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "core/capture/date_resolver.hpp"
#include "core/detect/date_detector.hpp"
#include "support/text.hpp"
#include "detect_fuzz_checks.hpp"

using namespace pavisk;
using pavisk::fuzz::require;

namespace {

const std::vector<Calendar>& calendars() {
  static const std::vector<Calendar> all = [] {
    std::vector<Calendar> out;
    for (const char* id : {"America/New_York", "Asia/Kathmandu", "Pacific/Apia",
                           "Australia/Lord_Howe", "UTC", "America/Sao_Paulo"}) {
      out.push_back(*Calendar::inZone(id));
    }
    return out;
  }();
  return all;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3)
    return 0;
  const Calendar& calendar = calendars()[data[0] % calendars().size()];
  // Mostly near today, sometimes anywhere from 1890 to 2210.
  const unsigned spread = data[1] * 256u + data[2];
  const double seconds =
      (data[0] & 0x80) != 0 ? -2.5e9 + spread * 152'000.0 : 1.74e9 + spread * 3'607.0;
  const Date now = Date::fromSecondsSince1970(seconds);
  const std::string_view input(reinterpret_cast<const char*>(data) + 3, size - 3);
  const icu::UnicodeString text = text::toUnicode(input);

  if (const auto d = detectFirstDate(input, now, calendar)) {
    fuzz::requireRangeIn(text, d->range, "detected range");
    require(d->date.has_value(), "detected date");
    require(!d->duration || *d->duration > 0, "detected duration");
  }

  const auto expansion = DateResolver::expandWithMap(text);
  require(expansion.map.size() == static_cast<std::size_t>(expansion.text.length()),
          "one map entry per unit");
  for (const Utf16Range& r : expansion.map) {
    require(r.location >= 0 && r.length >= 0 && r.end() <= text.length(), "map entry");
  }

  for (const auto& resolved :
       {DateResolver::resolve(input, now, calendar), DateResolver::find(input, now, calendar)}) {
    if (!resolved)
      continue;
    require(!resolved->matchedText.empty(), "phrase not empty");
    require(text.indexOf(text::toUnicode(resolved->matchedText)) >= 0, "phrase from the text");
    require(!resolved->end || *resolved->end > resolved->start, "range ends after it starts");
  }
  return 0;
}
