#include "platform/http/curl_handles.hpp"

#include <mutex>

namespace pavisk {

void initialiseCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace pavisk
