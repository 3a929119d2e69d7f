/*
 * Turns iCalendar text into a tree of components and back, and escapes and unescapes TEXT values.
 * Reading goes in three steps: unfold() joins folded lines, parseLine() cuts a line into name,
 * parameters and value, and TreeBuilder nests the results on a stack of open components. Strict
 * and tolerant reading share that builder and differ mainly in what problem() answers: stop, or
 * count and go on. Writing walks the tree and folds the lines as it emits them. The tree owns its
 * strings, so the text may go once a parse returns.
 */
#include "platform/calendar/ics_document.hpp"

#include <algorithm>
#include <cctype>
#include <deque>

namespace pavisk::ics {
namespace {

// ASCII only, whatever the locale: names and enumerated values are ASCII.
char upperAsciiChar(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// The sizes are compared first because std::equal is given no end for b: a shorter b would be read
// past its end.
bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return upperAsciiChar(x) == upperAsciiChar(y);
         });
}

bool startsWithNoCase(std::string_view line, std::string_view prefix) {
  return line.size() >= prefix.size() && iequals(line.substr(0, prefix.size()), prefix);
}

bool isNameChar(char c) {
  // The cast matters: std::isalnum is undefined for a negative value, which a byte from 0x80 up
  // gives where char is signed.
  return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-';
}

// Control characters other than tab (U+0000 to U+001F, U+007F) have no place
// in a content line: they are dropped from every line read and written, so
// that a document never holds one and reads back as it was written (line
// breaks inside TEXT values are the "\n" escape).
bool isControl(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return (byte < 0x20 && c != '\t') || byte == 0x7F;
}

// One unfolded content line: name *(";" param) ":" value.
std::optional<Property> parseLine(std::string_view line) {
  // DTSTART;TZID="A:B":20240101 gives the name DTSTART, one parameter TZID and the value 20240101,
  // since the colon inside the quotes does not end the parameter. The result is absent when the
  // name is missing, a parameter has no "=", a quote stays open or no ":" follows. An empty value
  // is accepted.
  size_t i = 0;
  while (i < line.size() && isNameChar(line[i])) {
    ++i;
  }
  if (i == 0) {
    return std::nullopt;
  }
  Property p;
  p.name = upperAscii(line.substr(0, i));
  while (i < line.size() && line[i] == ';') {
    ++i;
    size_t start = i;
    while (i < line.size() && isNameChar(line[i])) {
      ++i;
    }
    if (i == start || i >= line.size() || line[i] != '=') {
      return std::nullopt;
    }
    Parameter param;
    param.name = upperAscii(line.substr(start, i - start));
    ++i;
    size_t valueStart = i;
    // param-value *("," param-value); quoted values may hold ":" ";" ",".
    while (i < line.size()) {
      if (line[i] == '"') {
        size_t close = line.find('"', i + 1);
        if (close == std::string_view::npos) {
          return std::nullopt;
        }
        i = close + 1;
      } else if (line[i] == ';' || line[i] == ':') {
        break;
      } else {
        ++i;
      }
    }
    // Quotes and commas stay in the raw value, so that appendProperty() can write the parameter
    // back as it was read; value() strips the outer quotes on demand.
    param.rawValue = std::string(line.substr(valueStart, i - valueStart));
    p.parameters.push_back(std::move(param));
  }
  if (i >= line.size() || line[i] != ':') {
    return std::nullopt;
  }
  p.value = std::string(line.substr(i + 1));
  return p;
}

void appendFolded(std::string& out, const std::string& line) {
  // The limit counts octets without the CRLF. A line of 200 ASCII characters is cut into 75, 74
  // and 51; one of exactly 75 is not folded.
  size_t pos = 0;
  size_t limit = 75;
  while (line.size() - pos > limit) {
    size_t cut = pos + limit;
    // Never split a UTF-8 sequence: back up over continuation bytes.
    while (cut > pos + 1 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) {
      --cut;
    }
    out.append(line, pos, cut - pos);
    out += "\r\n ";
    pos = cut;
    limit = 74;  // the leading space counts
  }
  out.append(line, pos, std::string::npos);
  out += "\r\n";
}

