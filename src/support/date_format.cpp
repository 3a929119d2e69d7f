#include "support/date_format.hpp"

#include <unicode/calendar.h>
#include <unicode/smpdtfmt.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>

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
  return cache.emplace(std::move(key), std::move(fmt)).first->second.get();
}

}  // namespace

std::string formatDate(Date date, std::string_view pattern, const Calendar& calendar,
                       std::string_view locale) {
  // ICU would compute fields from a NaN time (undefined conversions).
  if (!std::isfinite(date.secondsSince1970()))
    return {};
  icu::SimpleDateFormat* fmt = formatter(pattern, locale);
  if (fmt == nullptr)
    return {};
  fmt->setTimeZone(calendar.icuTimeZone());
  icu::UnicodeString out;
  fmt->format(date.secondsSince1970() * 1000.0, out);
  return text::toUtf8(out);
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

}  // namespace pavisk
