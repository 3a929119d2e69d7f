#include "platform/calendar/vdir_layout.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "platform/calendar/atomic_file.hpp"
#include "platform/calendar/ics_document.hpp"

namespace pavisk::calendar_detail {
namespace fs = std::filesystem;
namespace {

uint64_t fnv1a(std::string_view s, uint64_t seed) {
  uint64_t h = seed;
  for (unsigned char c : s) {
    h ^= c;
    h *= 1099511628211ULL;
  }
  return h;
}

bool safeFileStem(const std::string& uid) {
  return !uid.empty() && uid.size() < 120 && uid.front() != '.' &&
         std::all_of(uid.begin(), uid.end(), [](char c) {
           return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-' || c == '_' ||
                  c == '.' || c == '@';
         });
}

}  // namespace

const Logger& calendarStoreLog() {
  static const Logger logger(std::string(kBundleIdentifier), "calendar");
  return logger;
}

bool isItemFileName(const std::string& name) {
  return name.size() > 4 && name.front() != '.' && name.compare(name.size() - 4, 4, ".ics") == 0;
}

std::string collectionOf(const std::string& rel) {
  return fs::path(rel).parent_path().string();
}

std::string fileStemOf(const std::string& rel) {
  return fs::path(rel).stem().string();
}

std::optional<FileState> statFile(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    return std::nullopt;
  }
  return FileState{static_cast<uintmax_t>(st.st_size),
                   static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
                   st.st_ino};
}

std::optional<std::string> readSmallFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    return std::nullopt;
  }
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string identifierFor(std::string_view key) {
  uint64_t a = fnv1a(key, 14695981039346656037ULL);
  uint64_t b = fnv1a(key, 0x84222325cbf29ce4ULL ^ a);
  char buf[40];
  std::snprintf(buf, sizeof buf, "%08X-%04X-%04X-%04X-%012llX", static_cast<unsigned>(a >> 32),
                static_cast<unsigned>((a >> 16) & 0xFFFF), static_cast<unsigned>(a & 0xFFFF),
                static_cast<unsigned>(b >> 48),
                static_cast<unsigned long long>(b & 0xFFFFFFFFFFFFULL));
  return buf;
}

std::string newUid() {
  std::string h = ics::upperAscii(randomHex(32));
  return h.substr(0, 8) + "-" + h.substr(8, 4) + "-4" + h.substr(13, 3) + "-A" + h.substr(17, 3) +
         "-" + h.substr(20, 12);
}

std::string itemFileStem(const std::string& uid) {
  return safeFileStem(uid) ? uid : identifierFor(uid);
}

}  // namespace pavisk::calendar_detail