void appendProperty(std::string& out, const Property& p) {
  std::string line = p.name;
  for (const Parameter& param : p.parameters) {
    line += ';';
    line += param.name;
    line += '=';
    line += param.rawValue;
  }
  line += ':';
  line += p.value;
  // Done on the assembled line, before folding: the CRLF pairs that folding adds are control
  // characters too and must survive. A raw line break in a value therefore cannot start a content
  // line of its own.
  std::erase_if(line, isControl);
  appendFolded(out, line);
}

}  // namespace

std::string Parameter::value() const {
  // The size test keeps a lone quote character from counting as both the opening and the closing
  // one.
  if (rawValue.size() >= 2 && rawValue.front() == '"' && rawValue.back() == '"') {
    return rawValue.substr(1, rawValue.size() - 2);
  }
  return rawValue;
}

std::optional<std::string> Property::parameter(std::string_view paramName) const {
  for (const Parameter& p : parameters) {
    if (iequals(p.name, paramName)) {
      return p.value();
    }
  }
  return std::nullopt;
}

void Property::setParameter(std::string_view paramName, std::string_view v) {
  std::string raw(v);
  // An unquoted ":" or ";" would end the value when parseLine() reads it back, and a bare ","
  // separates two values. The text A:B is therefore stored with quotes around it, and value()
  // returns it without them.
  if (raw.find_first_of(":;,") != std::string::npos) {
    raw = "\"" + raw + "\"";
  }
  for (Parameter& p : parameters) {
    if (iequals(p.name, paramName)) {
      p.rawValue = raw;
      return;
    }
  }
  parameters.push_back(Parameter{upperAscii(paramName), raw});
}

void Property::removeParameter(std::string_view paramName) {
  std::erase_if(parameters, [&](const Parameter& p) { return iequals(p.name, paramName); });
}

const Property* Component::find(std::string_view propName) const {
  for (const Property& p : properties) {
    if (iequals(p.name, propName)) {
      return &p;
    }
  }
  return nullptr;
}

Property* Component::find(std::string_view propName) {
  for (Property& p : properties) {
    if (iequals(p.name, propName)) {
      return &p;
    }
  }
  return nullptr;
}

// The pointers lead into the properties vector, in file order; adding or removing a property can
// leave them dangling.
std::vector<const Property*> Component::findAll(std::string_view propName) const {
  std::vector<const Property*> out;
  for (const Property& p : properties) {
    if (iequals(p.name, propName)) {
      out.push_back(&p);
    }
  }
  return out;
}

void Component::remove(std::string_view propName) {
  std::erase_if(properties, [&](const Property& p) { return iequals(p.name, propName); });
}

