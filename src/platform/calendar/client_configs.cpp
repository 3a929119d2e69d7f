#include "platform/calendar/client_configs.hpp"

#include <fnmatch.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "support/core_log.hpp"

namespace pavisk::calendar_detail {
namespace fs = std::filesystem;

namespace {

constexpr std::size_t kMostClientConfigBytes = 1024 * 1024;

std::string_view trimmedConfigText(std::string_view s) {
  const auto first = s.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) {
    return {};
  }
  const auto last = s.find_last_not_of(" \t\r\n");
  return s.substr(first, last - first + 1);
}

// A value that may be quoted, with a comment after it: the text, or absent
// when a quote is not closed or something other than a comment follows it.
// `pythonEscapes`: backslash escapes inside quotes, as config.py has them.
std::optional<std::string> clientConfigValue(std::string_view value, bool pythonEscapes) {
  value = trimmedConfigText(value);
  if (value.empty() || (value.front() != '"' && value.front() != '\'')) {
    if (pythonEscapes) {
      return std::nullopt;  // a name or an expression: not a text
    }
    const auto comment = value.find('#');
    return std::string(trimmedConfigText(value.substr(0, comment)));
  }
  const char quote = value.front();
  std::string out;
  std::size_t i = 1;
  for (; i < value.size() && value[i] != quote; ++i) {
    // The backslash is dropped and the next character kept as it is, so an escaped quote does not
    // end the text: 'a\'b' gives a'b.
    if (pythonEscapes && value[i] == '\\' && i + 1 < value.size()) {
      ++i;
    }
    out += value[i];
  }
  if (i >= value.size()) {
    return std::nullopt;
  }
  const std::string_view rest = trimmedConfigText(value.substr(i + 1));
  if (!rest.empty() && rest.front() != '#') {
    return std::nullopt;
  }
  return out;
}

// The views point into `text` and are valid only while it lives. A newline at the end adds no
// empty last line.
std::vector<std::string_view> clientConfigLines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const auto end = text.find('\n');
    lines.push_back(text.substr(0, end));
    if (end == std::string_view::npos) {
      break;
    }
    text.remove_prefix(end + 1);
  }
  return lines;
}

}  // namespace

// Variables are replaced first and "~" last, so a variable whose value starts with "~/" is
// expanded too, while a '$' inside a variable's value is not looked at again. "~name" stays as
// written.
fs::path expandedConfigPath(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '$' || i + 1 >= text.size()) {
      out += text[i];
      continue;
    }
    std::size_t start = i + 1;
    std::size_t end = start;
    const bool braced = text[start] == '{';
    if (braced) {
      end = text.find('}', start);
      if (end == std::string::npos) {
        out += text.substr(i);
        break;
      }
      ++start;
    } else {
      while (end < text.size() &&
             (std::isalnum(static_cast<unsigned char>(text[end])) != 0 || text[end] == '_')) {
        ++end;
      }
    }
    const std::string name = text.substr(start, end - start);
    const char* value = name.empty() ? nullptr : std::getenv(name.c_str());
    if (value != nullptr) {
      out += value;
    } else {
      out += text.substr(i, end + (braced ? 1 : 0) - i);  // left as written, as the programs do
    }
    // The loop's ++i then lands just after the name or its '}'. For "$HOME/cal" at i = 0, end is 5
    // and i becomes 4, so the '/' at 5 comes next.
    i = end + (braced ? 1 : 0) - 1;
  }
  if (out == "~" || out.starts_with("~/")) {
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
      out = std::string(home) + out.substr(1);
    }
  }
  return fs::path(out);
}

bool ClientFolder::names(const fs::path& folder) const {
  std::error_code ec;
  if (!pattern) {
    return fs::equivalent(path, folder, ec);
  }
  const fs::path absolute = fs::absolute(folder, ec);
  std::string candidate = (ec ? folder : absolute).lexically_normal().string();
  std::string wildcard = path.lexically_normal().string();
  // lexically_normal keeps a trailing slash, which would make "/cal/work/" and "/cal/work" differ
  // to fnmatch. The root "/" alone keeps its slash.
  for (std::string* text : {&candidate, &wildcard}) {
    while (text->size() > 1 && text->back() == '/') {
      text->pop_back();
    }
  }
  return ::fnmatch(wildcard.c_str(), candidate.c_str(), FNM_PATHNAME) == 0;
}

