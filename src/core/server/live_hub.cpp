/*
 * Keeps a map from client id to outgoing stream and fans short JSON notices out to those streams.
 * A client enters through subscribe, which queues its hello frame, gets a changed frame from each
 * later broadcast, and leaves through remove, which also finishes its stream. LiveHandler ties the
 * two ends together by pairing the stream with a callback that removes that same id.
 */
#include "core/server/live_hub.hpp"

#include "support/random.hpp"

namespace pavisk {

std::string_view rawValue(LiveScope scope) {
  switch (scope) {
    case LiveScope::items:
      return "items";
    case LiveScope::notes:
      return "notes";
    case LiveScope::health:
      return "health";
  }
  return "items";
}

std::optional<LiveScope> liveScope(std::string_view raw) {
  for (const LiveScope scope : kAllLiveScopes) {
    if (rawValue(scope) == raw)
      return scope;
  }
  return std::nullopt;
}

std::string LiveHub::changedText(std::optional<LiveScope> scope) {
  if (!scope)
    return R"({"type":"changed"})";
  std::string text = R"({"type":"changed","scope":")";
  text += rawValue(*scope);
  text += "\"}";
  return text;
}

LiveHub::LiveHub() = default;

LiveHub::Subscription LiveHub::subscribe() {
  return queue_.call([this] {
    Subscription subscription{randomUuid(), std::make_shared<MessageStream>()};
    subscription.stream->yield(std::string(kHelloText));
    clients_.emplace(subscription.id, subscription.stream);
    return subscription;
  });
}

void LiveHub::remove(const std::string& id) {
  queue_.call([this, &id] {
    const auto found = clients_.find(id);
    if (found == clients_.end())
      return;
    // Erasing drops the map's reference, so this copy keeps the stream alive for finish.
    const auto stream = found->second;
    clients_.erase(found);
    stream->finish();
  });
}

int LiveHub::count() {
  return queue_.call([this] { return static_cast<int>(clients_.size()); });
}

void LiveHub::broadcast(std::optional<LiveScope> scope) {
  const std::string text = changedText(scope);
  queue_.call([this, &text] {
    // A stream that has ended drops the frame; its client leaves when its
    // connection's incoming side ends.
    for (const auto& [id, stream] : clients_)
      stream->yield(text);
  });
}

LiveHandler::Messages LiveHandler::makeMessages() const {
  LiveHub::Subscription subscription = hub_->subscribe();
  // The callback holds a bare hub pointer and its own copy of the id, so the hub must outlive it.
  LiveHub* hub = hub_;
  return {subscription.stream, [hub, id = subscription.id] { hub->remove(id); }};
}

}  // namespace pavisk