Property& Component::set(std::string_view propName, std::string v) {
  auto first = std::find_if(properties.begin(), properties.end(),
                            [&](const Property& p) { return iequals(p.name, propName); });
  if (first == properties.end()) {
    return add(propName, std::move(v));
  }
  // The first match keeps its place and parameters. With properties X, S, Y, S, setting S changes
  // index 1, and the loop then looks at indexes 3 and 2 and erases 3. Going backwards keeps the
  // indexes still to be visited valid.
  size_t index = static_cast<size_t>(first - properties.begin());
  properties[index].value = std::move(v);
  for (size_t i = properties.size(); i-- > index + 1;) {
    if (iequals(properties[i].name, propName)) {
      properties.erase(properties.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }
  return properties[index];
}

// Appends even when the name is there already, as repeated properties need. The returned reference
// holds until the next change to the properties vector.
Property& Component::add(std::string_view propName, std::string v) {
  Property p;
  p.name = upperAscii(propName);
  p.value = std::move(v);
  properties.push_back(std::move(p));
  return properties.back();
}

namespace {

// The unfolded content lines, as views into the text or, for folded lines,
// into `joined`; a continuation line before any content line is reported
// through `stray`.
std::vector<std::string_view> unfold(std::string_view text, std::deque<std::string>& joined,
                                     size_t& stray) {
  std::vector<std::string_view> lines;
  size_t pos = 0;
  // A UTF-8 byte order mark is passed over; left in place it would keep the first line from being
  // read as BEGIN.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") {
    pos = 3;
  }
  bool lastJoined = false;  // whether lines.back() lives in `joined`
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) {
      end = text.size();
    }
    std::string_view line = text.substr(pos, end - pos);
    if (!line.empty() && line.back() == '\r') {
      line.remove_suffix(1);
    }
    pos = end + 1;
    if (!line.empty() && (line.front() == ' ' || line.front() == '\t')) {
      if (lines.empty()) {
        ++stray;
        continue;
      }
      // The first continuation copies the content line into a string of its own, and later ones
      // append to that string. The deque matters here: adding an element at its end does not move
      // the earlier strings that views point into.
      if (!lastJoined) {
        joined.emplace_back(lines.back());
        lastJoined = true;
      }
      joined.back().append(line.substr(1));
      // The view is taken anew after each append, because the string may have moved its buffer and
      // has grown.
      lines.back() = joined.back();
    } else if (!line.empty()) {
      lines.push_back(line);
      lastJoined = false;
    }
  }
  for (std::string_view& line : lines) {
    if (std::any_of(line.begin(), line.end(), isControl)) {
      std::string clean(line);
      std::erase_if(clean, isControl);
      joined.push_back(std::move(clean));
      line = joined.back();
    }
  }
  return lines;
}

// Builds the tree. Strict: the first problem ends the parse. Tolerant: each
// problem is counted and repaired as parseTolerant describes.
struct TreeBuilder {
  bool tolerant = false;
  size_t problems = 0;
  std::string firstProblem;
  // Open components, outermost first. One joins its parent's children when it closes, not when it
  // begins.
  std::vector<Component> stack;
  // The finished calendar. It is empty while the first calendar is open, and again while begin()
  // has reopened it for a stray component.
  std::optional<Component> root;
  size_t skipDepth = 0;  // inside components left out
  std::function<bool(std::string_view)> knownZone;
  bool inKnownZone = false;  // inside the VTIMEZONE of a zone known by its id
  std::string wrapper;       // the name of a top component read as the calendar

  // The components a calendar holds at its top.
  static bool holdsInCalendar(std::string_view name) {
    for (std::string_view known :
         {"VEVENT", "VTODO", "VJOURNAL", "VFREEBUSY", "VTIMEZONE", "VAVAILABILITY"}) {
      if (name == known) {
        return true;
      }
    }
    return false;
  }

  // Records a problem; true when the parse goes on.
  bool problem(std::string message) {
    // The first message is kept and later ones are only counted. A strict caller must stop on the
    // false this returns.
    if (problems++ == 0) {
      firstProblem = std::move(message);
    }
    return tolerant;
  }

  void closeTop() {
    // The stack must not be empty. When a further calendar closes, its children move to the first
    // one and its own properties are dropped.
    Component done = std::move(stack.back());
    stack.pop_back();
    if (!stack.empty()) {
      stack.back().children.push_back(std::move(done));
    } else if (!root) {
      root = std::move(done);
    } else {
      // A further VCALENDAR: its components join the first.
      for (Component& child : done.children) {
        root->children.push_back(std::move(child));
      }
    }
  }

