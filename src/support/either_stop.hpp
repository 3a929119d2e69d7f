#pragma once

// One stop token for a wait that two owners may end: the service's own (the
// program quits) and the caller's (the caller is going away).

#include <stop_token>

namespace pavisk {

class EitherStop {
 public:
  // A stop requested on either token, before or after this is made, is
  // requested on token().
  EitherStop(const std::stop_token& first, const std::stop_token& second)
      : first_(first, Forward{source_}), second_(second, Forward{source_}) {}
  EitherStop(const EitherStop&) = delete;
  EitherStop& operator=(const EitherStop&) = delete;

  std::stop_token token() const { return source_.get_token(); }

 private:
  struct Forward {
    std::stop_source source;
    void operator()() noexcept { source.request_stop(); }
  };

  std::stop_source source_;  // first: the callbacks below forward to it
  std::stop_callback<Forward> first_;
  std::stop_callback<Forward> second_;
};

}  // namespace pavisk
