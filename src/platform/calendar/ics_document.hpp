#pragma once

// A faithful tree of an iCalendar file's content lines. Every component and
// property is kept as it was read (unknown components, X- properties, their
// parameters), so an edit touches only the properties it changes. Values are
// kept in their escaped form; helpers decode and encode TEXT values.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pavisk::ics {

struct Parameter {
  std::string name;      // upper case
  std::string rawValue;  // as written, quotes included
  // The value without surrounding quotes.
  std::string value() const;
  bool operator==(const Parameter&) const = default;
};

struct Property {
  std::string name;  // upper case
  std::vector<Parameter> parameters;
  std::string value;  // raw, escaped

  std::optional<std::string> parameter(std::string_view name) const;
  void setParameter(std::string_view name, std::string_view value);
  void removeParameter(std::string_view name);
  bool operator==(const Property&) const = default;
};

struct Component {
  std::string name;  // upper case
  std::vector<Property> properties;
  std::vector<Component> children;

  const Property* find(std::string_view name) const;
  Property* find(std::string_view name);
  std::vector<const Property*> findAll(std::string_view name) const;
  // Removes every property of that name.
  void remove(std::string_view name);
  // Sets the first property of that name to `value` (escaped form) and removes
  // the others; appends one when there is none. Keeps the existing parameters
  // unless `parameters` is given.
  Property& set(std::string_view name, std::string value);
  Property& add(std::string_view name, std::string value);
  bool operator==(const Component&) const = default;
};

// How deep components may nest (VCALENDAR counts as one). Real files nest
// three levels (VCALENDAR, VEVENT, VALARM); a deeper file is refused like any
// malformed one, so that nothing that walks the tree (copies, comparisons,
// the destructor) goes deeper than this.
inline constexpr size_t kMaxNesting = 8;

// Control characters other than tab (U+0000 to U+001F, U+007F) are dropped
// from every content line read, as serialize() drops them from every line
// written: a document never holds one.
//
// Parses a whole file. Absent, with `error` set, when the text is not a
// well-formed iCalendar stream with exactly one VCALENDAR, or nests deeper
// than kMaxNesting.
std::optional<Component> parse(std::string_view text, std::string* error = nullptr);

// Parses what can be read of a file, as tolerant readers do: a malformed
// line, a stray continuation line or a component nested too deeply is left
// out; an END that names no open component closes the innermost one (a
// misspelt END:VTOOD); components still open at the end are closed; the
// components of further VCALENDAR blocks join the first; a file without its
// VCALENDAR lines gets one (a component of another name around the whole
// file is read as the calendar). `skipped` counts what was left out or repaired,
// and `firstProblem` describes the first of them. Absent only when nothing
// of a calendar is there. A file read with repairs must not be written back:
// what was left out would be lost.
struct TolerantParse {
  std::optional<Component> calendar;
  size_t skipped = 0;
  std::string firstProblem;
};
// `knownZone`, when given, names the zone ids whose VTIMEZONE definitions the
// reader never needs (it knows them itself): their STANDARD and DAYLIGHT
// parts, most of a typical file, are passed over unread.
TolerantParse parseTolerant(std::string_view text,
                            const std::function<bool(std::string_view)>& knownZone = {});
// Writes CRLF lines folded at 75 octets (never inside a UTF-8 sequence).
// Control characters other than tab are dropped from every line, whatever
// property or parameter holds them: they have no place in a calendar file.
std::string serialize(const Component& component);

// TEXT values: "\\", "\;", "\," and "\n" escapes; a line break (LF, CR or
// CRLF) becomes "\n", tab stays, and every other control character is
// dropped, as serialize() drops it.
std::string escapeText(std::string_view text);
std::string unescapeText(std::string_view text);

// ASCII upper case: names, parameters and enumerated values of iCalendar
// compare without case.
std::string upperAscii(std::string_view text);

}  // namespace pavisk::ics