  bool begin(std::string name, size_t lineNumber) {
    // Inside a known zone the nested parts are skipped without being counted as a problem. This
    // takes effect once TZID has been read, so parts that stand before it are read as usual.
    if (skipDepth > 0 || (inKnownZone && !stack.empty() && stack.back().name == "VTIMEZONE")) {
      ++skipDepth;
      return true;
    }
    // A component that cannot be kept is left out up to its own END.
    if (name.empty() || !std::all_of(name.begin(), name.end(), isNameChar)) {
      skipDepth = 1;
      return problem("malformed component name on line " + std::to_string(lineNumber));
    }
    // The stack holds the open components, so with a limit of 8 the ninth BEGIN in a row is
    // refused.
    if (stack.size() >= kMaxNesting) {
      skipDepth = 1;
      return problem("components nested more than " + std::to_string(kMaxNesting) + " levels deep");
    }
    if (stack.empty()) {
      if (root && !tolerant) {
        return problem("content after the end of the calendar");
      }
      if (name != "VCALENDAR") {
        if (!problem("the file does not start with a VCALENDAR")) {
          return false;
        }
        if (root) {
          // A stray component after the calendar: read it as one of its own.
          stack.push_back(std::move(*root));
          root.reset();
        } else {
          // A file that is just one VEVENT gets a calendar opened around it here. It counts two
          // problems: the missing start, and the calendar still open at the end of the file.
          stack.push_back(Component{"VCALENDAR", {}, {}});
        }
        if (!holdsInCalendar(name)) {
          // A file wrapped in a component of another name: that component
          // is read as the calendar, and its END closes it.
          wrapper = std::move(name);
          return true;
        }
      } else if (root && !problem("a second VCALENDAR")) {
        return false;
      }
    }
    Component c;
    c.name = std::move(name);
    stack.push_back(std::move(c));
    return true;
  }

  bool end(const std::string& name, const std::string& written) {
    if (skipDepth > 0) {
      --skipDepth;
      return true;
    }
    if (!stack.empty() && stack.back().name == name) {
      inKnownZone = inKnownZone && name != "VTIMEZONE";
      closeTop();
      return true;
    }
    // The wrapper was never pushed under its own name, so its END is matched here and closes the
    // calendar without counting another problem.
    if (stack.size() == 1 && !wrapper.empty() && wrapper == name) {
      wrapper.clear();
      closeTop();
      return true;
    }
    if (!problem("END:" + written + " does not close the open component")) {
      return false;
    }
    if (stack.empty()) {
      return true;  // nothing open: the line is left out
    }
    auto open = std::find_if(stack.rbegin(), stack.rend(),
                             [&](const Component& c) { return c.name == name; });
    // Counts the components to close, from the innermost out to the named one. With VCALENDAR,
    // VEVENT and VALARM open, END:VEVENT finds VEVENT at distance 1 and closes two. A name that
    // matches nothing closes one.
    size_t closing = open == stack.rend() ? 1 : static_cast<size_t>(open - stack.rbegin()) + 1;
    for (size_t i = 0; i < closing; ++i) {
      closeTop();
    }
    return true;
  }

  bool property(Property p) {
    if (skipDepth > 0) {
      return true;
    }
    if (stack.empty()) {
      return problem(root ? "content after the end of the calendar"
                          : "property outside any component");
    }
    // A size of 2 means the VTIMEZONE stands directly in the calendar. An empty knownZone function
    // turns the shortcut off, and the definition is read in full.
    if (knownZone && stack.size() == 2 && p.name == "TZID" && stack.back().name == "VTIMEZONE") {
      inKnownZone = knownZone(p.value);
    }
    stack.back().properties.push_back(std::move(p));
    return true;
  }

  bool run(const std::vector<std::string_view>& lines) {
    size_t lineNumber = 0;
    for (std::string_view line : lines) {
      ++lineNumber;
      if (skipDepth > 0) {
        // Passed over: only where the component ends matters.
        if (startsWithNoCase(line, "BEGIN:")) {
          ++skipDepth;
        } else if (startsWithNoCase(line, "END:")) {
          --skipDepth;
        }
        continue;
      }
      std::optional<Property> p = parseLine(line);
      bool goOn = true;
      if (!p) {
        goOn = problem("malformed content line " + std::to_string(lineNumber));
      } else if (p->name == "BEGIN") {
        goOn = begin(upperAscii(p->value), lineNumber);
      } else if (p->name == "END") {
        goOn = end(upperAscii(p->value), p->value);
      } else {
        goOn = property(std::move(*p));
      }
      if (!goOn) {
        return false;
      }
    }
    if (!stack.empty()) {
      if (!problem("the file ends inside " + stack.back().name)) {
        return false;
      }
      // Closes from the innermost out, so that each component is handed to its parent before the
      // parent itself is moved.
      while (!stack.empty()) {
        closeTop();
      }
    }
    return true;
  }
};

}  // namespace

