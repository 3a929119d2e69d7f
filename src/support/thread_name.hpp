#pragma once

// Names the calling thread, as tools that list threads show it (the first
// 15 bytes). Called by the thread itself: naming another thread makes the C
// library open a file of /proc without close-on-exec, which a program started
// on another thread at that moment would keep.

#include <pthread.h>

#include <string>

namespace pavisk {

inline void nameThisThread(const std::string& name) {
  pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
}

}  // namespace pavisk