namespace {

// A boolean setting as khal's configuration reads one.
bool isTrueConfigValue(std::string value) {
  std::transform(value.begin(), value.end(), value.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return value == "true" || value == "yes" || value == "on" || value == "1";
}

}  // namespace

std::optional<ClientDefault> khalDefaultCalendar(const std::string& text, std::string& problem) {
  std::optional<ClientSettings> settings = khalSettings(text, problem);
  return settings ? settings->defaultCollection : std::nullopt;
}

// One unreadable line, in any section, makes the whole result absent, read-only marks included.
// Settings outside [default] and the calendars' own sections are checked and then dropped; a key
// given twice keeps its last value.
std::optional<ClientSettings> khalSettings(const std::string& text, std::string& problem) {
  problem.clear();
  std::vector<std::string> section;
  std::optional<std::string> defaultCalendar;
  std::map<std::string, std::map<std::string, std::string>> calendars;
  int number = 0;
  for (std::string_view raw : clientConfigLines(text)) {
    ++number;
    const std::string_view line = trimmedConfigText(raw);
    if (line.empty() || line.front() == '#') {
      continue;
    }
    if (line.front() == '[') {
      // The brackets on both sides must agree in number, and a heading may go at most one level
      // below the current one. "[[work]]" has depth 2 and closing 8 - 1 - 5 = 2, so it needs an
      // open section above it.
      const std::size_t depth = line.find_first_not_of('[');
      const std::size_t closing = line.size() - 1 - line.find_last_not_of(']');
      if (depth == std::string_view::npos || closing != depth || depth > section.size() + 1) {
        problem = "line " + std::to_string(number) + " is not a section heading it can read";
        return std::nullopt;
      }
      std::string_view name = trimmedConfigText(line.substr(depth, line.size() - 2 * depth));
      if (name.size() >= 2 && (name.front() == '"' || name.front() == '\'') &&
          name.back() == name.front()) {
        name = name.substr(1, name.size() - 2);
      }
      // Dropping everything from this depth down ends the sibling section and its subsections:
      // after [calendars] and [[work]], the heading [[home]] leaves calendars, home.
      section.resize(depth - 1);
      section.emplace_back(name);
      continue;
    }
    const std::size_t equals = line.find('=');
    const std::optional<std::string> value =
        equals == std::string_view::npos ? std::nullopt
                                         : clientConfigValue(line.substr(equals + 1), false);
    if (!value) {
      problem = "line " + std::to_string(number) + " is not a setting it can read";
      return std::nullopt;
    }
    const std::string key(trimmedConfigText(line.substr(0, equals)));
    if (section.size() == 1 && section[0] == "default" && key == "default_calendar") {
      defaultCalendar = *value;
    } else if (section.size() == 2 && section[0] == "calendars") {
      calendars[section[1]][key] = *value;
    }
  }
  ClientSettings found;
  for (auto& section : calendars) {
    std::map<std::string, std::string>& calendar = section.second;
    if (calendar.contains("path") && calendar.contains("readonly") &&
        isTrueConfigValue(calendar["readonly"])) {
      found.readOnly.push_back(
          {expandedConfigPath(calendar["path"]), calendar["type"] == "discover"});
    }
  }
  if (!defaultCalendar || defaultCalendar->empty()) {
    return found;
  }
  // The name is kept even when a folder is found. A discover path is a pattern that may match
  // several folders, so it yields no folder here and the name alone must identify the calendar.
  found.defaultCollection = ClientDefault{std::nullopt, *defaultCalendar};
  auto named = calendars.find(*defaultCalendar);
  if (named != calendars.end() && named->second.contains("path") &&
      named->second["type"] != "discover") {
    found.defaultCollection->folder = expandedConfigPath(named->second["path"]);
  }
  return found;
}

std::optional<ClientDefault> todomanDefaultList(const std::string& text, std::string& problem) {
  problem.clear();
  std::optional<ClientDefault> found;
  int number = 0;
  for (std::string_view line : clientConfigLines(text)) {
    ++number;
    // Only a plain assignment at the top level, as the sample configuration has it.
    constexpr std::string_view kKey = "default_list";
    // The line is not trimmed first, so an indented assignment, for example inside a function, is
    // passed over.
    if (!line.starts_with(kKey)) {
      continue;
    }
    const std::string_view rest = trimmedConfigText(line.substr(kKey.size()));
    if (rest.empty() || rest.front() != '=' || rest.starts_with("==")) {
      continue;  // another name that begins the same
    }
    const std::string_view value = trimmedConfigText(rest.substr(1));
    if (value == "None" || value.starts_with("None ") || value.starts_with("None#")) {
      // A later assignment replaces an earlier one, so None also undoes a list named above it.
      found.reset();
      continue;
    }
    const std::optional<std::string> list = clientConfigValue(value, true);
    if (!list) {
      problem = "default_list on line " + std::to_string(number) + " is not a plain text";
      return std::nullopt;
    }
    found = list->empty() ? std::nullopt : std::optional<ClientDefault>({std::nullopt, *list});
  }
  return found;
}

ClientConfigFile::ClientConfigFile(Program program, fs::path path)
    : program_(program), path_(std::move(path)) {}

const ClientSettings& ClientConfigFile::current() {
  if (path_.empty()) {
    return value_;
  }
  const std::optional<FileState> state = statFile(path_);
  // read_ tells a file never looked at from one found missing, since both have an absent state. A
  // missing file settles on empty settings without a log line.
  if (read_ && state == readAt_) {
    return value_;
  }
  read_ = true;
  readAt_ = state;
  // Cleared before reading, so a file that fails now does not leave its former settings in force.
  // Callers hold a reference to this member and see it change on a later call.
  value_ = {};
  std::string problem;
  if (state) {
    std::error_code error;
    const std::optional<std::string> text = readFileUpTo(path_, kMostClientConfigBytes, error);
    if (!text) {
      problem = error == std::errc::file_too_large ? "it is larger than 1 MB" : error.message();
    } else {
      std::optional<ClientSettings> read;
      if (program_ == Program::khal) {
        read = khalSettings(*text, problem);
      } else if (std::optional<ClientDefault> list = todomanDefaultList(*text, problem)) {
        read = ClientSettings{std::move(list), {}};
      }
      value_ = std::move(read).value_or(ClientSettings{});
    }
  }
  if (!problem.empty() && problem != problem_) {
    // The reason is a line number or the system's words, and the file is
    // one the user keeps: both are shown as they are.
    calendarStoreLog().warning("Reading " + path_.string() + " failed: " + problem + "; its " +
                               (program_ == Program::khal
                                    ? "default calendar and read-only calendars are"
                                    : "default list is") +
                               " not used");
  }
  // Set on success too, where it is empty, so a problem that went away and comes back is logged
  // again.
  problem_ = problem;
  return value_;
}

}  // namespace pavisk::calendar_detail
