/*
 * Sets up libcurl behind a std::call_once and makes easy handles whose socket callback asks for
 * close-on-exec in the socket() call itself, leaving no gap for a fork in another thread.
 */
#include "platform/http/curl_handles.hpp"

#include <sys/socket.h>

#include <mutex>

namespace pavisk {

namespace {

curl_socket_t openCurlSocketClosedOnExec(void*, curlsocktype, curl_sockaddr* address) {
  const int fd = ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
  return fd < 0 ? CURL_SOCKET_BAD : fd;
}

}  // namespace

void initialiseCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

CurlEasyHandle newCurlTransfer() {
  CurlEasyHandle curl(curl_easy_init());
  if (curl)
    curl_easy_setopt(curl.get(), CURLOPT_OPENSOCKETFUNCTION, &openCurlSocketClosedOnExec);
  return curl;
}

}  // namespace pavisk
