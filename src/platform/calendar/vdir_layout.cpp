#include "platform/calendar/vdir_layout.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <limits>

#include "platform/calendar/atomic_file.hpp"
#include "platform/calendar/ics_document.hpp"
#include "support/fnv1a.hpp"

namespace pavisk::calendar_detail {
namespace fs = std::filesystem;
namespace {

bool safeFileStem(const std::string& uid) {
  return !uid.empty() && uid.size() < 120 && uid.front() != '.' &&
         std::all_of(uid.begin(), uid.end(), [](char c) {
           return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-' || c == '_' ||
                  c == '.' || c == '@';
         });
}

// The names in `dir` that `keep` keeps, in the order the folder lists
// them; none when it cannot be listed.
std::vector<std::string> folderNamesKept(const fs::path& dir,
                                       const std::function<bool(const std::string&)>& keep) {
  std::vector<std::string> names;
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) {
    return names;
  }
  while (const dirent* e = ::readdir(d)) {
    std::string name = e->d_name;
    if (keep(name)) {
      names.push_back(std::move(name));
    }
  }
  ::closedir(d);
  return names;
}

}  // namespace

const Logger& calendarStoreLog() {
  static const Logger logger(std::string(kBundleIdentifier), "calendar");
  return logger;
}

bool isItemFileName(const std::string& name) {
  return name.size() > 4 && name.front() != '.' && name.compare(name.size() - 4, 4, ".ics") == 0;
}

std::vector<std::string> subfolders(const fs::path& dir) {
  std::vector<std::string> out;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    std::error_code ec2;
    if (!name.empty() && name.front() != '.' && it->is_directory(ec2)) {
      out.push_back(name);
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::string collectionIdIn(const std::string& account, const std::string& name) {
  return account == kRootAccount ? name : account + "/" + name;
}

namespace {

// What a folder holds that tells a calendar from a folder of calendars:
// its item files, a collection's displayname or color, and its folders
// (dot-names aside).
struct FolderLook {
  size_t itemFiles = 0;
  std::string firstItemFile;
  bool collectionFiles = false;
  std::vector<std::string> folders;
};

bool isFolderEntry(const fs::path& dir, const dirent& e) {
  if (e.d_type == DT_DIR) {
    return true;
  }
  if (e.d_type != DT_UNKNOWN && e.d_type != DT_LNK) {
    return false;
  }
  std::error_code ec;
  return fs::is_directory(dir / e.d_name, ec);
}

// One listing of `dir`; `untilAnything`: it stops at the first thing it finds.
FolderLook lookInto(const fs::path& dir, bool untilAnything = false) {
  FolderLook look;
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) {
    return look;
  }
  while (const dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (name.empty() || name.front() == '.') {
      continue;
    }
    if (isItemFileName(name)) {
      if (look.itemFiles++ == 0) {
        look.firstItemFile = name;
      }
    } else if (name == "displayname" || name == "color") {
      look.collectionFiles = true;
    } else if (isFolderEntry(dir, *e)) {
      look.folders.push_back(name);
    } else {
      continue;
    }
    if (untilAnything) {
      break;
    }
  }
  ::closedir(d);
  return look;
}

// Whether a folder holds anything of a calendar: an item file, a
// displayname or color, or a folder (of collections).
bool holdsCalendarParts(const fs::path& dir) {
  const FolderLook look = lookInto(dir, true);
  return look.itemFiles > 0 || look.collectionFiles || !look.folders.empty();
}

// Whether the item file `name` in `dir` is an item as calendar programs
// write one: a file of one item (its overrides aside) named after its UID.
// An export is named by whoever made it.
bool namedAfterItsItem(const fs::path& dir, const std::string& name) {
  constexpr size_t kMaxItemFile = 1024 * 1024;
  std::error_code ec;
  const std::optional<std::string> text = readFileUpTo(dir / name, kMaxItemFile, ec);
  if (!text) {
    return false;
  }
  const ics::TolerantParse parsed = ics::parseTolerant(*text);
  if (!parsed.calendar) {
    return false;
  }
  std::optional<std::string> uid;
  for (const ics::Component& child : parsed.calendar->children) {
    if (child.name != "VEVENT" && child.name != "VTODO") {
      continue;
    }
    const ics::Property* property = child.find("UID");
    if (property == nullptr || (uid && *uid != property->value)) {
      return false;
    }
    uid = property->value;
  }
  const std::string stem = fs::path(name).stem().string();
  return uid && (stem == *uid || stem == itemFileStem(*uid));
}

// isCollectionFolder(), of the folder's listing `look`.
bool isCollection(const fs::path& folder, const FolderLook& look) {
  // A displayname or color is a collection's own.
  if (look.collectionFiles) {
    return true;
  }
  if (look.itemFiles == 0) {
    return false;
  }
  if (look.folders.empty()) {
    return true;
  }
  // A folder whose folders hold calendars (or accounts of them) is a tree,
  // whatever lies beside them: an item file at its top is passed over.
  for (const std::string& sub : look.folders) {
    if (holdsCalendarParts(folder / sub)) {
      return false;
    }
  }
  // Its folders hold nothing of a calendar: a folder of calendars that are
  // all empty yet, with an export left at its top, or one calendar with a
  // plain folder in it (an archive). A calendar's items show it: there are
  // several, or the one is named after its UID, as calendar programs name
  // an item's file; a single file of another name is an export.
  return look.itemFiles > 1 || namedAfterItsItem(folder, look.firstItemFile);
}

}  // namespace

bool isCollectionFolder(const fs::path& folder) {
  return isCollection(folder, lookInto(folder));
}

std::vector<std::string> itemFilesIn(const fs::path& dir) {
  std::vector<std::string> names = folderNamesKept(dir, [&dir](const std::string& name) {
    std::error_code ec;
    return isItemFileName(name) && fs::is_regular_file(dir / name, ec);
  });
  std::sort(names.begin(), names.end());
  return names;
}

TreeLayout treeLayout(const fs::path& root, const std::vector<std::string>& accountsInSettings,
                      TreeLayout whenUnclear) {
  const std::vector<std::string> folders = subfolders(root);
  for (const std::string& folder : folders) {
    if (std::find(accountsInSettings.begin(), accountsInSettings.end(), folder) !=
        accountsInSettings.end()) {
      return TreeLayout::accounts;  // one the store made
    }
  }
  bool holdsFolders = false;
  for (const std::string& folder : folders) {
    const FolderLook look = lookInto(root / folder);
    if (isCollection(root / folder, look)) {
      return TreeLayout::collections;
    }
    holdsFolders = holdsFolders || !look.folders.empty();
  }
  return holdsFolders ? TreeLayout::accounts : whenUnclear;
}

bool inCalendars(const std::optional<std::vector<std::string>>& calendars, const std::string& id) {
  return !calendars || std::find(calendars->begin(), calendars->end(), id) != calendars->end();
}

std::string collectionOf(const std::string& rel) {
  // Relative paths are made as "<account>/<collection>/<name>": the part
  // before the last slash, as fs::path's parent_path gives it, without
  // parsing the path.
  size_t slash = rel.rfind('/');
  return slash == std::string::npos ? std::string() : rel.substr(0, slash);
}

std::string fileStemOf(const std::string& rel) {
  return fs::path(rel).stem().string();
}

namespace {

std::optional<FileState> stateOf(const struct stat& st) {
  if (!S_ISREG(st.st_mode)) {
    return std::nullopt;
  }
  return FileState{static_cast<uintmax_t>(st.st_size),
                   static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
                   st.st_ino, st.st_dev};
}

}  // namespace

std::optional<FileState> statFile(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    return std::nullopt;
  }
  return stateOf(st);
}

