/*
 * Turns health data, from a JSON file or a chat message, into readings of one day each. refresh()
 * reads the file, and readingsOf() takes one reading from the top-level object and one from its
 * "yesterday" object, which go to the store one by one. parseMessage() sends the emoji form to
 * parseLabelled() and tries embedded JSON, then label patterns, on the other form. These paths
 * meet in makeReading(), which rounds the figures, converts kilojoules and refuses a reading
 * without figures. Nothing is kept between calls but compiled patterns and the list of files
 * already logged as unreadable.
 */
#include "core/health/health_import.hpp"

#include <sys/stat.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <map>
#include <mutex>
#include <sstream>
#include <utility>

#include "core/store/app_store.hpp"
#include "support/cloexec_files.hpp"
#include "support/core_log.hpp"
#include "support/date_format.hpp"
#include "support/paths.hpp"
#include "support/regex.hpp"
#include "support/text.hpp"

namespace pavisk::HealthImport {

namespace {

constexpr std::string_view kRunner = "\xF0\x9F\x8F\x83";  // U+1F3C3 PERSON RUNNING
constexpr double kJoulesPerCalorie = 4.184;

struct Number {
  double value = 0;
  bool kilojoules = false;
};

// A decimal number written with ASCII digits; absent for anything else. A
// number too large for a double reads as infinity (and is dropped later).
std::optional<double> readDecimal(std::string_view digits) {
  double value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error == std::errc::result_out_of_range)
    return HUGE_VAL;
  // from_chars stops at the first character it cannot use, so the end must be checked: "12a" would
  // otherwise read as 12.
  if (error != std::errc() || end != digits.data() + digits.size())
    return std::nullopt;
  return value;
}

// Halves away from zero; absent when the value is not finite or its nearest
// integer does not fit a signed 64-bit count.
std::optional<int64_t> nearestInteger(double value) {
  if (!std::isfinite(value))
    return std::nullopt;
  const double rounded = std::round(value);
  // The bound is 2^63, the first double too large: the largest int64_t, 2^63 - 1, has no exact
  // double, and casting a value out of range is undefined. -2^63 itself fits. For example, 2.5
  // gives 3 and -2.5 gives -3.
  if (rounded >= 9223372036854775808.0 || rounded < -9223372036854775808.0)
    return std::nullopt;
  return static_cast<int64_t>(rounded);
}

// Deletes the pieces one after another. The search goes on at the place just erased, so
// neighbouring ones go too: "1,,200" becomes "1200". A piece must not be empty, or the inner loop
// would never end.
std::string removing(std::string_view text, std::initializer_list<std::string_view> pieces) {
  std::string result(text);
  for (std::string_view piece : pieces) {
    for (std::size_t at = result.find(piece); at != std::string::npos; at = result.find(piece, at))
      result.erase(at, piece.size());
  }
  return result;
}

bool startsWithRunner(std::string_view trimmed) {
  return trimmed.starts_with(kRunner);
}

// Reads a figure from a JSON value; true counts as 1 and false as 0. In a string, the first number
// of each line is taken and these are added up, so the lines "1,200" and "300" give 1500. Commas
// and the two no-break spaces go first, as they would split a grouped number. One "kj" anywhere
// marks the whole sum as kilojoules.
std::optional<Number> number(const Json* value) {
  if (value == nullptr)
    return std::nullopt;
  if (value->is_boolean())
    return Number{value->get<bool>() ? 1.0 : 0.0, false};
  if (value->is_number())
    return Number{value->get<double>(), false};
  if (!value->is_string())
    return std::nullopt;
  static const Regex decimal("\\d+(?:\\.\\d+)?");
  static const Regex lineBreaks("\\r\\n|[\\n\\r\\x{0B}\\x{0C}\\x{85}\\x{2028}\\x{2029}]");
  const std::string cleaned =
      removing(value->get<std::string>(), {",", "\xE2\x80\xAF", "\xC2\xA0"});  // U+202F, U+00A0
  const std::string lines = lineBreaks.replaceAll(cleaned, "\n");
  bool found = false;
  double sum = 0;
  std::istringstream stream(lines);
  for (std::string line; std::getline(stream, line);) {
    if (line.empty())
      continue;
    const auto match = decimal.firstMatch(line);
    if (!match)
      continue;
    if (const auto parsed = readDecimal(match->group())) {
      sum += *parsed;
      found = true;
    }
  }
  if (!found)
    return std::nullopt;
  return Number{sum, text::lowercased(cleaned).find("kj") != std::string::npos};
}

// Lower-cases the key and keeps its letters alone, so spellings that differ in case, spaces,
// digits or punctuation meet: "Step Count" becomes "stepcount" and "SpO2" becomes "spo", which is
// why parse() looks for "spo".
std::string normalizedKey(std::string_view key) {
  std::string result;
  for (UChar32 c : text::codePoints(text::lowercased(key))) {
    if (text::isLetter(c))
      result += text::fromCodePoint(c);
  }
  return result;
}

// The object's values under their normalised keys; the first key met wins.
std::map<std::string, const Json*> normalized(const Json& object) {
  // The pointers lead into `object`, which must outlive the map.
  std::map<std::string, const Json*> result;
  for (auto it = object.begin(); it != object.end(); ++it)
    result.try_emplace(normalizedKey(it.key()), &it.value());
  return result;
}

// The order of `names` is their priority, and the first name present decides, even if number()
// then finds no figure in its value.
const Json* firstPresent(const std::map<std::string, const Json*>& keys,
                         std::initializer_list<std::string_view> names) {
  for (std::string_view name : names) {
    if (const auto found = keys.find(std::string(name)); found != keys.end())
      return found->second;
  }
  return nullptr;
}

// An ISO 8601 internet date-time: date, "T", time with seconds, and "Z" or
// an offset.
std::optional<Date> internetDateTime(std::string_view textValue) {
  static const Regex pattern(
      "^([0-9]{4})-([0-9]{2})-([0-9]{2})T([0-9]{2}):([0-9]{2}):([0-9]{2})"
      "(Z|([+-])([0-9]{2}):?([0-9]{2}))$");
  const auto match = pattern.firstMatch(textValue);
  if (!match)
    return std::nullopt;
  const auto field = [&](int group) { return std::stoi(match->group(group)); };
  const int month = field(2), day = field(3), hour = field(4), minute = field(5), second = field(6);
  if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60)
    return std::nullopt;
  const auto local = Calendar::utc().date(field(1), month, day, hour, minute, second);
  if (!local)
    return std::nullopt;
  double offset = 0;
  if (match->group(7) != "Z") {
    offset = (field(9) * 3600.0 + field(10) * 60.0) * (match->group(8) == "-" ? -1 : 1);
  }
  // The fields were read as UTC, so the offset is taken away again: 10:00:00+02:00 has an offset
  // of 7200 seconds and gives 08:00 UTC.
  return local->adding(-offset);
}

