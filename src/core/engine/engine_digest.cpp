// The digest: today's list and, when the user wants items added on other
// devices announced in the digest, the items added elsewhere since a date.
// The alert service asks for it once a day; the digest command at any time.

#include <exception>
#include <string>

#include "core/engine/alert_settings.hpp"
#include "core/engine/engine.hpp"
#include "core/store/app_store.hpp"
#include "support/core_log.hpp"
#include "support/civil_days.hpp"

namespace pavisk {

namespace {

// How many items added elsewhere the digest names before it counts the rest.
constexpr std::size_t kAddedShown = 8;

}  // namespace

EngineReply Engine::digestReply(const std::optional<Date>& newSince, std::string_view icon) {
  EngineReply reply = list(list_filter::Today{});
  reply.text = std::string(icon) + " " + reply.text;
  if (!newSince)
    return reply;
  const std::vector<IndexRow> added = store_.externalItems(*newSince);
  if (added.empty())
    return reply;
  reply.text += "\n\U0001F195 Added elsewhere:";
  for (std::size_t i = 0; i < added.size() && i < kAddedShown; ++i) {
    reply.text += "\n\u2022 " + added[i].title;
    // The item index keeps an empty list name for an item in no list.
    if (added[i].listName && !added[i].listName->empty())
      reply.text += " (" + *added[i].listName + ")";
  }
  if (added.size() > kAddedShown)
    reply.text += "\n\u2026and " + std::to_string(added.size() - kAddedShown) + " more";
  return reply;
}

Engine::ScheduledDigest Engine::digest(const std::optional<Date>& newSince) {
  try {
    return ScheduledDigest{paginate(digestReply(newSince, "\u2600\uFE0F")), false};
  } catch (const std::exception& e) {
    CoreLog::record("make digest", CoreLog::engine(), e);
    return ScheduledDigest{textReply("\u26A0\uFE0F " + describeError(e)), true};
  }
}

EngineReply Engine::digestNow() {
  std::optional<Date> since;
  if (AlertSettings::load(store_).announce == AnnounceMode::digest)
    since = store_.dateSetting("digest_sent_at").value_or(clock_.now().adding(-kSecondsPerDay));
  return digestReply(since, "\U0001F4CB");
}

}  // namespace pavisk