std::optional<FileState> statFileAt(int dirFd, const char* name) {
  struct stat st {};
  if (::fstatat(dirFd, name, &st, 0) != 0) {
    return std::nullopt;
  }
  return stateOf(st);
}

std::vector<std::string> dotNames(const fs::path& dir) {
  return folderNamesKept(dir, [](const std::string& name) {
    return name.starts_with('.') && name != "." && name != "..";
  });
}

std::optional<std::string> readSmallFile(const fs::path& path) {
  std::error_code ignored;
  return readFileUpTo(path, std::numeric_limits<size_t>::max(), ignored);
}

std::optional<std::string> readFileUpTo(const fs::path& path, size_t maxBytes,
                                        std::error_code& error) {
  error.clear();
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = std::error_code(errno, std::generic_category());
    return std::nullopt;
  }
  std::string out;
  // Sized once for the whole file (an index file is megabytes).
  struct stat st {};
  if (::fstat(fd, &st) == 0 && st.st_size > 0) {
    out.reserve(std::min(static_cast<size_t>(st.st_size), maxBytes) + 1);
  }
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n < 0) {
      error = std::error_code(errno, std::generic_category());
      break;
    }
    if (n == 0) {
      break;
    }
    if (out.size() + static_cast<size_t>(n) > maxBytes) {
      error = std::make_error_code(std::errc::file_too_large);
      break;
    }
    out.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  if (error) {
    return std::nullopt;
  }
  return out;
}

std::string identifierFor(std::string_view key) {
  uint64_t a = fnv1a(key);
  uint64_t b = fnv1a(key, 0x84222325cbf29ce4ULL ^ a);
  // 8-4-4-4-12 upper-case hex digits: a's 16, then b's top 16 bits and its
  // low 48 (an identifier is made for every item the index takes in).
  static constexpr char kIdentifierDigits[] = "0123456789ABCDEF";
  std::string id(36, '-');
  auto put = [&id](size_t at, uint64_t value, int digits) {
    for (int i = digits - 1; i >= 0; --i, value >>= 4) {
      id[at + static_cast<size_t>(i)] = kIdentifierDigits[value & 0xF];
    }
  };
  put(0, a >> 32, 8);
  put(9, (a >> 16) & 0xFFFF, 4);
  put(14, a & 0xFFFF, 4);
  put(19, b >> 48, 4);
  put(24, b & 0xFFFFFFFFFFFFULL, 12);
  return id;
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
