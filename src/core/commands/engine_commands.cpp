// The command dispatcher: one parsed command in, its reply out. Most
// commands hand over to the operation that does the work and return its reply
// unchanged; the settings, paging, status, dashboard and help commands are
// answered here.

#include <string>
#include <type_traits>
#include <variant>

#include "core/capture/date_resolver.hpp"
#include "core/commands/command_parser.hpp"
#include "core/engine/alert_settings.hpp"
#include "core/engine/engine.hpp"
#include "core/engine/quiet_hours.hpp"
#include "core/engine/reply_formatter.hpp"
#include "core/store/app_store.hpp"

namespace pavisk {

namespace {

// The switch has no default, so the empty string after it is reached just by a value outside the
// three modes.
std::string alertsReply(AlertMode mode) {
  switch (mode) {
    case AlertMode::unalarmed:
      return "\U0001F514 Alerts on for items without a calendar alarm, so nothing alerts twice. "
             "Send alerts all for every item.";
    case AlertMode::all:
      return "\U0001F514 Alerts on for every item, alongside calendar alarms.";
    case AlertMode::off:
      return "\U0001F515 Chat alerts off. Calendar alarms still fire.";
  }
  return {};
}

}  // namespace

// The visitor is instantiated once per alternative of Command, and `if constexpr` keeps just the
// branch for that type, so each branch can use the fields of its own command. Only done and snooze
// receive `replyToItemID`: their number may be absent, and the replied-to item is then what they
// have to go by.
EngineReply Engine::run(const Command& command, const std::optional<std::string>& replyToItemID) {
  return std::visit(
      [&](const auto& c) -> EngineReply {
        using C = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<C, command::List>) {
          return list(c.filter);
        } else if constexpr (std::is_same_v<C, command::Links>) {
          return links(c.tag);
        } else if constexpr (std::is_same_v<C, command::Find>) {
          return find(c.text);
        } else if constexpr (std::is_same_v<C, command::Done>) {
          return done(c.number, replyToItemID, std::nullopt);
        } else if constexpr (std::is_same_v<C, command::Snooze>) {
          return snooze(c.number, c.when, replyToItemID, std::nullopt);
        } else if constexpr (std::is_same_v<C, command::Move>) {
          return move(c.number, c.when, std::nullopt);
        } else if constexpr (std::is_same_v<C, command::Edit>) {
          return edit(c.number, c.text);
        } else if constexpr (std::is_same_v<C, command::Delete>) {
          return askDelete(c.number, std::nullopt);
        } else if constexpr (std::is_same_v<C, command::Confirm>) {
          // An open question is answered before commands run.
          return textReply("Nothing to confirm.");
        } else if constexpr (std::is_same_v<C, command::Reclassify>) {
          return reclassify(c.kind);
        } else if constexpr (std::is_same_v<C, command::Dash>) {
          // The opener is optional, so it is tested before the call; its result is the reply's
          // text.
          if (!dashOpener_)
            return textReply("\U0001F4BB The dashboard isn't built yet.");
          return textReply(dashOpener_(c.view, c.tag));
        } else if constexpr (std::is_same_v<C, command::Digest>) {
          if (c.time)
            return setDigestTime(*c.time);
          // Off is stored as an absent setting rather than as a word, and quiet hours below do the
          // same.
          store_.setSetting("digest_time", std::nullopt);
          return textReply("Morning digest off.");
        } else if constexpr (std::is_same_v<C, command::Quiet>) {
          if (!c.range) {
            store_.setSetting("quiet_hours", std::nullopt);
            return textReply("Quiet hours off.");
          }
          // Kept as typed: every form QuietHours reads ("0-24" for all day
          // included) reads back as the same span.
          if (!QuietHours::parse(*c.range))
            return textReply("Try: quiet 23-7");
          // Reached after the range has parsed, so a text that can't be read leaves the earlier
          // quiet hours in place.
          store_.setSetting("quiet_hours", *c.range);
          return textReply("\U0001F319 Quiet hours " + *c.range + ". Alerts wait until they end.");
        } else if constexpr (std::is_same_v<C, command::Replies>) {
          // Just "on" is ever written here; turning replies off removes the setting, which makes
          // quiet saving the state of a store without it.
          if (c.on) {
            store_.setSetting("capture_replies", "on");
            return textReply("\U0001F4AC I'll confirm every capture.");
          }
          store_.setSetting("capture_replies", std::nullopt);
          return textReply(
              "\U0001F92B Captures are saved quietly. Commands like today still get a reply. "
              "Send replies on to change back.");
        } else if constexpr (std::is_same_v<C, command::Alerts>) {
          // The settings are loaded first and a single field is replaced, so whatever else
          // AlertSettings holds is written back as it was. Saving a fresh object would reset it.
          AlertSettings settings = AlertSettings::load(store_);
          settings.mode = c.mode;
          settings.save(store_);
          changed();
          return textReply(alertsReply(c.mode));
        } else if constexpr (std::is_same_v<C, command::Undo>) {
          return undo();
        } else if constexpr (std::is_same_v<C, command::DigestNow>) {
          return digestNow();
        } else if constexpr (std::is_same_v<C, command::More>) {
          return nextPage();
        } else if constexpr (std::is_same_v<C, command::Status>) {
          if (!statusProvider_)
            return textReply("Running.");
          return textReply(statusProvider_());
        } else {
          // Help is the one alternative left for the last branch. A new alternative of Command
          // without a branch of its own lands here and stops the build instead of being answered
          // with the help text.
          static_assert(std::is_same_v<C, command::Help>);
          return textReply(std::string(helpText()));
        }
      },
      command);
}

// Reads the time with the general date resolver and keeps its hour and minute, so a phrase that
// resolves to a day without a time is refused with the hint and the old setting stays.
EngineReply Engine::setDigestTime(const std::string& phrase) {
  const auto resolved = DateResolver::resolve(phrase, clock_.now(), calendar_);
  if (!resolved || !resolved->hasTime)
    return textReply("Try: digest 8am");
  const DateComponents at = calendar_.components(resolved->start);
  // The hour and minute are taken in the engine's calendar, the same one that places today's
  // digest below. The day the phrase resolved to is dropped.
  store_.setSetting("digest_time", DigestTime{at.hour, at.minute}.text());

  // When today's digest time has already passed, today counts as sent, so
  // the first digest at the new time comes tomorrow.
  const auto todaysDigest = calendar_.settingTime(clock_.now(), at.hour, at.minute, 0);
  const Date now = clock_.now();
  // With "digest 8am" sent at 10:00, today's 08:00 has passed and today's key is stored as sent.
  // Sent at 07:00, nothing is stored and today's digest can still come. A time equal to now counts
  // as passed. If the calendar gives no such time today, the key is left alone.
  if (todaysDigest && now >= *todaysDigest)
    store_.setSetting("digest_last", dayKey(now, calendar_));

  return textReply("\u2600\uFE0F Morning digest at " +
                   ReplyFormatter::time(resolved->start, calendar_) + ".");
}

// Takes one page off the waiting ones, so each "more" moves on by one. The marker is added when
// `taken.more` says that others remain; with no page left the reply says so.
EngineReply Engine::nextPage() {
  const TakenPages taken = takePages(1);
  if (taken.pages.empty())
    return textReply("That's everything.");
  std::string text = taken.pages.front();
  if (taken.more)
    text += ReplyFormatter::moreMarker;
  return textReply(std::move(text));
}

}  // namespace pavisk