std::optional<Component> parse(std::string_view text, std::string* error) {
  size_t stray = 0;
  std::deque<std::string> joined;
  std::vector<std::string_view> lines = unfold(text, joined, stray);
  TreeBuilder builder;
  // A stray continuation fails the parse before any tree is built. The last branch covers text
  // without any content line, where run() succeeds but leaves no root.
  if (stray > 0) {
    builder.problem("continuation line before any content line");
  } else if (builder.run(lines) && builder.root) {
    return std::move(builder.root);
  } else if (builder.problems == 0) {
    builder.problem("no VCALENDAR");
  }
  if (error != nullptr) {
    *error = builder.firstProblem;
  }
  return std::nullopt;
}

TolerantParse parseTolerant(std::string_view text,
                            const std::function<bool(std::string_view)>& knownZone) {
  size_t stray = 0;
  std::deque<std::string> joined;
  std::vector<std::string_view> lines = unfold(text, joined, stray);
  TreeBuilder builder;
  builder.tolerant = true;
  builder.knownZone = knownZone;
  if (stray > 0) {
    builder.problem("continuation line before any content line");
    // problem() has counted one, so the rest are added: three stray lines give 1 + 2 = 3. Doing
    // this before run() keeps the stray line as the first problem reported.
    builder.problems += stray - 1;
  }
  builder.run(lines);
  TolerantParse out;
  out.calendar = std::move(builder.root);
  out.skipped = builder.problems;
  out.firstProblem = builder.firstProblem;
  // Reached for empty or blank text, where nothing was counted: the skipped count stays 0 while
  // the message is still filled in.
  if (!out.calendar && out.firstProblem.empty()) {
    out.firstProblem = "no VCALENDAR";
  }
  return out;
}

std::string upperAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    c = upperAsciiChar(c);
  }
  return out;
}

std::string serialize(const Component& component) {
  // Depth first with a stack of our own: no recursion follows the nesting.
  struct Open {
    const Component* component;
    size_t nextChild;
  };
  std::string out;
  std::vector<Open> stack;
  appendFolded(out, "BEGIN:" + component.name);
  // Properties come before child components, because the tree keeps the two in separate lists. A
  // property that stood after a nested component is written ahead of it.
  for (const Property& p : component.properties) {
    appendProperty(out, p);
  }
  stack.push_back(Open{&component, 0});
  while (!stack.empty()) {
    Open& top = stack.back();
    if (top.nextChild == top.component->children.size()) {
      appendFolded(out, "END:" + top.component->name);
      stack.pop_back();
      continue;
    }
    // The index moves on before the push, because push_back may move the stack and leave top
    // dangling. The child reference points into the tree and stays valid.
    const Component& child = top.component->children[top.nextChild++];
    appendFolded(out, "BEGIN:" + child.name);
    for (const Property& p : child.properties) {
      appendProperty(out, p);
    }
    stack.push_back(Open{&child, 0});
  }
  return out;
}

std::string escapeText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case ';':
        out += "\\;";
        break;
      case ',':
        out += "\\,";
        break;
      case '\r':
        // A CRLF pair is taken as one break, so it gives a single escape rather than two.
        if (i + 1 < text.size() && text[i + 1] == '\n') {
          ++i;
        }
        out += "\\n";
        break;
      case '\n':
        out += "\\n";
        break;
      default:
        if (!isControl(c)) {
          out += c;
        }
    }
  }
  return out;
}

std::string unescapeText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // An escaped pair is consumed together, so two backslashes followed by n give a backslash and
    // an n, not a line break. Other escaped characters stand for themselves, and a lone backslash
    // at the end is kept.
    if (text[i] == '\\' && i + 1 < text.size()) {
      char n = text[++i];
      out += (n == 'n' || n == 'N') ? '\n' : n;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace pavisk::ics
