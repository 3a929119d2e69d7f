#pragma once

// Waiting in tests for what other threads and processes do: never for time
// itself, and never with a budget that a busy machine could overrun.
//
// No GoogleTest here: the benchmarks use it too.

#include <chrono>
#include <thread>

namespace pavisk::testing {

// How long a test waits for something that must happen (a thread's or a
// program's work, an answer, a file) before it gives up and fails. It only
// bounds a failing test, it measures nothing: the suite must pass on two
// cores of a machine busy with other work, with the sanitizers on, where a
// program's start or a transcription takes many times as long as on a quiet
// machine. Every such wait of the tests uses it, so that none is shorter.
inline constexpr std::chrono::seconds kPatience{180};
// The same in seconds, for time limits given as a number (a program's run).
inline constexpr double kPatienceSeconds = static_cast<double>(kPatience.count());

// Waits for `condition` to hold (checked often) for at most `patience`: for
// what other threads and processes do, never for time itself.
template <class F>
bool eventually(F condition, std::chrono::seconds patience = kPatience) {
  const auto deadline = std::chrono::steady_clock::now() + patience;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

}  // namespace pavisk::testing