std::optional<Json> topLevelObject(std::string_view bytes) {
  try {
    Json value = parseJson(bytes);
    if (value.is_object())
      return value;
  } catch (const std::exception&) {
  }
  return std::nullopt;
}

std::vector<Reading> readingsOf(const Json& top, Date modified, const Calendar& calendar) {
  std::vector<Reading> result;
  if (auto today = parse(top, modified, calendar))
    result.push_back(std::move(*today));
  for (auto it = top.begin(); it != top.end(); ++it) {
    if (text::lowercased(it.key()) != "yesterday")
      continue;
    if (it.value().is_object()) {
      // Yesterday is counted from the day the top object states, else from the file's time: with
      // "date" 2024-03-05 the inner reading gets 2024-03-04.
      const Date base = statedDay(top, calendar).value_or(modified);
      if (const auto dayBefore = calendar.addingDays(base, -1)) {
        // A copy without its own date, so that the day worked out here is the one parse() finds.
        // dayText() and statedDay() share one pattern, which this round trip depends on.
        Json object;
        for (auto field = it.value().begin(); field != it.value().end(); ++field) {
          if (normalizedKey(field.key()) != "date")
            object[field.key()] = field.value();
        }
        object["date"] = dayText(*dayBefore, calendar);
        if (auto yesterday = parse(object, modified, calendar))
          result.push_back(std::move(*yesterday));
      }
    }
    break;
  }
  return result;
}

