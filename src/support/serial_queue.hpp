#pragma once

// Executors and serial queues: the ground the program's actors stand on.
//
// An actor is a class that runs its top-level entries one at a time, in the
// order they arrive, on a SerialQueue of its own. Callers get the result back
// either as a std::future or as a callback posted to an executor of their
// choosing (the main loop, usually); an exception thrown by the work travels
// with the result and is rethrown by get(). A mutex would not do: it is not
// first come, first served.

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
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
// A caller that waits for its work anyway may run it on its own thread
// instead, when nothing is queued or running (call(), tryTurn()): it is then
// the queue's entry, and what is posted meanwhile waits for it. The
// destructor runs what was already posted, then joins the thread; work
// posted after that is dropped.
class SerialQueue final : public Executor {
 public:
  // The calling thread's turn as the queue's entry (see tryTurn()): while it
  // lives, nothing else of the queue runs and isCurrent() holds on that
  // thread; work posted meanwhile runs on the queue's thread after it ends.
  class Turn {
   public:
    Turn(Turn&& other) noexcept : queue_(std::exchange(other.queue_, nullptr)) {}
    Turn& operator=(Turn&& other) noexcept {
      if (this != &other) {
        end();
        queue_ = std::exchange(other.queue_, nullptr);
      }
      return *this;
    }
    Turn(const Turn&) = delete;
    Turn& operator=(const Turn&) = delete;
    ~Turn() { end(); }

   private:
    friend class SerialQueue;
    explicit Turn(SerialQueue& queue) : queue_(&queue) {}
    void end() {
      if (queue_ != nullptr)
        std::exchange(queue_, nullptr)->endTurn();
    }
    SerialQueue* queue_;
  };

  // `name` shows in log lines and as the thread's name (first 15 bytes).
  explicit SerialQueue(std::string name);
  ~SerialQueue() override;
  SerialQueue(const SerialQueue&) = delete;
  SerialQueue& operator=(const SerialQueue&) = delete;

  void post(std::function<void()> work) override;

  // The calling thread's turn when the queue is idle (nothing queued or
  // running, not being destroyed); none otherwise. Taking it wakes no
  // thread: the caller runs the entry itself, in its place in the order.
  std::optional<Turn> tryTurn();

  // True on the thread that runs this queue's entry now (the queue's own,
  // or a caller's during its turn): an entry that calls another entry of
  // the same actor must call it directly, since waiting for it would never
  // end.
  bool isCurrent() const { return runner_.load() == std::this_thread::get_id(); }

  // Runs `work` on the queue; the future holds its result or its exception.
  template <typename F>
  auto submit(F work) -> std::future<std::invoke_result_t<F>> {
    using R = std::invoke_result_t<F>;
    auto task = std::make_shared<std::packaged_task<R()>>(std::move(work));
    auto future = task->get_future();
    post([task] { (*task)(); });
    return future;
  }

  // Runs `work` as the queue's entry and waits for it: returns its result
  // or rethrows its exception. On an idle queue it runs at once on the
  // calling thread (a turn: no thread is woken on the way and back), else on
  // the queue after what was posted before. Called from the queue's entry,
  // it runs the work at once, since waiting for the queue there would never
  // end.
  template <typename F>
  auto call(F work) -> std::invoke_result_t<F> {
    if (isCurrent())
      return work();
    if (const auto turn = tryTurn())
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
  void endTurn();

  std::string name_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> work_;
  bool stopping_ = false;
  // An entry runs (on the queue's thread or in a caller's turn); guarded by
  // mutex_.
  bool busy_ = false;
  // The thread that runs the entry now; none between entries.
  std::atomic<std::thread::id> runner_{};
  std::thread thread_;
};

}  // namespace pavisk
