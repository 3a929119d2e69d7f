#pragma once

// A limit of one holder per processor on some heavy work (decoding and
// recognising a picture, a voice note): callers beyond it wait for a holder
// to let go. One instance per kind of work, shared by the whole process.

#include <algorithm>
#include <cstddef>
#include <semaphore>
#include <thread>

namespace pavisk {

class ProcessorSlots {
 public:
  ProcessorSlots()
      : slots_(std::clamp<std::ptrdiff_t>(std::thread::hardware_concurrency(), 1, kMost)) {}
  ProcessorSlots(const ProcessorSlots&) = delete;
  ProcessorSlots& operator=(const ProcessorSlots&) = delete;

  // One slot, held while it lives.
  class Held {
   public:
    explicit Held(ProcessorSlots& slots) : slots_(slots) { slots_.slots_.acquire(); }
    ~Held() { slots_.slots_.release(); }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;

   private:
    ProcessorSlots& slots_;
  };

 private:
  static constexpr std::ptrdiff_t kMost = 256;
  std::counting_semaphore<kMost> slots_;
};

}  // namespace pavisk