// Rounds each figure by itself, so one that is too large drops out without losing the others; a
// reading left with none is refused. 418.4 kilojoules are divided by 4.184 and stored as 100
// kilocalories. `day` becomes the day text while `at` goes in unchanged, so the two may differ, as
// they do for yesterday.
std::optional<Reading> makeReading(std::optional<double> steps, std::optional<double> energy,
                                   bool kilojoules, std::optional<double> spo2, Date day, Date at,
                                   const Calendar& calendar) {
  Reading reading;
  if (steps)
    reading.steps = nearestInteger(*steps);
  if (energy)
    reading.activeKcal = nearestInteger(kilojoules ? *energy / kJoulesPerCalorie : *energy);
  reading.spo2 = spo2;
  if (!reading.steps && !reading.activeKcal && !reading.spo2)
    return std::nullopt;
  reading.day = dayText(day, calendar);
  reading.at = at;
  return reading;
}

std::optional<Date> modificationTime(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0)
    return std::nullopt;
  return Date::fromSecondsSince1970(static_cast<double>(info.st_mtim.tv_sec) +
                                    static_cast<double>(info.st_mtim.tv_nsec) / 1e9);
}

// Logs a health file that is not a JSON object once per file and
// modification time, not at every import.
void logUnreadable(const std::filesystem::path& path, Date modified) {
  static std::mutex mutex;
  static std::map<std::string, Date> logged;
  {
    std::lock_guard lock(mutex);
    const auto [it, inserted] = logged.try_emplace(path.string(), modified);
    if (!inserted && it->second == modified)
      return;
    it->second = modified;
  }
  CoreLog::record("read health file", CoreLog::pipeline(),
                  path.string() + " does not hold a JSON object");
}

}  // namespace

std::filesystem::path defaultPath() {
  return paths::dataDirectory() / "quenbo-health.json";
}

std::filesystem::path configuredPath(AppStore& store) {
  std::optional<std::string> named;
  try {
    named = store.setting(std::string(kFileSetting));
  } catch (const std::exception& error) {
    CoreLog::record("read health file setting", CoreLog::pipeline(), error);
  }
  const std::string path = text::trimWhitespaceAndNewlines(named.value_or(""));
  if (path.empty())
    return defaultPath();
  if (path.starts_with("~/")) {
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0')
      return std::filesystem::path(home) / path.substr(2);
  }
  return path;
}

std::string dayText(Date date, const Calendar& calendar) {
  return formatDate(date, "yyyy-MM-dd", calendar, kLocaleEnUSPosix);
}

// Each value up to 1 is taken as a fraction before the mean is formed: 0.95 and 97 become 95 and
// 97, whose mean is 96. The tests are written in the negative so that NaN, which fails the inner
// comparison, is turned away too.
std::optional<double> percent(const std::vector<double>& values) {
  double sum = 0;
  int count = 0;
  for (double value : values) {
    if (!(value > 0))
      continue;
    sum += value <= 1 ? value * 100 : value;
    ++count;
  }
  if (count == 0)
    return std::nullopt;
  const double mean = sum / count;
  if (!(mean >= 50 && mean <= 100))
    return std::nullopt;
  return std::round(mean * 10) / 10;
}

