/*
 * Runs posted work one item at a time on the looping thread: post() queues an item and writes to
 * an eventfd, which ends the poll in wait(). Between items runUntil() asks its condition, then the
 * quit flag, and sleeps when the queue is empty. A stop signal comes in through a signalfd, and
 * takeWakeups() turns it into the quit flag.
 */
#include "app/main_loop.hpp"

#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <stdexcept>

namespace pavisk {

MainLoop::MainLoop() {
  wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wakeFd_ < 0)
    throw std::runtime_error("the main loop cannot make its wake-up descriptor");
}

MainLoop::~MainLoop() {
  ::close(wakeFd_);
  if (signalFd_ >= 0)
    ::close(signalFd_);
}

void MainLoop::post(std::function<void()> work) {
  {
    std::lock_guard lock(mutex_);
    work_.push_back(std::move(work));
  }
  const std::uint64_t one = 1;
  [[maybe_unused]] ssize_t n = ::write(wakeFd_, &one, sizeof one);
}

bool MainLoop::stopOnSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  // A signalfd receives just blocked signals; left unblocked, SIGTERM would end the process by its
  // default action.
  if (::pthread_sigmask(SIG_BLOCK, &signals, nullptr) != 0)
    return false;
  signalFd_ = ::signalfd(-1, &signals, SFD_CLOEXEC | SFD_NONBLOCK);
  return signalFd_ >= 0;
}

void MainLoop::quit() {
  quitting_ = true;
  const std::uint64_t one = 1;
  [[maybe_unused]] ssize_t n = ::write(wakeFd_, &one, sizeof one);
}

std::optional<std::function<void()>> MainLoop::next() {
  std::lock_guard lock(mutex_);
  if (work_.empty())
    return std::nullopt;
  // Taken out under the lock but run by the caller after it is released, so an item can itself
  // call post().
  auto work = std::move(work_.front());
  work_.pop_front();
  return work;
}

void MainLoop::wait() {
  {
    // An item posted after this check leaves the eventfd readable, so the poll below returns at
    // once.
    std::lock_guard lock(mutex_);
    if (!work_.empty())
      return;
  }
  if (waiter_) {
    waiter_();
    return;
  }
  pollfd fds[2] = {{wakeFd_, POLLIN, 0}, {signalFd_, POLLIN, 0}};
  const nfds_t count = signalFd_ >= 0 ? 2 : 1;
  if (::poll(fds, count, -1) < 0)
    return;  // EINTR: look again
  takeWakeups();
}

void MainLoop::takeWakeups() {
  // Both descriptors are non-blocking: reading one that is not ready fails
  // with EAGAIN and changes nothing.
  std::uint64_t value = 0;
  [[maybe_unused]] ssize_t n = ::read(wakeFd_, &value, sizeof value);
  if (signalFd_ >= 0) {
    signalfd_siginfo info{};
    if (::read(signalFd_, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
      signal_ = static_cast<int>(info.ssi_signo);
      quitting_ = true;
    }
  }
}

bool MainLoop::idle() {
  std::lock_guard lock(mutex_);
  return work_.empty();
}

bool MainLoop::runUntil(const std::function<bool()>& done) {
  for (;;) {
    // Asked before the quit flag: a condition met by the item that also called quit() still gives
    // true.
    if (done())
      return true;
    if (quitting_)
      return false;
    if (auto work = next()) {
      (*work)();
      continue;
    }
    wait();
  }
}

int MainLoop::run() {
  runUntil([] { return false; });
  return signal_;
}

int MainLoop::runPending() {
  int count = 0;
  // Items posted by these items run and count too.
  while (auto work = next()) {
    (*work)();
    ++count;
  }
  return count;
}

}  // namespace pavisk
