#include "platform/calendar/ics_document.hpp"

#include <algorithm>
#include <cctype>

namespace pavisk::ics {
namespace {

bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::toupper(static_cast<unsigned char>(x)) ==
                  std::toupper(static_cast<unsigned char>(y));
         });
}

bool isNameChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-';
}

// One unfolded content line: name *(";" param) ":" value.
std::optional<Property> parseLine(std::string_view line) {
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
  appendFolded(out, line);
}

}  // namespace

std::string Parameter::value() const {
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
  size_t index = static_cast<size_t>(first - properties.begin());
  properties[index].value = std::move(v);
  for (size_t i = properties.size(); i-- > index + 1;) {
    if (iequals(properties[i].name, propName)) {
      properties.erase(properties.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }
  return properties[index];
}

Property& Component::add(std::string_view propName, std::string v) {
  Property p;
  p.name = upperAscii(propName);
  p.value = std::move(v);
  properties.push_back(std::move(p));
  return properties.back();
}

std::optional<Component> parse(std::string_view text, std::string* error) {
  auto fail = [&](std::string message) -> std::optional<Component> {
    if (error != nullptr) {
      *error = std::move(message);
    }
    return std::nullopt;
  };
  // Unfold: a line starting with a space or a tab continues the previous one.
  std::vector<std::string> lines;
  size_t pos = 0;
  if (text.substr(0, 3) == "\xEF\xBB\xBF") {
    pos = 3;
  }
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
        return fail("continuation line before any content line");
      }
      lines.back().append(line.substr(1));
    } else if (!line.empty()) {
      lines.emplace_back(line);
    }
  }

  std::vector<Component> stack;
  std::optional<Component> root;
  size_t lineNumber = 0;
  for (const std::string& line : lines) {
    ++lineNumber;
    std::optional<Property> p = parseLine(line);
    if (!p) {
      return fail("malformed content line " + std::to_string(lineNumber));
    }
    if (p->name == "BEGIN") {
      if (root) {
        return fail("content after the end of the calendar");
      }
      Component c;
      c.name = upperAscii(p->value);
      if (c.name.empty() || !std::all_of(c.name.begin(), c.name.end(), isNameChar)) {
        return fail("malformed component name");
      }
      if (stack.empty() && c.name != "VCALENDAR") {
        return fail("the file does not start with a VCALENDAR");
      }
      if (stack.size() >= kMaxNesting) {
        return fail("components nested more than " + std::to_string(kMaxNesting) + " levels deep");
      }
      stack.push_back(std::move(c));
    } else if (p->name == "END") {
      if (stack.empty() || stack.back().name != upperAscii(p->value)) {
        return fail("END:" + p->value + " does not close the open component");
      }
      Component done = std::move(stack.back());
      stack.pop_back();
      if (stack.empty()) {
        root = std::move(done);
      } else {
        stack.back().children.push_back(std::move(done));
      }
    } else {
      if (stack.empty()) {
        return fail("property outside any component");
      }
      stack.back().properties.push_back(std::move(*p));
    }
  }
  if (!stack.empty()) {
    return fail("the file ends inside " + stack.back().name);
  }
  if (!root) {
    return fail("no VCALENDAR");
  }
  return root;
}

std::string upperAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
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
        if (i + 1 < text.size() && text[i + 1] == '\n') {
          ++i;
        }
        out += "\\n";
        break;
      case '\n':
        out += "\\n";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string unescapeText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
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
