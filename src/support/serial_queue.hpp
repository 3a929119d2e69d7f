#pragma once

// Executors and serial queues: the ground the program's actors stand on.
//
// An actor is a class that runs its top-level entries one at a time, in the
// order they arrive, on a SerialQueue of its own. Callers get the result back
// either as a std::future or as a callback posted to an executor of their
// choosing (the main loop, usually); an exception thrown by the work travels
// with the result and is rethrown by get(). A mutex would not do: it is not
// first come, first served.

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>

namespace pavisk {

// Somewhere work can be posted to run later, never inside post() itself.
class Executor {
 public:
  virtual ~Executor() = default;
  virtual void post(std::function<void()> work) = 0;
};

// Runs posted work one item at a time in arrival order on a thread of its own.
// The destructor runs what was already posted, then joins the thread; work
// posted after that is dropped.
class SerialQueue final : public Executor {
 public:
  // `name` shows in log lines and as the thread's name (first 15 bytes).
  explicit SerialQueue(std::string name);
  ~SerialQueue() override;
  SerialQueue(const SerialQueue&) = delete;
  SerialQueue& operator=(const SerialQueue&) = delete;

  void post(std::function<void()> work) override;

  // True on this queue's own thread: an entry that calls another entry of the
  // same actor must call it directly, since waiting for it would never end.
  bool isCurrent() const { return std::this_thread::get_id() == thread_.get_id(); }

  // Runs `work` on the queue; the future holds its result or its exception.
  template <typename F>
  auto submit(F work) -> std::future<std::invoke_result_t<F>> {
    using R = std::invoke_result_t<F>;
    auto task = std::make_shared<std::packaged_task<R()>>(std::move(work));
    auto future = task->get_future();
    post([task] { (*task)(); });
    return future;
  }

  // Runs `work` on the queue and waits for it: returns its result or
  // rethrows its exception. Called on the queue's own thread, it runs the
  // work at once, since waiting for the queue there would never end.
  template <typename F>
  auto call(F work) -> std::invoke_result_t<F> {
    if (isCurrent())
      return work();
    return submit(std::move(work)).get();
  }

  // Runs `work` on the queue, then posts `done` to `replyOn` with the
  // finished future (its get() returns the result or rethrows).
  template <typename F, typename Done>
  void submit(F work, Executor& replyOn, Done done) {
    using R = std::invoke_result_t<F>;
    post([work = std::move(work), &replyOn, done = std::move(done)]() mutable {
      std::packaged_task<R()> task(std::move(work));
      auto future = std::make_shared<std::future<R>>(task.get_future());
      task();
      replyOn.post([future, done = std::move(done)]() mutable { done(std::move(*future)); });
    });
  }

 private:
  void run();

  std::string name_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> work_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace pavisk
