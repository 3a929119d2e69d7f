#pragma once

// What every libcurl transfer of the program starts from: the library's
// one-time set-up, a new transfer, and owning handles for a transfer and a
// header list. Included by the .cpp files that talk to libcurl only.

#include <curl/curl.h>

#include <memory>

namespace pavisk {

// Sets up libcurl once for the whole program, on the first transfer rather
// than at start: it initialises the TLS library, whose tables take megabytes
// a program that never fetches or posts does not need. A second thread's
// call waits until the first one is done.
void initialiseCurlOnce();

struct CurlEasyDeleter {
  void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct CurlListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

using CurlEasyHandle = std::unique_ptr<CURL, CurlEasyDeleter>;
using CurlStringList = std::unique_ptr<curl_slist, CurlListDeleter>;

// A new transfer (empty when libcurl cannot make one) whose connections are
// closed on exec from the moment they are made: libcurl makes its sockets
// without that, and a program started meanwhile would keep them open.
CurlEasyHandle newCurlTransfer();

}  // namespace pavisk