// Reads the first ten characters as a day, so a time after them does not matter:
// "2024-03-05T23:30:00Z" gives the start of 5 March in the calendar's time zone. A "date" that is
// present but not a string gives absent without trying "day".
std::optional<Date> statedDay(const Json& object, const Calendar& calendar) {
  const auto keys = normalized(object);
  const Json* value = firstPresent(keys, {"date"});
  if (value == nullptr)
    value = firstPresent(keys, {"day"});
  if (value == nullptr || !value->is_string())
    return std::nullopt;
  const std::string textValue = value->get<std::string>();
  if (const auto day =
          parseDate(text::graphemePrefix(textValue, 10), "yyyy-MM-dd", calendar, kLocaleEnUSPosix))
    return calendar.startOfDay(*day);
  return internetDateTime(textValue);
}

// Oxygen goes through percent(), so 0.97 and 97 both give 97, and a value outside its range counts
// as absent. The reading's time is `modified` even when the object states another day.
std::optional<Reading> parse(const Json& object, Date modified, const Calendar& calendar) {
  if (!object.is_object())
    return std::nullopt;
  const auto keys = normalized(object);
  const auto steps = number(firstPresent(keys, {"steps", "stepcount"}));
  const auto energy =
      number(firstPresent(keys, {"activeenergy", "activekcal", "active", "kcal", "calories"}));
  const auto oxygen =
      number(firstPresent(keys, {"spo", "oxygensaturation", "bloodoxygen", "oxygen"}));
  const auto spo2 = oxygen ? percent({oxygen->value}) : std::nullopt;
  if (!steps && !energy && !spo2)
    return std::nullopt;
  return makeReading(steps ? std::optional(steps->value) : std::nullopt,
                     energy ? std::optional(energy->value) : std::nullopt,
                     energy && energy->kilojoules, spo2,
                     statedDay(object, calendar).value_or(modified), modified, calendar);
}

std::vector<Reading> readings(std::string_view bytes, Date modified, const Calendar& calendar) {
  const auto top = topLevelObject(bytes);
  if (!top)
    return {};
  return readingsOf(*top, modified, calendar);
}

std::optional<Date> refresh(AppStore& store, const std::filesystem::path& path,
                            const Calendar& calendar) {
  InputFile file(path);
  if (!file)
    return std::nullopt;
  std::ostringstream contents;
  contents << file.rdbuf();
  if (file.bad())
    return std::nullopt;
  const auto modified = modificationTime(path);
  if (!modified)
    return std::nullopt;
  const std::string bytes = contents.str();
  // Parsed here and not through readings(), whose empty result cannot tell a file that is no JSON
  // object from one without figures; only the first is logged.
  const auto top = topLevelObject(bytes);
  if (!top) {
    logUnreadable(path, *modified);
    return modified;
  }
  for (const Reading& reading : readingsOf(*top, *modified, calendar)) {
    try {
      store.recordHealth(reading);
    } catch (const std::exception& error) {
      CoreLog::record("save health reading", CoreLog::pipeline(), error);
    }
  }
  return modified;
}

bool isHealthMessage(std::string_view textValue) {
  const std::string trimmed = text::trimWhitespaceAndNewlines(textValue);
  const std::string lower = text::lowercased(trimmed);
  if (lower.starts_with("quenbo health"))
    return true;
  if (!startsWithRunner(trimmed))
    return false;
  for (std::string_view word : {"steps", "kcal", "kj", "spo2"}) {
    if (lower.find(word) != std::string::npos)
      return true;
  }
  return false;
}

