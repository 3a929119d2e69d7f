#include "support/worker_pool.hpp"

#include <algorithm>
#include <exception>

#include "support/core_log.hpp"
#include "support/thread_name.hpp"

namespace pavisk {

WorkerPool::WorkerPool(std::string name, std::size_t maxThreads)
    : name_(std::move(name)), maxThreads_(std::max<std::size_t>(1, maxThreads)) {}

WorkerPool::~WorkerPool() {
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    threads.swap(threads_);
  }
  wake_.notify_all();
  for (auto& thread : threads)
    thread.join();
}

void WorkerPool::post(std::function<void()> work) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_)
      return;
    work_.push_back(std::move(work));
    // Every started thread is busy or already has waiting work to take.
    if (work_.size() + busy_ > threads_.size() && threads_.size() < maxThreads_) {
      threads_.emplace_back([this] {
        nameThisThread(name_);
        run();
      });
    }
  }
  wake_.notify_one();
}

std::size_t WorkerPool::threadCount() const {
  std::lock_guard lock(mutex_);
  return threads_.size();
}

void WorkerPool::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [&] { return stopping_ || !work_.empty(); });
    if (work_.empty())
      return;  // stopping, and everything posted before has run
    std::function<void()> next = std::move(work_.front());
    work_.pop_front();
    ++busy_;
    lock.unlock();
    // As on a SerialQueue: nobody to hand an exception to, so it is logged.
    try {
      next();
    } catch (...) {
      CoreLog::record(name_, CoreLog::pipeline(), std::current_exception());
    }
    next = nullptr;  // what the work held goes before the pool is told
    lock.lock();
    --busy_;
  }
}

}  // namespace pavisk
