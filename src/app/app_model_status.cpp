// The status report and the menu-bar label.

#include <algorithm>
#include <cstdio>
#include <exception>

#include "app/app_log.hpp"
#include "app/app_model.hpp"
#include "core/engine/reply_formatter.hpp"
#include "core/store/app_store.hpp"
#include "support/text.hpp"

namespace pavisk {
namespace {

// Only the bytes A to Z change, so "Quiet" becomes "quiet" while accented letters and other UTF-8
// text pass through as they are.
std::string lowercased(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace

// Builds the report line by line on the main loop, where the status hook sends the call, because
// it reads the model's own fields. It can wait: nextPlannedAlert() awaits the alerts and the
// alarms.
std::string AppModel::statusText() {
  std::vector<std::string> lines{"Status"};
  for (Check check : allChecks()) {
    const auto passed = health->find(check);
    // A check with no entry in health counts as failed. The intelligence check gets a dash instead
    // of a cross, in line with logWhatIsMissing, which passes over it.
    std::string mark = passed != health->end() && passed->second
                           ? "✅"
                           : (check == Check::intelligence ? "➖" : "❌");
    std::string line = mark + " " + std::string(rawValue(check));
    if (auto note = healthNote->find(check); note != healthNote->end())
      line += ": " + note->second;
    lines.push_back(line);
  }
  std::string listener = listenerRunning ? "running" : "stopped";
  // The failure is told only beside a running listener; a stopped one reads no attachments worth
  // reporting on.
  if (listenerRunning && attachmentsFailure_)
    listener += "; attachments can't be read";
  lines.push_back("Listener: " + listener);
  // replyPauseText() gives nothing once the pause's end has passed, so the line drops out by
  // itself.
  if (auto pause = replyPauseText())
    lines.push_back(*pause + " (a guard against reply loops); what waits goes out then.");
  const auto list = handles();
  std::string handleText;
  for (std::size_t i = 0; i < list.size(); ++i)
    handleText += (i ? ", " : "") + list[i];
  lines.push_back("Handles: " + (list.empty() ? std::string("none") : handleText));
  // The chats were read when the listener started; what they hold now is
  // read afresh (the count at start stays when the database cannot be read).
  std::vector<ChatInfo> chats = watchedChats.get();
  if (!chats.empty() && chatDB_) {
    try {
      const std::vector<ChatInfo> now = chatDB_->allChats();
      // Only this local copy gets the new counts, matched by row ID. A chat the fresh read no
      // longer holds keeps its count from the start.
      for (ChatInfo& chat : chats) {
        const auto same = std::find_if(now.begin(), now.end(),
                                       [&](const ChatInfo& c) { return c.rowID == chat.rowID; });
        if (same != now.end())
          chat.messageCount = same->messageCount;
      }
    } catch (const std::exception& error) {
      // A failed read costs only the fresh counts; the rest of the report still goes out.
      AppLog::record("count the watched chats' messages", AppLog::listener(), error);
    }
  }
  for (const ChatInfo& chat : chats) {
    lines.push_back("Watching chat " + std::to_string(chat.rowID) + ": " + chat.guid + " (" +
                    std::to_string(chat.messageCount) + " messages)");
  }
  const AlertSettings settings = AlertSettings::load(*store_);
  // The namespace is spelled out because the member AppModel::label() would otherwise hide the
  // free function.
  std::string alertsLine = "Alerts: " + lowercased(pavisk::label(settings.mode));
  if (settings.mode != AlertMode::off) {
    // This can also be an alarm, when the chat sends alarms in place of the desktop.
    if (auto next = nextPlannedAlert()) {
      alertsLine +=
          ", next " + next->item.title + " at " + ReplyFormatter::time(next->fireAt, env_.calendar);
    }
  }
  lines.push_back(alertsLine);
  lines.push_back(std::string("Alarms: ") + std::string(pavisk::label(alarms_->path())));
  std::string quiet = settings.quietHours ? settings.quietHours->description() : "off";
  std::string digest = "off";
  if (settings.digestTime) {
    char buffer[16];
    // The minute is padded and the hour is not: 7 and 5 give "7:05".
    std::snprintf(buffer, sizeof buffer, "%d:%02d", settings.digestTime->hour,
                  settings.digestTime->minute);
    digest = buffer;
  }
  lines.push_back("Quiet hours: " + quiet + " · Digest: " + digest);
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i)
    text += (i ? "\n" : "") + lines[i];
  return text;
}

// Logs each failing check once per distinct line, not on every call. missingLogged_ holds the last
// line written for a check; a pass erases it, so a later failure is logged again even with the
// same words.
void AppModel::logWhatIsMissing(const std::vector<Check>& checks) {
  for (Check check : checks) {
    if (check == Check::intelligence)
      continue;
    const auto passed = health->find(check);
    if (passed != health->end() && passed->second) {
      missingLogged_.erase(check);
      continue;
    }
    // Without a handle there is no self-chat to look for: the handle is
    // what is missing, whatever chats chat.db holds.
    const std::string_view missing =
        check == Check::selfChat && handle->empty() ? "no handle given" : missingText(check);
    std::string line = "not ready: " + std::string(missing);
    // The note is part of the compared line, so a changed note is logged as news.
    if (auto note = healthNote->find(check); note != healthNote->end())
      line += ": " + note->second;
    // A first failure makes an empty entry here, which never equals the line, since that starts
    // with "not ready: ".
    auto& logged = missingLogged_[check];
    if (logged == line)
      continue;
    logged = line;
    AppLog::app().notice(line);
  }
}

// The text beside the menu-bar symbol. Zero gives an empty string, not "0"; with dueAndOverdue, 3
// items due today and 2 overdue give "5".
std::string AppModel::label() const {
  std::size_t count = 0;
  switch (menuBarCount.get()) {
    case MenuBarCount::dueAndOverdue:
      count = dueToday->size() + overdue->size();
      break;
    case MenuBarCount::all:
      count = openItems->size();
      break;
    case MenuBarCount::none:
      count = 0;
      break;
  }
  return count == 0 ? std::string() : std::to_string(count);
}

// A stopped listener outranks overdue items. labelColor() tests in the same order, so symbol and
// colour tell of the same state; keep the two in step.
std::string AppModel::labelSymbol() const {
  if (!listenerRunning)
    return "pause.circle";
  if (!overdue->empty())
    return "exclamationmark.circle";
  return "checklist";
}

// No value means that neither state calls for a colour of its own.
std::optional<LabelColor> AppModel::labelColor() const {
  if (!listenerRunning)
    return LabelColor::orange;
  if (!overdue->empty())
    return LabelColor::red;
  return std::nullopt;
}

}  // namespace pavisk
