/*
 * Queues records under one mutex and posts them in batches from a periodic loop. Tracking builds a
 * complete record and appends it, without waiting for the network. flush() copies a batch, posts
 * it with the queue unlocked, and removes the records only after the service accepts them.
 */
#include "app/analytics_client.hpp"

#include <vector>

#include "app/app_log.hpp"
#include "support/random.hpp"

namespace pavisk {

AnalyticsClient::AnalyticsClient(Options options, std::shared_ptr<HttpPosting> poster, Clock& clock)
    : options_(std::move(options)),
      poster_(std::move(poster)),
      clock_(clock),
      loop_("send analytics", clock, options_.flushInterval, options_.flushInterval,
            [this] { flush(); }) {
  // Started in the body, when all members exist, because the loop's thread calls flush() on this
  // object.
  loop_.start();
}

AnalyticsClient::~AnalyticsClient() {
  loop_.stop();
}

void AnalyticsClient::registerSuperProperties(const Json& properties) {
  std::lock_guard lock(mutex_);
  for (auto it = properties.begin(); it != properties.end(); ++it)
    superProperties_[it.key()] = it.value();
}

// The id and time are set when the record is made, not when it is sent, so a resent record keeps
// both. It needs no lock, as the options are const.
Json AnalyticsClient::recordHead(std::string_view type) const {
  Json record = Json::object();
  record["type"] = type;
  record["id"] = randomUuid();
  record["distinctID"] = options_.distinctID;
  record["time"] = clock_.now().secondsSince1970();
  return record;
}

void AnalyticsClient::track(const std::string& name, const Json& properties) {
  Json record = recordHead("event");
  record["name"] = name;
  Json all;
  {
    std::lock_guard lock(mutex_);
    all = superProperties_;
  }
  // The event's own values are written last and win: a super property "build" of "0" gives way to
  // an event's "7".
  for (auto it = properties.begin(); it != properties.end(); ++it)
    all[it.key()] = it.value();
  record["properties"] = std::move(all);
  enqueue(std::move(record));
}

void AnalyticsClient::setProfile(const Json& properties) {
  Json record = recordHead("profile");
  record["set"] = properties;
  enqueue(std::move(record));
}

void AnalyticsClient::enqueue(Json record) {
  std::lock_guard lock(mutex_);
  // Sequence numbers are given under the lock, so they rise from front to back of the queue;
  // flush() relies on that order.
  queue_.push_back({nextSequence_++, std::move(record)});
  while (queue_.size() > kMaxQueued)
    queue_.pop_front();
}

void AnalyticsClient::flush() {
  // Held for the whole flush, so that two callers cannot send the same batch. With 120 records
  // queued, the passes send 50, 50 and 20, and the next finds nothing and ends.
  std::lock_guard flushing(flushing_);
  while (true) {
    // The oldest records, copied: the queue may grow (or overflow) while
    // the batch is on its way.
    Json records = Json::array();
    std::uint64_t last = 0;
    {
      std::lock_guard lock(mutex_);
      for (std::size_t i = 0; i < queue_.size() && i < kBatchSize; ++i) {
        records.push_back(queue_[i].value);
        last = queue_[i].sequence;
      }
    }
    if (records.empty())
      break;
    Json batch = Json::object();
    batch["token"] = options_.token;
    batch["geolocate"] = options_.geolocate;
    batch["records"] = std::move(records);
    JsonWriteOptions writing;
    writing.escapeSlashes = false;
    const HttpPostResult result =
        poster_->post({options_.serviceAddress, "application/json", jsonText(batch, writing),
                       options_.timeoutSeconds});
    std::lock_guard lock(mutex_);
    if (!result.accepted()) {
      // Kept for the next flush; said once until a batch goes through.
      if (!failing_) {
        AppLog::record("send analytics", AppLog::app(),
                       result.error.empty()
                           ? "the service answered " + std::to_string(result.statusCode)
                           : result.error);
      }
      failing_ = true;
      break;
    }
    failing_ = false;
    // Removal goes by sequence, not by count. If records 1 to 50 are being sent and an overflow
    // drops 1 to 10 meanwhile, this removes 11 to 50; popping 50 would also lose 51 to 60, which
    // were not sent.
    while (!queue_.empty() && queue_.front().sequence <= last)
      queue_.pop_front();
  }
  {
    std::lock_guard lock(mutex_);
    // Flushes that failed or found nothing count too.
    ++flushes_;
  }
  flushed_.notify_all();
}

std::size_t AnalyticsClient::queued() const {
  std::lock_guard lock(mutex_);
  return queue_.size();
}

std::uint64_t AnalyticsClient::flushes() const {
  std::lock_guard lock(mutex_);
  return flushes_;
}

// `count` is a total since construction, so one already reached returns at once. There is no
// timeout.
void AnalyticsClient::awaitFlushes(std::uint64_t count) const {
  std::unique_lock lock(mutex_);
  flushed_.wait(lock, [&] { return flushes_ >= count; });
}

}  // namespace pavisk
