#pragma once

// The usage-analytics client: it queues the events and profile updates of
// one installation and sends them to the analytics service in batches, every
// `flushInterval` seconds on the clock, from a thread of its own.
//
// One batch is a POST of a JSON object to the service address:
//   {"token": <project token>, "geolocate": false, "records": [<record>...]}
// with at most kBatchSize records, oldest first. A record is
//   {"type": "event", "id": <uuid>, "distinctID": <install id>,
//    "time": <seconds since 1970>, "name": <event>, "properties": {...}}
// (the super properties first, then the event's own) or
//   {"type": "profile", "id": ..., "distinctID": ..., "time": ..., "set": {...}}.
// A batch the service does not take (no answer, or a status other than 2xx)
// stays queued, in order, and goes again at the next flush with the same
// record ids, so nothing is lost and the service can drop a record it got
// twice; a record leaves the queue only once a batch holding it was taken.
// The queue keeps at most kMaxQueued records; beyond that the oldest go.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

#include "ports/http_posting.hpp"
#include "support/clock.hpp"
#include "support/json.hpp"
#include "support/periodic_loop.hpp"

namespace pavisk {

class AnalyticsClient {
 public:
  struct Options {
    std::string token;
    std::string serviceAddress;
    // The installation's id: every record carries it.
    std::string distinctID;
    double flushInterval = 60;
    // Whether the service may derive a location from the sender's address.
    bool geolocate = false;
    double timeoutSeconds = 10;
  };

  static constexpr std::size_t kBatchSize = 50;
  static constexpr std::size_t kMaxQueued = 5000;

  // Starts the loop: the first flush comes one interval from now.
  AnalyticsClient(Options options, std::shared_ptr<HttpPosting> poster, Clock& clock);
  // Stops the loop (a flush under way finishes); what is still queued goes.
  ~AnalyticsClient();
  AnalyticsClient(const AnalyticsClient&) = delete;
  AnalyticsClient& operator=(const AnalyticsClient&) = delete;

  // These travel with every event tracked afterwards; a later value of the
  // same name replaces the earlier one.
  void registerSuperProperties(const Json& properties);
  // Queues an event; `properties` is a JSON object.
  void track(const std::string& name, const Json& properties = Json::object());
  // Queues an update of the installation's profile record.
  void setProfile(const Json& properties);

  // Sends what is queued, batch after batch, until the queue is empty or a
  // batch is not taken. The loop calls it; one flush runs at a time.
  void flush();

  std::size_t queued() const;
  // Flushes finished so far, and a wait until `count` have.
  std::uint64_t flushes() const;
  void awaitFlushes(std::uint64_t count) const;

 private:
  struct Record {
    std::uint64_t sequence = 0;
    Json value;
  };
  void enqueue(Json record);
  Json recordHead(std::string_view type) const;

  const Options options_;
  std::shared_ptr<HttpPosting> poster_;
  Clock& clock_;

  mutable std::mutex mutex_;
  mutable std::condition_variable flushed_;
  Json superProperties_ = Json::object();
  std::deque<Record> queue_;
  std::uint64_t nextSequence_ = 1;
  std::uint64_t flushes_ = 0;
  // A failed delivery is logged once until one succeeds again.
  bool failing_ = false;

  std::mutex flushing_;
  // Declared last: stopped and joined before the rest goes.
  PeriodicLoop loop_;
};

}  // namespace pavisk
