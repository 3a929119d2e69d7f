#include "platform/system/desktop_files.hpp"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "platform/calendar/atomic_file.hpp"
#include "platform/messages/child_process.hpp"
#include "support/cloexec_files.hpp"

namespace pavisk {
namespace {

std::string firstLine(const std::filesystem::path& file) {
  InputFile in(file);
  std::string line;
  std::getline(in, line);
  return line;
}

// The program on PATH, as a shell would find it.
std::optional<std::filesystem::path> onPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string folders = path ? path : "/usr/local/bin:/usr/bin:/bin";
  std::size_t start = 0;
  while (start <= folders.size()) {
    std::size_t end = folders.find(':', start);
    if (end == std::string::npos)
      end = folders.size();
    std::filesystem::path candidate =
        std::filesystem::path(folders.substr(start, end - start)) / name;
    if (end > start && ::access(candidate.c_str(), X_OK) == 0)
      return candidate;
    start = end + 1;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> SysfsPowerSource::providingType() const {
  std::error_code error;
  bool any = false;
  for (const auto& supply : std::filesystem::directory_iterator(root_, error)) {
    any = true;
    if (firstLine(supply.path() / "type") == "Mains" && firstLine(supply.path() / "online") == "1")
      return std::string("AC Power");
  }
  if (!any)
    return std::nullopt;
  return std::string("Battery Power");
}

std::filesystem::path XdgAutostart::defaultEntry() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  std::filesystem::path base;
  if (config && *config)
    base = config;
  else if (const char* home = std::getenv("HOME"); home && *home)
    base = std::filesystem::path(home) / ".config";
  else
    base = ".config";
  return base / "autostart" / "quenbo.desktop";
}

bool XdgAutostart::isEnabled() const {
  InputFile in(entry_);
  if (!in)
    return false;
  std::string line;
  while (std::getline(in, line)) {
    if (line == "Hidden=true")
      return false;
  }
  return true;
}

void XdgAutostart::setEnabled(bool enabled) {
  try {
    if (!enabled) {
      std::error_code error;
      std::filesystem::remove(entry_, error);
      if (error)
        throw std::system_error(error, "remove " + entry_.string());
      return;
    }
    std::filesystem::create_directories(entry_.parent_path());
    std::ostringstream text;
    text << "[Desktop Entry]\n"
         << "Type=Application\n"
         << "Name=Quenbo\n"
         << "Comment=Your self-chat as an inbox for reminders, links and notes\n"
         << "Exec=" << command_ << "\n"
         << "Terminal=false\n"
         << "X-GNOME-Autostart-enabled=true\n";
    calendar_detail::writeFileAtomically(entry_, text.str());
  } catch (const std::system_error& error) {
    // filesystem_error is a system_error too.
    throw std::runtime_error(error.what());
  }
}

bool XdgUrlOpener::tryOpen(const std::string& address) {
  const auto set = [](const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
  };
  if (!set("DISPLAY") && !set("WAYLAND_DISPLAY"))
    return false;
  const auto program = onPath("xdg-open");
  if (!program)
    return false;
  // xdg-open may stay until the browser it started ends: its exit is waited
  // for on a thread of its own, and for a moment here. What it starts keeps
  // its standard descriptors, /dev/null: nothing of this process, so that
  // the browser writes on once this process has stopped waiting, or ended.
  auto answer = std::make_shared<std::promise<bool>>();
  std::future<bool> shown = answer->get_future();
  std::thread([program = *program, address, answer] {
    bool succeeded = false;
    try {
      succeeded = runProcessWithoutOutput(program, {program.string(), address}, 60).succeeded();
    } catch (const std::exception&) {
      // It could not be started: nothing shows the address.
    }
    answer->set_value(succeeded);
  }).detach();
  if (shown.wait_for(std::chrono::duration<double>(answerSeconds_)) != std::future_status::ready)
    return true;
  return shown.get();
}

void XdgUrlOpener::open(const std::string& address) {
  const auto program = onPath("xdg-open");
  if (!program)
    return;
  std::thread([program = *program, address] {
    try {
      runProcessWithoutOutput(program, {program.string(), address}, 60);
    } catch (const std::exception&) {
      // No opener on this machine: nothing to show for it.
    }
  }).detach();
}

}  // namespace pavisk