std::optional<Reading> parseMessage(std::string_view textValue, Date at, const Calendar& calendar) {
  const std::string trimmed = text::trimWhitespaceAndNewlines(textValue);
  if (startsWithRunner(trimmed))
    return parseLabelled(trimmed, at, calendar);
  if (!text::lowercased(trimmed).starts_with("quenbo health"))
    return std::nullopt;
  const std::string rest = text::graphemeDropPrefix(trimmed, 13);

  // From the first "{" to the last "}", so nested objects stay whole and text around the JSON does
  // not matter. JSON that is broken or has no figures falls through to the label patterns.
  const auto open = rest.find('{');
  const auto close = rest.rfind('}');
  if (open != std::string::npos && close != std::string::npos && close > open) {
    try {
      const Json object = parseJson(std::string_view(rest).substr(open, close - open + 1));
      if (object.is_object()) {
        if (auto reading = parse(object, at, calendar))
          return reading;
      }
    } catch (const std::exception&) {
    }
  }

  const std::string prepared = text::lowercased(removing(rest, {","}));
  const auto after = [&](const Regex& pattern) -> std::optional<double> {
    const auto match = pattern.firstMatch(prepared);
    if (!match)
      return std::nullopt;
    return readDecimal(match->group(1));
  };
  // Here the label comes before its number: "Steps: 8,432 Energy: 350" gives 8432 steps and 350
  // kilocalories.
  static const Regex stepsPattern("steps\\W*(\\d+(?:\\.\\d+)?)");
  static const Regex energyPattern("(?:energy|kcal|calories)\\W*(\\d+(?:\\.\\d+)?)");
  const auto steps = after(stepsPattern);
  const auto energy = after(energyPattern);
  if (!steps && !energy)
    return std::nullopt;
  // Passed on as JSON numbers, so that parse() applies its usual rules; with no unit text the
  // energy counts as kilocalories, and with no date the day is that of `at`.
  Json object = Json::object();
  if (steps)
    object["steps"] = *steps;
  if (energy)
    object["activeEnergy"] = *energy;
  return parse(object, at, calendar);
}

// Collects numbers in `pending` until a known label takes them and empties it. "8,432 steps 350
// active kcal 97%" gives 8432 steps, 350 kilocalories and 97 percent; "active" is not a label, so
// 350 waits for "kcal". Several numbers before one label are added up, or averaged for oxygen, and
// a repeated steps or energy label replaces the earlier figure.
std::optional<Reading> parseLabelled(std::string_view textValue, Date at,
                                     const Calendar& calendar) {
  const std::string prepared = removing(text::lowercased(textValue), {","});
  static const Regex tokenPattern("\\d+(?:\\.\\d+)?|[a-z][a-z0-9]*|%");

  std::vector<double> pending;
  std::optional<double> steps, energy, oxygen;
  bool kilojoules = false;
  bool yesterday = false;
  const auto total = [&] {
    double sum = 0;
    for (double value : pending)
      sum += value;
    return sum;
  };

  for (const RegexMatch& match : tokenPattern.allMatches(prepared)) {
    const std::string token = match.group();
    const UChar32 first = text::codePoints(token).front();
    if (first != '%' && !(first >= 'a' && first <= 'z')) {
      if (const auto value = readDecimal(token))
        pending.push_back(*value);
      continue;
    }
    // Checked before the test for pending numbers, as the word counts wherever it stands.
    if (token == "yesterday")
      yesterday = true;
    if (pending.empty())
      continue;
    if (token == "steps" || token == "step") {
      steps = total();
    } else if (token == "kcal" || token == "cal" || token == "calories") {
      energy = total();
    } else if (token == "kj") {
      energy = total();
      kilojoules = true;
    } else if (token == "%" || token == "spo2" || token == "oxygen" || token == "o2") {
      if (const auto value = percent(pending))
        oxygen = value;
    } else {
      continue;  // the numbers wait for the next label
    }
    pending.clear();
  }
  // Catches oxygen written before its number: in "8432 steps spo2 97" the label finds nothing
  // pending, and 97 is left at the end.
  if (!pending.empty() && !oxygen &&
      (prepared.find("spo2") != std::string::npos || prepared.find("oxygen") != std::string::npos))
    oxygen = percent(pending);
  if (!steps && !energy && !oxygen)
    return std::nullopt;
  const auto day = yesterday ? calendar.addingDays(at, -1) : std::optional(at);
  if (!day)
    return std::nullopt;
  return makeReading(steps, energy, kilojoules, oxygen, *day, at, calendar);
}

}  // namespace pavisk::HealthImport
