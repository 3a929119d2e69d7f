#include "support/date_format.hpp"

#include <unicode/calendar.h>
#include <unicode/dtptngen.h>
#include <unicode/smpdtfmt.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>

#include "support/text.hpp"

namespace pavisk {

namespace {

// Formatters are costly to build and not safe to share between threads: keep
// one per pattern and locale per thread.
icu::SimpleDateFormat* formatter(std::string_view pattern, std::string_view locale) {
  thread_local std::map<std::string, std::unique_ptr<icu::SimpleDateFormat>> cache;
  std::string key(locale);
  key += '\x1f';
  key += pattern;
  auto it = cache.find(key);
  if (it != cache.end())
    return it->second.get();
  UErrorCode status = U_ZERO_ERROR;
  auto fmt = std::make_unique<icu::SimpleDateFormat>(
      text::toUnicode(pattern), icu::Locale(std::string(locale).c_str()), status);
  if (U_FAILURE(status))
    return nullptr;
  fmt->setLenient(false);
  std::unique_ptr<icu::Calendar> counting(fmt->getCalendar()->clone());
  useGregorianRulesThroughout(*counting);
  fmt->adoptCalendar(counting.release());
  return cache.emplace(std::move(key), std::move(fmt)).first->second.get();
}

// The fields of the wall time a pattern's text depends on, when it uses only
// these: the date (year, month, day, in any calendar system), the time of day
// (hours, minutes, AM/PM) and the weekday. Absent for any other field
// (seconds, zones, eras, weeks of the year, ...). Letters in quotes are text.
struct WallTimeFields {
  bool date = false;
  bool time = false;
  bool weekday = false;
};

std::optional<WallTimeFields> wallTimeFieldsOf(std::string_view pattern) {
  WallTimeFields fields;
  bool quoted = false;
  for (const char c : pattern) {
    if (c == '\'') {
      quoted = !quoted;
      continue;
    }
    if (quoted || !((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')))
      continue;
    switch (c) {
      case 'y':
      case 'M':
      case 'L':
      case 'd':
        fields.date = true;
        break;
      case 'h':
      case 'H':
      case 'k':
      case 'K':
      case 'm':
      case 'a':
        fields.time = true;
        break;
      case 'E':
      case 'e':
      case 'c':
        fields.weekday = true;
        break;
      default:
        return std::nullopt;
    }
  }
  return fields;
}

// The texts formatted lately, by pattern, locale and the wall-time fields the
// pattern reads: a list of dates repeats its days and clock times. Only for
// the years 1902 to 2198, where the calendar's fields are the plain
// Gregorian ones. Per thread, like the formatters.
constexpr std::size_t kFormattedTextsKept = 4096;

std::optional<std::string> formattedTextKey(Date date, std::string_view pattern,
                                            const Calendar& calendar, std::string_view locale) {
  const std::optional<WallTimeFields> fields = wallTimeFieldsOf(pattern);
  if (!fields)
    return std::nullopt;
  const DateComponents c = calendar.components(date);
  if (c.year < 1902 || c.year > 2198)
    return std::nullopt;
  std::string key;
  key.reserve(pattern.size() + locale.size() + 2 + 6 * sizeof(int));
  key += pattern;
  key += '\x1f';
  key += locale;
  key += '\x1f';
  const auto put = [&key](int value) {
    char bytes[sizeof value];
    std::memcpy(bytes, &value, sizeof value);
    key.append(bytes, sizeof bytes);
  };
  if (fields->date) {
    put(c.year);
    put(c.month);
    put(c.day);
  }
  if (fields->time) {
    put(c.hour);
    put(c.minute);
  }
  if (fields->weekday)
    put(c.weekday);
  return key;
}

}  // namespace

std::string formatDate(Date date, std::string_view pattern, const Calendar& calendar,
                       std::string_view locale) {
  // ICU would compute fields from a NaN time (undefined conversions).
  if (!std::isfinite(date.secondsSince1970()))
    return {};
  thread_local std::unordered_map<std::string, std::string> formatted;
  const std::optional<std::string> key = formattedTextKey(date, pattern, calendar, locale);
  if (key) {
    if (const auto found = formatted.find(*key); found != formatted.end())
      return found->second;
  }
  icu::SimpleDateFormat* fmt = formatter(pattern, locale);
  if (fmt == nullptr)
    return {};
  fmt->setTimeZone(calendar.icuTimeZone());
  icu::UnicodeString out;
  fmt->format(date.secondsSince1970() * 1000.0, out);
  std::string text = text::toUtf8(out);
  if (key) {
    if (formatted.size() >= kFormattedTextsKept)
      formatted.clear();
    formatted.emplace(*key, text);
  }
  return text;
}

std::string localPattern(std::string_view skeleton, std::string_view locale) {
  // The generator is costly to build: one per locale per thread, and the
  // patterns it gave kept by locale and skeleton.
  thread_local std::map<std::string, std::unique_ptr<icu::DateTimePatternGenerator>> generators;
  thread_local std::map<std::string, std::string> patterns;
  std::string key(locale);
  key += '\x1f';
  key += skeleton;
  if (const auto found = patterns.find(key); found != patterns.end())
    return found->second;
  const std::string localeId(locale);
  auto generator = generators.find(localeId);
  if (generator == generators.end()) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::DateTimePatternGenerator> made(
        icu::DateTimePatternGenerator::createInstance(icu::Locale(localeId.c_str()), status));
    if (U_FAILURE(status))
      made.reset();
    generator = generators.emplace(localeId, std::move(made)).first;
  }
  std::string pattern;
  if (generator->second) {
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString best = generator->second->getBestPattern(text::toUnicode(skeleton), status);
    if (U_SUCCESS(status)) {
      const icu::UnicodeString space(static_cast<UChar>(0x20));
      for (const UChar noBreak : {static_cast<UChar>(0x202F), static_cast<UChar>(0x00A0)})
        best.findAndReplace(icu::UnicodeString(noBreak), space);
      pattern = text::toUtf8(best);
    }
  }
  patterns.emplace(std::move(key), pattern);
  return pattern;
}

std::string formatLocal(Date date, std::string_view skeleton, const Calendar& calendar,
                        std::string_view locale) {
  const std::string pattern = localPattern(skeleton, locale);
  if (pattern.empty())
    return {};
  return formatDate(date, pattern, calendar, locale);
}

std::optional<Date> parseDate(std::string_view textValue, std::string_view pattern,
                              const Calendar& calendar, std::string_view locale) {
  icu::SimpleDateFormat* fmt = formatter(pattern, locale);
  if (fmt == nullptr)
    return std::nullopt;
  fmt->setTimeZone(calendar.icuTimeZone());
  const icu::UnicodeString input = text::toUnicode(textValue);
  icu::ParsePosition pos(0);
  const UDate ms = fmt->parse(input, pos);
  if (pos.getErrorIndex() >= 0 || pos.getIndex() != input.length())
    return std::nullopt;
  return Date::fromSecondsSince1970(ms / 1000.0);
}

std::string userLocale() {
  for (const char* name : {"LC_ALL", "LC_TIME", "LANG"}) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0')
      continue;
    std::string id(value);
    // "de_DE.UTF-8@euro" -> "de_DE"
    id = id.substr(0, id.find_first_of(".@"));
    if (id == "C" || id == "POSIX" || id.empty())
      return std::string(kLocaleEnUS);
    return id;
  }
  return std::string(kLocaleEnUS);
}

std::string clockTimePattern(std::string_view locale) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::DateTimePatternGenerator> generator(
      icu::DateTimePatternGenerator::createInstance(icu::Locale(std::string(locale).c_str()),
                                                    status));
  if (U_FAILURE(status) || !generator)
    return "HH:mm";
  const icu::UnicodeString best = generator->getBestPattern(icu::UnicodeString(u"jmm"), status);
  if (U_FAILURE(status) || best.isEmpty())
    return "HH:mm";
  icu::UnicodeString pattern = best;
  // CLDR puts a narrow or a no-break space before the day period; the
  // program's texts keep a plain one.
  pattern.findAndReplace(icu::UnicodeString(static_cast<UChar>(0x202F)), icu::UnicodeString(u" "));
  pattern.findAndReplace(icu::UnicodeString(static_cast<UChar>(0x00A0)), icu::UnicodeString(u" "));
  return text::toUtf8(pattern);
}

}  // namespace pavisk
