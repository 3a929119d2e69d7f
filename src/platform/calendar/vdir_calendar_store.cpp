#include "platform/calendar/vdir_calendar_store.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <thread>
#include <unordered_map>

#include "core/support/core_log.hpp"
#include "platform/calendar/atomic_file.hpp"
#include "platform/calendar/ics_document.hpp"
#include "platform/calendar/ics_time.hpp"
#include "platform/calendar/item_reader.hpp"
#include "platform/calendar/item_writer.hpp"
#include "platform/calendar/occurrence_expansion.hpp"

namespace pavisk {
namespace fs = std::filesystem;
using calendar_detail::ParsedItem;
using calendar_detail::WriteContext;
using Json = nlohmann::json;

namespace {

constexpr const char* kMetadataFile = "quenbo-calendars.json";
constexpr const char* kProductId = "-//Quenbo//Calendar Store//EN";
constexpr size_t kMaxFileSize = 16 * 1024 * 1024;

const Logger& storeLog() {
  static const Logger logger(std::string(kBundleIdentifier), "calendar");
  return logger;
}

[[noreturn]] void fail(CalendarStoreErrorCode code, const std::string& message) {
  throw CalendarStoreError(code, message);
}

std::string hostZone() {
  if (const char* tz = std::getenv("TZ"); tz != nullptr && *tz != '\0') {
    std::string z = tz[0] == ':' ? tz + 1 : tz;
    if (z.rfind("/usr/share/zoneinfo/", 0) == 0) {
      z = z.substr(20);
    }
    return z;
  }
  std::error_code ec;
  fs::path link = fs::read_symlink("/etc/localtime", ec);
  if (!ec) {
    std::string s = link.string();
    size_t at = s.find("zoneinfo/");
    if (at != std::string::npos) {
      return s.substr(at + 9);
    }
  }
  std::ifstream in("/etc/timezone");
  std::string zone;
  if (in && std::getline(in, zone) && !zone.empty()) {
    return zone;
  }
  return "UTC";
}

uint64_t fnv1a(std::string_view s, uint64_t seed) {
  uint64_t h = seed;
  for (unsigned char c : s) {
    h ^= c;
    h *= 1099511628211ULL;
  }
  return h;
}

// A stable local identifier derived from a text (the UID).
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
  std::string h = calendar_detail::randomHex(32);
  for (char& c : h) {
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return h.substr(0, 8) + "-" + h.substr(8, 4) + "-4" + h.substr(13, 3) + "-A" + h.substr(17, 3) +
         "-" + h.substr(20, 12);
}

bool safeFileStem(const std::string& uid) {
  return !uid.empty() && uid.size() < 120 && uid.front() != '.' &&
         std::all_of(uid.begin(), uid.end(), [](char c) {
           return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-' || c == '_' ||
                  c == '.' || c == '@';
         });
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

std::string trimmed(std::string s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())) != 0) {
    s.pop_back();
  }
  size_t start = 0;
  while (start < s.size() && std::isspace(static_cast<unsigned char>(s[start])) != 0) {
    ++start;
  }
  return s.substr(start);
}

std::optional<CalendarColor> parseColor(const std::string& text) {
  std::string t = trimmed(text);
  if ((t.size() != 7 && t.size() != 9) || t[0] != '#' ||
      !std::all_of(t.begin() + 1, t.end(),
                   [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; })) {
    return std::nullopt;
  }
  auto channel = [&](size_t at) { return std::stoi(t.substr(at, 2), nullptr, 16) / 255.0; };
  CalendarColor c{channel(1), channel(3), channel(5), t.size() == 9 ? channel(7) : 1.0};
  return c;
}

std::string formatColor(const CalendarColor& c) {
  auto byte = [](double v) {
    return static_cast<int>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0));
  };
  char buf[16];
  if (c.alpha < 1.0) {
    std::snprintf(buf, sizeof buf, "#%02x%02x%02x%02x", byte(c.red), byte(c.green), byte(c.blue),
                  byte(c.alpha));
  } else {
    std::snprintf(buf, sizeof buf, "#%02x%02x%02x", byte(c.red), byte(c.green), byte(c.blue));
  }
  return buf;
}

const char* sourceTypeName(SourceType t) {
  switch (t) {
    case SourceType::local:
      return "local";
    case SourceType::exchange:
      return "exchange";
    case SourceType::calDAV:
      return "calDAV";
    case SourceType::mobileMe:
      return "mobileMe";
    case SourceType::subscribed:
      return "subscribed";
    case SourceType::birthdays:
      return "birthdays";
  }
  return "local";
}

SourceType sourceTypeFrom(const std::string& s) {
  for (SourceType t : {SourceType::local, SourceType::exchange, SourceType::calDAV,
                       SourceType::mobileMe, SourceType::subscribed, SourceType::birthdays}) {
    if (s == sourceTypeName(t)) {
      return t;
    }
  }
  return SourceType::local;
}

const char* calendarTypeName(CalendarType t) {
  switch (t) {
    case CalendarType::local:
      return "local";
    case CalendarType::calDAV:
      return "calDAV";
    case CalendarType::exchange:
      return "exchange";
    case CalendarType::subscription:
      return "subscription";
    case CalendarType::birthday:
      return "birthday";
  }
  return "local";
}

std::optional<CalendarType> calendarTypeFrom(const std::string& s) {
  for (CalendarType t : {CalendarType::local, CalendarType::calDAV, CalendarType::exchange,
                         CalendarType::subscription, CalendarType::birthday}) {
    if (s == calendarTypeName(t)) {
      return t;
    }
  }
  return std::nullopt;
}

CalendarType calendarTypeFor(SourceType t) {
  switch (t) {
    case SourceType::local:
      return CalendarType::local;
    case SourceType::exchange:
      return CalendarType::exchange;
    case SourceType::calDAV:
    case SourceType::mobileMe:
      return CalendarType::calDAV;
    case SourceType::subscribed:
      return CalendarType::subscription;
    case SourceType::birthdays:
      return CalendarType::birthday;
  }
  return CalendarType::local;
}

const char* entityName(EntityType t) {
  return t == EntityType::reminder ? "Reminders" : "Calendars";
}

struct FileState {
  uintmax_t size = 0;
  int64_t mtimeNs = 0;
  ino_t inode = 0;
  bool operator==(const FileState&) const = default;
};

std::optional<FileState> statFile(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    return std::nullopt;
  }
  return FileState{static_cast<uintmax_t>(st.st_size),
                   static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
                   st.st_ino};
}

bool isItemFileName(const std::string& name) {
  return name.size() > 4 && name.front() != '.' && name.compare(name.size() - 4, 4, ".ics") == 0;
}

}  // namespace

class VdirCalendarStore::Impl {
 public:
  struct Account {
    SourceType type = SourceType::local;
    std::string title;
  };
  struct Collection {
    std::string account;
    std::string title;
    std::optional<CalendarColor> color;
    std::optional<EntityType> entityType;  // from the metadata
    std::optional<CalendarType> type;
    bool readOnly = false;
    bool readOnlySet = false;
    size_t reminders = 0;
    size_t events = 0;
  };
  struct FileEntry {
    FileState state;
    bool bad = false;
    std::vector<std::string> ids;
  };
  struct Item {
    ParsedItem data;
    std::string file;  // relative path
  };

  VdirCalendarStoreOptions options;
  const ics::Zone* floatingZone = nullptr;
  std::string zoneName;

  mutable std::mutex mutex;
  std::map<std::string, Account> accounts;
  std::map<std::string, Collection> collections;  // by "<account>/<collection>"
  Json metadata = Json::object();
  std::map<std::string, FileEntry> files;
  std::map<std::string, Item> items;
  std::unordered_map<std::string, std::string> uidOwner;  // uid -> id
  AuthorizationStatus access[2] = {AuthorizationStatus::notDetermined,
                                   AuthorizationStatus::notDetermined};
  AccessResponse answers[2] = {{true, std::nullopt}, {true, std::nullopt}};

  // Watching.
  int inotifyFd = -1;
  int wakeFd = -1;
  std::unordered_map<int, std::string> watchDirs;
  std::set<std::string> watchedPaths;
  bool fullScanNeeded = true;
  bool collectionMetaDirty = false;
  std::set<std::string> dirtyFiles;
  bool changePending = false;
  std::atomic<bool> stopping{false};
  std::thread watcher;

  std::mutex observerMutex;
  std::map<StoreObserverToken, std::function<void()>> observers;
  StoreObserverToken nextToken = 1;
  // Held while handlers run, so that a removal can wait for a running one.
  std::mutex dispatchMutex;

  static int index(EntityType t) { return t == EntityType::reminder ? 1 : 0; }

  Date now() const {
    if (options.now) {
      return options.now();
    }
    auto since = std::chrono::system_clock::now().time_since_epoch();
    return Date::fromSecondsSince1970(std::floor(std::chrono::duration<double>(since).count()));
  }

  WriteContext context() const { return WriteContext{floatingZone, zoneName, now()}; }

  bool canRead(EntityType t) const { return access[index(t)] == AuthorizationStatus::fullAccess; }
  void requireWrite(EntityType t) const {
    AuthorizationStatus s = access[index(t)];
    if (s != AuthorizationStatus::fullAccess && s != AuthorizationStatus::writeOnly) {
      fail(CalendarStoreErrorCode::accessDenied,
           std::string("No access to ") + entityName(t) + ".");
    }
  }

  // ---- metadata -------------------------------------------------------

  void loadMetadataLocked() {
    metadata = Json::object();
    if (std::optional<std::string> text = readSmallFile(options.root / kMetadataFile)) {
      Json j = Json::parse(*text, nullptr, false);
      if (j.is_object()) {
        metadata = std::move(j);
      } else {
        CoreLog::record("Reading " + std::string(kMetadataFile), storeLog(), "not a JSON object");
      }
    }
  }

  void saveMetadataLocked() {
    try {
      calendar_detail::writeFileAtomically(options.root / kMetadataFile, metadata.dump(2) + "\n");
    } catch (const std::exception& e) {
      fail(CalendarStoreErrorCode::io,
           std::string("Could not save the calendar settings: ") + e.what());
    }
  }

  Json metaFor(const char* group, const std::string& key) const {
    if (metadata.contains(group) && metadata[group].is_object() && metadata[group].contains(key) &&
        metadata[group][key].is_object()) {
      return metadata[group][key];
    }
    return Json::object();
  }

  void loadCollectionMetaLocked(const std::string& id, Collection& c) {
    fs::path dir = options.root / id;
    std::optional<std::string> name = readSmallFile(dir / "displayname");
    c.title = name ? trimmed(*name) : fs::path(id).filename().string();
    std::optional<std::string> color = readSmallFile(dir / "color");
    c.color = color ? parseColor(*color) : std::nullopt;
    Json m = metaFor("collections", id);
    c.entityType.reset();
    if (m.contains("entityType") && m["entityType"].is_string()) {
      c.entityType = m["entityType"] == "reminder" ? EntityType::reminder : EntityType::event;
    }
    c.type =
        m.contains("type") && m["type"].is_string() ? calendarTypeFrom(m["type"]) : std::nullopt;
    c.readOnlySet = m.contains("readOnly") && m["readOnly"].is_boolean();
    c.readOnly = c.readOnlySet && m["readOnly"].get<bool>();
  }

  // ---- scanning -------------------------------------------------------

  void watchLocked(const std::string& rel) {
    if (inotifyFd < 0 || watchedPaths.contains(rel)) {
      return;
    }
    fs::path path = rel.empty() ? options.root : options.root / rel;
    uint32_t mask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE |
                    IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
    int wd = inotify_add_watch(inotifyFd, path.c_str(), mask);
    if (wd >= 0) {
      watchDirs[wd] = rel;
      watchedPaths.insert(rel);
    }
  }

  static std::vector<std::string> subfolders(const fs::path& dir) {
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

  bool fullScanLocked() {
    bool changed = false;
    loadMetadataLocked();
    watchLocked("");
    std::map<std::string, Account> newAccounts;
    std::set<std::string> seenCollections;
    std::set<std::string> seenFiles;
    for (const std::string& account : subfolders(options.root)) {
      Json m = metaFor("accounts", account);
      Account a;
      a.type = m.contains("type") && m["type"].is_string() ? sourceTypeFrom(m["type"])
                                                           : SourceType::local;
      a.title =
          m.contains("title") && m["title"].is_string() ? m["title"].get<std::string>() : account;
      newAccounts[account] = a;
      watchLocked(account);
      for (const std::string& col : subfolders(options.root / account)) {
        std::string id = account + "/" + col;
        seenCollections.insert(id);
        Collection& c = collections[id];
        c.account = account;
        Collection before = c;
        loadCollectionMetaLocked(id, c);
        changed = changed || before.title != c.title || before.color != c.color;
        watchLocked(id);
        std::error_code ec;
        for (fs::directory_iterator it(options.root / id, ec), end; !ec && it != end;
             it.increment(ec)) {
          std::string name = it->path().filename().string();
          if (isItemFileName(name)) {
            seenFiles.insert(id + "/" + name);
          }
        }
      }
    }
    changed = changed || newAccounts.size() != accounts.size();
    accounts = std::move(newAccounts);
    for (auto it = files.begin(); it != files.end();) {
      std::string rel = it->first;
      ++it;
      if (!seenFiles.contains(rel)) {
        changed = refreshFileLocked(rel) || changed;
      }
    }
    for (auto it = collections.begin(); it != collections.end();) {
      if (!seenCollections.contains(it->first)) {
        it = collections.erase(it);
        changed = true;
      } else {
        ++it;
      }
    }
    for (const std::string& rel : seenFiles) {
      changed = refreshFileLocked(rel) || changed;
    }
    fullScanNeeded = false;
    dirtyFiles.clear();
    collectionMetaDirty = false;
    return changed;
  }

  void dropFileItemsLocked(const std::string& rel, FileEntry& entry) {
    for (const std::string& id : entry.ids) {
      auto it = items.find(id);
      if (it == items.end()) {
        continue;
      }
      auto owner = uidOwner.find(it->second.data.uid);
      if (owner != uidOwner.end() && owner->second == id) {
        uidOwner.erase(owner);
      }
      auto col = collections.find(fs::path(rel).parent_path().string());
      if (col != collections.end()) {
        (it->second.data.isReminder ? col->second.reminders : col->second.events)--;
      }
      items.erase(it);
    }
    entry.ids.clear();
  }

  // Brings one file's entry up to date. True when the index changed.
  bool refreshFileLocked(const std::string& rel) {
    fs::path path = options.root / rel;
    std::optional<FileState> state = statFile(path);
    auto it = files.find(rel);
    if (!state) {
      if (it == files.end()) {
        return false;
      }
      dropFileItemsLocked(rel, it->second);
      files.erase(it);
      return true;
    }
    if (it != files.end() && it->second.state == *state) {
      return false;
    }
    std::string colId = fs::path(rel).parent_path().string();
    if (!collections.contains(colId)) {
      return false;  // not inside a known collection (yet)
    }
    FileEntry& entry = files[rel];
    dropFileItemsLocked(rel, entry);
    entry.state = *state;
    entry.bad = false;
    std::string error;
    std::optional<std::vector<ParsedItem>> parsed;
    if (state->size > kMaxFileSize) {
      error = "the file is larger than 16 MB";
    } else if (std::optional<std::string> text = readSmallFile(path)) {
      if (std::optional<ics::Component> doc = ics::parse(*text, &error)) {
        parsed =
            calendar_detail::readItems(*doc, floatingZone, fs::path(rel).stem().string(), &error);
      }
    } else {
      error = "cannot be read";
    }
    if (!parsed) {
      entry.bad = true;
      CoreLog::record("Reading calendar file " + rel, storeLog(), error);
      return true;
    }
    Collection& col = collections[colId];
    for (ParsedItem& p : *parsed) {
      std::string id;
      auto owner = uidOwner.find(p.uid);
      if (owner == uidOwner.end()) {
        id = identifierFor(p.uid);
        uidOwner[p.uid] = id;
      } else {
        id = identifierFor(p.uid + "\n" + rel);
      }
      if (items.contains(id)) {
        continue;  // the same UID twice in one file
      }
      p.reminder.identifier = id;
      p.reminder.calendarIdentifier = colId;
      p.event.identifier = id;
      p.event.calendarIdentifier = colId;
      for (EventRecord& o : p.overrides) {
        o.identifier = id;
        o.calendarIdentifier = colId;
      }
      (p.isReminder ? col.reminders : col.events)++;
      items[id] = Item{std::move(p), rel};
      entry.ids.push_back(id);
    }
    return true;
  }

  void drainInotifyLocked() {
    if (inotifyFd < 0) {
      return;
    }
    alignas(inotify_event) char buf[16384];
    for (;;) {
      ssize_t n = ::read(inotifyFd, buf, sizeof buf);
      if (n <= 0) {
        break;
      }
      for (char* p = buf; p < buf + n;) {
        auto* ev = reinterpret_cast<inotify_event*>(p);
        p += sizeof(inotify_event) + ev->len;
        if ((ev->mask & IN_Q_OVERFLOW) != 0) {
          fullScanNeeded = true;
          continue;
        }
        auto dir = watchDirs.find(ev->wd);
        if (dir == watchDirs.end()) {
          continue;
        }
        if ((ev->mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF)) != 0) {
          if ((ev->mask & IN_IGNORED) != 0) {
            watchedPaths.erase(dir->second);
            watchDirs.erase(dir);
          }
          fullScanNeeded = true;
          continue;
        }
        std::string name = ev->len > 0 ? std::string(ev->name) : std::string();
        size_t depth =
            dir->second.empty()
                ? 0
                : 1 + static_cast<size_t>(std::count(dir->second.begin(), dir->second.end(), '/'));
        if (depth < 2) {
          // The root or an account: folders or the settings file changed.
          if (!name.empty() && name.front() == '.') {
            continue;
          }
          fullScanNeeded = true;
        } else if (isItemFileName(name)) {
          std::string rel = dir->second + "/" + name;
          // A file just made empty by open() is still being written: its
          // close follows. (A link made to a finished file is not empty.)
          if ((ev->mask & IN_CREATE) != 0) {
            std::optional<FileState> created = statFile(options.root / rel);
            if (created && created->size == 0) {
              continue;
            }
          }
          dirtyFiles.insert(std::move(rel));
        } else if (name == "displayname" || name == "color") {
          collectionMetaDirty = true;
        }
      }
    }
  }

  // Applies what changed on disk. True when the index changed.
  bool refreshLocked() {
    drainInotifyLocked();
    if (inotifyFd < 0 || fullScanNeeded) {
      return fullScanLocked();
    }
    bool changed = false;
    if (collectionMetaDirty) {
      collectionMetaDirty = false;
      for (auto& [id, c] : collections) {
        Collection before = c;
        loadCollectionMetaLocked(id, c);
        changed = changed || before.title != c.title || before.color != c.color;
      }
    }
    // Removals first, so that a file moved between folders keeps its identifier.
    std::vector<std::string> dirty(dirtyFiles.begin(), dirtyFiles.end());
    dirtyFiles.clear();
    std::stable_partition(dirty.begin(), dirty.end(),
                          [&](const std::string& rel) { return !statFile(options.root / rel); });
    for (const std::string& rel : dirty) {
      changed = refreshFileLocked(rel) || changed;
    }
    return changed;
  }

  // A refresh from a reader: index changes found here are other programs'
  // changes, reported through the watcher.
  void refreshForReadLocked() const {
    auto* self = const_cast<Impl*>(this);
    if (self->refreshLocked()) {
      self->signalChangeLocked();
    }
  }

  void signalChangeLocked() {
    changePending = true;
    if (wakeFd >= 0) {
      uint64_t one = 1;
      [[maybe_unused]] ssize_t n = ::write(wakeFd, &one, sizeof one);
    }
  }

  // ---- watcher thread --------------------------------------------------

  void runWatcher() {
    using Clock = std::chrono::steady_clock;
    std::optional<Clock::time_point> quietSince;
    auto delay = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(std::max(options.notificationDelay, 0.0)));
    while (!stopping.load()) {
      int timeout = -1;
      if (quietSince) {
        auto left = *quietSince + delay - Clock::now();
        timeout = static_cast<int>(std::max<int64_t>(
            0, std::chrono::duration_cast<std::chrono::milliseconds>(left).count() + 1));
      }
      if (wakeFd < 0) {
        // Without the wake-up descriptor, look at `stopping` now and then.
        timeout = timeout < 0 ? 100 : std::min(timeout, 100);
      }
      pollfd fds[2] = {{wakeFd, POLLIN, 0}, {inotifyFd, POLLIN, 0}};
      int n = ::poll(fds, inotifyFd >= 0 ? 2 : 1, timeout);
      if (stopping.load()) {
        break;
      }
      if (n > 0) {
        if ((fds[0].revents & POLLIN) != 0) {
          uint64_t value = 0;
          [[maybe_unused]] ssize_t r = ::read(wakeFd, &value, sizeof value);
        }
        std::lock_guard lock(mutex);
        if (refreshLocked()) {
          changePending = true;
        }
        if (changePending) {
          changePending = false;
          quietSince = Clock::now();
        }
        continue;
      }
      if (quietSince && Clock::now() >= *quietSince + delay) {
        quietSince.reset();
        notifyObservers();
      }
    }
  }

  // Calls each handler still registered when its turn comes, without the
  // store's locks (a handler may call the store or remove itself).
  void notifyObservers() {
    std::lock_guard dispatch(dispatchMutex);
    std::vector<StoreObserverToken> tokens;
    {
      std::lock_guard lock(observerMutex);
      for (const auto& [token, handler] : observers) {
        tokens.push_back(token);
      }
    }
    for (StoreObserverToken token : tokens) {
      std::function<void()> handler;
      {
        std::lock_guard lock(observerMutex);
        auto it = observers.find(token);
        if (it == observers.end()) {
          continue;
        }
        handler = it->second;
      }
      try {
        handler();
      } catch (const std::exception& e) {
        CoreLog::record("Calendar store-changed handler", storeLog(), e);
      }
    }
  }

  // ---- records ---------------------------------------------------------

  std::optional<CalendarInfo> infoLocked(const std::string& id) const {
    auto it = collections.find(id);
    if (it == collections.end()) {
      return std::nullopt;
    }
    const Collection& c = it->second;
    CalendarInfo info;
    info.identifier = id;
    info.title = c.title;
    auto account = accounts.find(c.account);
    SourceType sourceType = account != accounts.end() ? account->second.type : SourceType::local;
    info.type = c.type.value_or(calendarTypeFor(sourceType));
    info.color = c.color;
    bool readOnly = c.readOnlySet ? c.readOnly
                                  : info.type == CalendarType::subscription ||
                                        info.type == CalendarType::birthday;
    info.allowsContentModifications = !readOnly;
    info.sourceIdentifier = c.account;
    info.entityType = c.entityType.value_or(c.reminders > 0 && c.events == 0 ? EntityType::reminder
                                                                             : EntityType::event);
    return info;
  }

  const Item* itemLocked(const std::string& id) const {
    auto it = items.find(id);
    return it == items.end() ? nullptr : &it->second;
  }

  std::optional<std::string> defaultLocked(EntityType t) const {
    const char* key =
        t == EntityType::reminder ? "defaultReminderCalendar" : "defaultEventCalendar";
    if (metadata.contains(key) && metadata[key].is_string()) {
      std::string id = metadata[key];
      std::optional<CalendarInfo> info = infoLocked(id);
      if (info && info->entityType == t) {
        return id;
      }
    }
    return std::nullopt;
  }

  // The writable collection for a save: the record's, else the default.
  CalendarInfo targetLocked(const std::string& requested, EntityType t) const {
    std::string id = requested;
    if (id.empty()) {
      std::optional<std::string> def = defaultLocked(t);
      if (!def) {
        fail(CalendarStoreErrorCode::invalidArgument, t == EntityType::reminder
                                                          ? "The reminder has no list."
                                                          : "The event has no calendar.");
      }
      id = *def;
    }
    std::optional<CalendarInfo> info = infoLocked(id);
    if (!info) {
      fail(CalendarStoreErrorCode::notFound, "There is no calendar with identifier " + id + ".");
    }
    if (!info->allowsContentModifications) {
      fail(CalendarStoreErrorCode::readOnly, "The calendar \"" + info->title + "\" is read-only.");
    }
    return *info;
  }

  void requireWritableCollection(const std::string& colId) const {
    std::optional<CalendarInfo> info = infoLocked(colId);
    if (info && !info->allowsContentModifications) {
      fail(CalendarStoreErrorCode::readOnly, "The calendar \"" + info->title + "\" is read-only.");
    }
  }

  // ---- files -----------------------------------------------------------

  ics::Component loadDocumentLocked(const std::string& rel) const {
    std::optional<std::string> text = readSmallFile(options.root / rel);
    if (!text) {
      fail(CalendarStoreErrorCode::notFound, "The item's file " + rel + " is gone.");
    }
    std::string error;
    std::optional<ics::Component> doc = ics::parse(*text, &error);
    if (!doc) {
      fail(CalendarStoreErrorCode::io, "The item's file " + rel + " cannot be read: " + error);
    }
    return std::move(*doc);
  }

  void writeDocumentLocked(const std::string& rel, ics::Component doc) {
    calendar_detail::addMissingTimezones(doc);
    try {
      calendar_detail::writeFileAtomically(options.root / rel, ics::serialize(doc));
    } catch (const std::exception& e) {
      fail(CalendarStoreErrorCode::io, std::string("Could not save the item: ") + e.what());
    }
    refreshFileLocked(rel);
    signalChangeLocked();
  }

  void removeFileLocked(const std::string& rel) {
    try {
      calendar_detail::removeFileDurably(options.root / rel);
    } catch (const std::exception& e) {
      fail(CalendarStoreErrorCode::io, std::string("Could not remove the item: ") + e.what());
    }
    refreshFileLocked(rel);
    signalChangeLocked();
  }

  static ics::Component newDocument() {
    ics::Component cal;
    cal.name = "VCALENDAR";
    cal.add("VERSION", "2.0");
    cal.add("PRODID", kProductId);
    return cal;
  }

  std::string newFileName(const std::string& colId, const std::string& uid) const {
    std::string stem = safeFileStem(uid) ? uid : identifierFor(uid);
    std::string rel = colId + "/" + stem + ".ics";
    while (fs::exists(options.root / rel)) {
      rel = colId + "/" + stem + "-" + calendar_detail::randomHex(6) + ".ics";
    }
    return rel;
  }

  static bool belongsTo(const ics::Component& c, const std::string& uid,
                        const std::string& fallback) {
    if (c.name != "VTODO" && c.name != "VEVENT") {
      return false;
    }
    const ics::Property* p = c.find("UID");
    std::string u = p != nullptr && !p->value.empty() ? p->value : fallback;
    return u == uid;
  }

  static ics::Component* masterOf(ics::Component& doc, const std::string& uid,
                                  const std::string& fallback) {
    ics::Component* first = nullptr;
    for (ics::Component& c : doc.children) {
      if (belongsTo(c, uid, fallback)) {
        if (c.find("RECURRENCE-ID") == nullptr) {
          return &c;
        }
        if (first == nullptr) {
          first = &c;
        }
      }
    }
    return first;
  }

  // Writes an edited document for an item, moving the item to `targetCol`
  // when that differs from its folder. Returns the item's new file.
  std::string commitLocked(const Item& item, ics::Component doc, const std::string& targetCol) {
    std::string rel = item.file;
    std::string currentCol = fs::path(rel).parent_path().string();
    if (targetCol == currentCol) {
      writeDocumentLocked(rel, doc);
      return rel;
    }
    std::string fallback = fs::path(rel).stem().string();
    const std::string& uid = item.data.uid;
    // The moved file: the item's components with the calendar's other parts.
    ics::Component moved = doc;
    std::erase_if(moved.children, [&](const ics::Component& c) {
      return (c.name == "VTODO" || c.name == "VEVENT") && !belongsTo(c, uid, fallback);
    });
    ics::Component rest = std::move(doc);
    std::erase_if(rest.children,
                  [&](const ics::Component& c) { return belongsTo(c, uid, fallback); });
    bool restHasItems = std::any_of(rest.children.begin(), rest.children.end(), [](const auto& c) {
      return c.name == "VTODO" || c.name == "VEVENT";
    });
    std::string newRel = newFileName(targetCol, uid);
    calendar_detail::addMissingTimezones(moved);
    try {
      calendar_detail::writeFileAtomically(options.root / newRel, ics::serialize(moved));
      if (restHasItems) {
        calendar_detail::writeFileAtomically(options.root / rel, ics::serialize(rest));
      } else {
        calendar_detail::removeFileDurably(options.root / rel);
      }
    } catch (const std::exception& e) {
      fail(CalendarStoreErrorCode::io, std::string("Could not move the item: ") + e.what());
    }
    refreshFileLocked(rel);
    refreshFileLocked(newRel);
    signalChangeLocked();
    return newRel;
  }

  std::string idOfLocked(const std::string& rel, const std::string& uid) const {
    auto f = files.find(rel);
    if (f != files.end()) {
      for (const std::string& id : f->second.ids) {
        if (items.at(id).data.uid == uid) {
          return id;
        }
      }
    }
    fail(CalendarStoreErrorCode::io, "The saved item could not be read back from " + rel + ".");
  }

  void removeItemLocked(const Item& item) {
    requireWritableCollection(fs::path(item.file).parent_path().string());
    std::string rel = item.file;
    ics::Component doc = loadDocumentLocked(rel);
    std::string fallback = fs::path(rel).stem().string();
    std::string uid = item.data.uid;
    std::erase_if(doc.children,
                  [&](const ics::Component& c) { return belongsTo(c, uid, fallback); });
    bool others = std::any_of(doc.children.begin(), doc.children.end(), [](const auto& c) {
      return c.name == "VTODO" || c.name == "VEVENT";
    });
    if (others) {
      writeDocumentLocked(rel, doc);
    } else {
      removeFileLocked(rel);
    }
  }

  // The occurrence of a repeating event that started at `occurrence`.
  bool hasOccurrenceLocked(const Item& item, Date occurrence) const {
    std::vector<EventRecord> found;
    calendar_detail::expandOccurrences(item.data, occurrence.adding(-1), occurrence.adding(1),
                                       floatingZone, found);
    for (const EventRecord& o : item.data.overrides) {
      if (o.occurrenceDate == occurrence) {
        return true;
      }
    }
    return std::any_of(found.begin(), found.end(),
                       [&](const EventRecord& e) { return e.occurrenceDate == occurrence; });
  }

  // Ends a series before `occurrence`: UNTIL one second earlier, in the form
  // of DTSTART; later exceptions and overrides go with it.
  void endSeriesBefore(ics::Component& doc, ics::Component& master, Date occurrence,
                       const std::string& uid, const std::string& fallback) {
    std::optional<ics::TimeRef> start =
        master.find("DTSTART") ? ics::readTime(*master.find("DTSTART"), doc) : std::nullopt;
    Date until = occurrence.adding(-1);
    std::string untilText;
    if (start && start->wall.isDate) {
      untilText =
          ics::formatWallTime(ics::fromInstant(occurrence.adding(-86400), floatingZone, true));
    } else if (start && start->zone == nullptr) {
      ics::WallTime w = ics::fromInstant(until, floatingZone);
      w.isUtc = false;
      untilText = ics::formatWallTime(w);
    } else {
      untilText = ics::formatWallTime(ics::fromInstant(until, ics::utcZone()));
    }
    for (ics::Property& p : master.properties) {
      if (p.name != "RRULE") {
        continue;
      }
      std::string out;
      std::string_view v = p.value;
      while (!v.empty()) {
        size_t semi = v.find(';');
        std::string part(v.substr(0, semi));
        std::string key = part.substr(0, part.find('='));
        for (char& c : key) {
          c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
        if (key != "UNTIL" && key != "COUNT" && !part.empty()) {
          out += (out.empty() ? "" : ";") + part;
        }
        if (semi == std::string_view::npos) {
          break;
        }
        v.remove_prefix(semi + 1);
      }
      p.value = out + ";UNTIL=" + untilText;
    }
    std::erase_if(doc.children, [&](const ics::Component& c) {
      if (!belongsTo(c, uid, fallback) || c.find("RECURRENCE-ID") == nullptr) {
        return false;
      }
      std::optional<ics::TimeRef> rid = ics::readTime(*c.find("RECURRENCE-ID"), doc);
      return rid && ics::toInstant(*rid, floatingZone) >= occurrence;
    });
  }

  static void collectionCounts(const std::optional<std::vector<std::string>>& calendars,
                               std::set<std::string>& out) {
    if (calendars) {
      out.insert(calendars->begin(), calendars->end());
    }
  }
};

// ---- construction ----------------------------------------------------------

VdirCalendarStore::VdirCalendarStore(VdirCalendarStoreOptions options)
    : impl_(std::make_unique<Impl>()) {
  Impl& d = *impl_;
  d.options = std::move(options);
  d.zoneName = d.options.timeZone.empty() ? hostZone() : d.options.timeZone;
  d.floatingZone = ics::zoneNamed(d.zoneName);
  if (d.floatingZone == nullptr) {
    fail(CalendarStoreErrorCode::invalidArgument, "Unknown time zone " + d.zoneName + ".");
  }
  d.zoneName = ics::plainZoneId(d.zoneName);
  d.access[Impl::index(EntityType::reminder)] = d.options.reminderAccess;
  d.access[Impl::index(EntityType::event)] = d.options.eventAccess;
  std::error_code ec;
  fs::create_directories(d.options.root, ec);
  if (ec || !fs::is_directory(d.options.root)) {
    fail(CalendarStoreErrorCode::io,
         "Could not create the calendar folder " + d.options.root.string() + ".");
  }
  d.inotifyFd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (d.inotifyFd < 0) {
    CoreLog::record("Watching the calendar folder", storeLog(), "inotify is not available");
  }
  d.wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  {
    std::lock_guard lock(d.mutex);
    d.fullScanLocked();
    if (d.options.createDefaultAccount && d.accounts.empty()) {
      fs::create_directories(d.options.root / "local" / "calendar", ec);
      calendar_detail::writeFileAtomically(d.options.root / "local" / "calendar" / "displayname",
                                           "Calendar\n");
      d.metadata["accounts"]["local"] = {{"type", "local"}, {"title", "On This Computer"}};
      d.metadata["collections"]["local/calendar"] = {{"entityType", "event"}};
      d.metadata["defaultEventCalendar"] = "local/calendar";
      d.saveMetadataLocked();
      d.fullScanLocked();
    }
    d.changePending = false;
  }
  d.watcher = std::thread([this] { impl_->runWatcher(); });
}

VdirCalendarStore::~VdirCalendarStore() {
  impl_->stopping.store(true);
  if (impl_->wakeFd >= 0) {
    uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(impl_->wakeFd, &one, sizeof one);
  }
  if (impl_->watcher.joinable()) {
    impl_->watcher.join();
  }
  if (impl_->inotifyFd >= 0) {
    ::close(impl_->inotifyFd);
  }
  if (impl_->wakeFd >= 0) {
    ::close(impl_->wakeFd);
  }
}

// ---- access -----------------------------------------------------------------

void VdirCalendarStore::setAuthorizationStatus(EntityType type, AuthorizationStatus status) {
  std::lock_guard lock(impl_->mutex);
  impl_->access[Impl::index(type)] = status;
}

void VdirCalendarStore::setAccessRequestAnswer(EntityType type, AccessResponse answer) {
  std::lock_guard lock(impl_->mutex);
  impl_->answers[Impl::index(type)] = std::move(answer);
}

AuthorizationStatus VdirCalendarStore::authorizationStatus(EntityType type) const {
  std::lock_guard lock(impl_->mutex);
  return impl_->access[Impl::index(type)];
}

AccessResponse VdirCalendarStore::requestFullAccess(EntityType type) {
  std::lock_guard lock(impl_->mutex);
  AuthorizationStatus& status = impl_->access[Impl::index(type)];
  switch (status) {
    case AuthorizationStatus::fullAccess:
      return {true, std::nullopt};
    case AuthorizationStatus::denied:
    case AuthorizationStatus::restricted:
      return {false, std::nullopt};
    case AuthorizationStatus::notDetermined:
    case AuthorizationStatus::writeOnly: {
      AccessResponse answer = impl_->answers[Impl::index(type)];
      if (answer.error) {
        answer.granted = false;
      }
      if (answer.granted) {
        status = AuthorizationStatus::fullAccess;
      } else if (status == AuthorizationStatus::notDetermined) {
        status = AuthorizationStatus::denied;
      }
      return answer;
    }
  }
  return {false, std::nullopt};
}

// ---- accounts and calendars ------------------------------------------------

std::vector<CalendarSource> VdirCalendarStore::sources() const {
  std::lock_guard lock(impl_->mutex);
  impl_->refreshForReadLocked();
  std::vector<CalendarSource> out;
  for (const auto& [dir, account] : impl_->accounts) {
    out.push_back(CalendarSource{dir, account.type, account.title});
  }
  return out;
}

std::vector<CalendarInfo> VdirCalendarStore::calendars(EntityType type) const {
  std::lock_guard lock(impl_->mutex);
  if (!impl_->canRead(type)) {
    return {};
  }
  impl_->refreshForReadLocked();
  std::vector<CalendarInfo> out;
  for (const auto& [id, c] : impl_->collections) {
    std::optional<CalendarInfo> info = impl_->infoLocked(id);
    if (info && info->entityType == type) {
      out.push_back(*info);
    }
  }
  return out;
}

std::optional<CalendarInfo> VdirCalendarStore::calendar(const std::string& identifier) const {
  std::lock_guard lock(impl_->mutex);
  impl_->refreshForReadLocked();
  std::optional<CalendarInfo> info = impl_->infoLocked(identifier);
  if (!info || !impl_->canRead(info->entityType)) {
    return std::nullopt;
  }
  return info;
}

std::optional<CalendarInfo> VdirCalendarStore::defaultCalendarForNewReminders() const {
  std::lock_guard lock(impl_->mutex);
  if (!impl_->canRead(EntityType::reminder)) {
    return std::nullopt;
  }
  impl_->refreshForReadLocked();
  std::optional<std::string> id = impl_->defaultLocked(EntityType::reminder);
  return id ? impl_->infoLocked(*id) : std::nullopt;
}

std::optional<CalendarInfo> VdirCalendarStore::defaultCalendarForNewEvents() const {
  std::lock_guard lock(impl_->mutex);
  if (!impl_->canRead(EntityType::event)) {
    return std::nullopt;
  }
  impl_->refreshForReadLocked();
  std::optional<std::string> id = impl_->defaultLocked(EntityType::event);
  return id ? impl_->infoLocked(*id) : std::nullopt;
}

CalendarSource VdirCalendarStore::addSource(const std::string& title, SourceType type) {
  std::lock_guard lock(impl_->mutex);
  impl_->refreshLocked();
  std::string dir = calendar_detail::randomHex(12);
  std::error_code ec;
  fs::create_directories(impl_->options.root / dir, ec);
  if (ec) {
    fail(CalendarStoreErrorCode::io, "Could not create the account folder: " + ec.message());
  }
  impl_->metadata["accounts"][dir] = {{"type", sourceTypeName(type)}, {"title", title}};
  impl_->saveMetadataLocked();
  impl_->fullScanLocked();
  impl_->signalChangeLocked();
  return CalendarSource{dir, type, title};
}

void VdirCalendarStore::setCalendarReadOnly(const std::string& id, bool readOnly) {
  std::lock_guard lock(impl_->mutex);
  impl_->refreshLocked();
  if (!impl_->collections.contains(id)) {
    fail(CalendarStoreErrorCode::notFound, "There is no calendar with identifier " + id + ".");
  }
  impl_->metadata["collections"][id]["readOnly"] = readOnly;
  impl_->saveMetadataLocked();
  impl_->fullScanLocked();
  impl_->signalChangeLocked();
}

void VdirCalendarStore::setDefaultCalendar(EntityType type, const std::string& id) {
  std::lock_guard lock(impl_->mutex);
  impl_->refreshLocked();
  if (!impl_->collections.contains(id)) {
    fail(CalendarStoreErrorCode::notFound, "There is no calendar with identifier " + id + ".");
  }
  impl_->metadata[type == EntityType::reminder ? "defaultReminderCalendar"
                                               : "defaultEventCalendar"] = id;
  impl_->saveMetadataLocked();
  impl_->signalChangeLocked();
}

CalendarInfo VdirCalendarStore::saveCalendar(const CalendarInfo& calendar) {
  std::lock_guard lock(impl_->mutex);
  Impl& d = *impl_;
  d.requireWrite(calendar.entityType);
  d.refreshLocked();
  std::string id = calendar.identifier;
  if (id.empty()) {
    auto account = d.accounts.find(calendar.sourceIdentifier);
    if (account == d.accounts.end()) {
      fail(CalendarStoreErrorCode::notFound,
           "There is no account with identifier " + calendar.sourceIdentifier + ".");
    }
    if (account->second.type == SourceType::subscribed ||
        account->second.type == SourceType::birthdays) {
      fail(CalendarStoreErrorCode::readOnly,
           "The account \"" + account->second.title + "\" does not accept new calendars.");
    }
    id = calendar.sourceIdentifier + "/" + calendar_detail::randomHex(16);
    std::error_code ec;
    fs::create_directories(d.options.root / id, ec);
    if (ec) {
      fail(CalendarStoreErrorCode::io, "Could not create the calendar folder: " + ec.message());
    }
    d.metadata["collections"][id] = {
        {"entityType", calendar.entityType == EntityType::reminder ? "reminder" : "event"}};
    if (!d.defaultLocked(calendar.entityType)) {
      d.metadata[calendar.entityType == EntityType::reminder ? "defaultReminderCalendar"
                                                             : "defaultEventCalendar"] = id;
    }
    d.saveMetadataLocked();
  } else {
    if (!d.collections.contains(id)) {
      fail(CalendarStoreErrorCode::notFound, "There is no calendar with identifier " + id + ".");
    }
    d.requireWritableCollection(id);
  }
  try {
    fs::path dir = d.options.root / id;
    std::optional<std::string> name = readSmallFile(dir / "displayname");
    if (!name || trimmed(*name) != calendar.title) {
      calendar_detail::writeFileAtomically(dir / "displayname", calendar.title + "\n");
    }
    std::optional<std::string> color = readSmallFile(dir / "color");
    if (calendar.color) {
      std::string text = formatColor(*calendar.color);
      if (!color || trimmed(*color) != text) {
        calendar_detail::writeFileAtomically(dir / "color", text + "\n");
      }
    } else if (color) {
      calendar_detail::removeFileDurably(dir / "color");
    }
  } catch (const std::exception& e) {
    fail(CalendarStoreErrorCode::io, std::string("Could not save the calendar: ") + e.what());
  }
  d.fullScanLocked();
  d.signalChangeLocked();
  return *d.infoLocked(id);
}

std::optional<std::filesystem::path> VdirCalendarStore::fileOf(const std::string& id) const {
  std::lock_guard lock(impl_->mutex);
  impl_->refreshForReadLocked();
  const Impl::Item* item = impl_->itemLocked(id);
  if (item == nullptr) {
    return std::nullopt;
  }
  return impl_->options.root / item->file;
}

// ---- items -----------------------------------------------------------------

std::optional<CalendarItem> VdirCalendarStore::calendarItem(const std::string& identifier) const {
  std::lock_guard lock(impl_->mutex);
  impl_->refreshForReadLocked();
  const Impl::Item* item = impl_->itemLocked(identifier);
  if (item == nullptr) {
    return std::nullopt;
  }
  if (item->data.isReminder) {
    if (!impl_->canRead(EntityType::reminder)) {
      return std::nullopt;
    }
    return CalendarItem{item->data.reminder};
  }
  if (!impl_->canRead(EntityType::event)) {
    return std::nullopt;
  }
  return CalendarItem{item->data.event};
}

ReminderRecord VdirCalendarStore::saveReminder(const ReminderRecord& reminder) {
  std::unique_lock lock(impl_->mutex);
  Impl& d = *impl_;
  d.requireWrite(EntityType::reminder);
  d.refreshForReadLocked();
  WriteContext context = d.context();
  std::string id = reminder.identifier;
  if (id.empty()) {
    CalendarInfo target = d.targetLocked(reminder.calendarIdentifier, EntityType::reminder);
    std::string uid = newUid();
    ics::Component doc = Impl::newDocument();
    ics::Component todo;
    todo.name = "VTODO";
    todo.add("UID", uid);
    todo.add("CREATED", ics::formatWallTime(ics::fromInstant(context.now, ics::utcZone())));
    doc.children.push_back(std::move(todo));
    calendar_detail::applyReminder(doc, doc.children.back(), reminder, context);
    std::string rel = d.newFileName(target.identifier, uid);
    d.writeDocumentLocked(rel, doc);
    id = d.idOfLocked(rel, uid);
  } else {
    const Impl::Item* item = d.itemLocked(id);
    if (item == nullptr || !item->data.isReminder) {
      fail(CalendarStoreErrorCode::notFound, "There is no reminder with identifier " + id + ".");
    }
    std::string currentCol = fs::path(item->file).parent_path().string();
    d.requireWritableCollection(currentCol);
    std::string targetCol =
        reminder.calendarIdentifier.empty()
            ? currentCol
            : d.targetLocked(reminder.calendarIdentifier, EntityType::reminder).identifier;
    ics::Component doc = d.loadDocumentLocked(item->file);
    ics::Component* todo =
        Impl::masterOf(doc, item->data.uid, fs::path(item->file).stem().string());
    if (todo == nullptr) {
      fail(CalendarStoreErrorCode::notFound, "The reminder is no longer in its file.");
    }
    calendar_detail::applyReminder(doc, *todo, reminder, context);
    std::string uid = item->data.uid;
    std::string rel = d.commitLocked(*item, std::move(doc), targetCol);
    id = d.idOfLocked(rel, uid);
  }
  return d.items.at(id).data.reminder;
}

EventRecord VdirCalendarStore::saveEvent(const EventRecord& event, EventSpan span) {
  std::unique_lock lock(impl_->mutex);
  Impl& d = *impl_;
  d.requireWrite(EntityType::event);
  d.refreshForReadLocked();
  WriteContext context = d.context();
  std::string id = event.identifier;
  std::string nowText = ics::formatWallTime(ics::fromInstant(context.now, ics::utcZone()));
  auto newEventFile = [&](const std::string& colId, const EventRecord& record,
                          ics::Component base) {
    std::string uid = newUid();
    ics::Component doc = Impl::newDocument();
    base.name = "VEVENT";
    base.set("UID", uid);
    base.set("CREATED", nowText).parameters.clear();
    doc.children.push_back(std::move(base));
    calendar_detail::applyEvent(doc, doc.children.back(), record, true, context);
    std::string rel = d.newFileName(colId, uid);
    d.writeDocumentLocked(rel, doc);
    return d.idOfLocked(rel, uid);
  };
  if (id.empty()) {
    CalendarInfo target = d.targetLocked(event.calendarIdentifier, EntityType::event);
    id = newEventFile(target.identifier, event, ics::Component{});
    return d.items.at(id).data.event;
  }
  const Impl::Item* item = d.itemLocked(id);
  if (item == nullptr || item->data.isReminder) {
    fail(CalendarStoreErrorCode::notFound, "There is no event with identifier " + id + ".");
  }
  std::string currentCol = fs::path(item->file).parent_path().string();
  d.requireWritableCollection(currentCol);
  std::string targetCol =
      event.calendarIdentifier.empty()
          ? currentCol
          : d.targetLocked(event.calendarIdentifier, EntityType::event).identifier;
  std::string fallback = fs::path(item->file).stem().string();
  std::string uid = item->data.uid;
  ics::Component doc = d.loadDocumentLocked(item->file);
  ics::Component* master = Impl::masterOf(doc, uid, fallback);
  if (master == nullptr) {
    fail(CalendarStoreErrorCode::notFound, "The event is no longer in its file.");
  }
  bool oneOccurrence =
      item->data.repeating && event.occurrenceDate &&
      !(span == EventSpan::futureEvents && *event.occurrenceDate == item->data.event.startDate);
  if (!oneOccurrence) {
    calendar_detail::applyEvent(doc, *master, event, true, context);
  } else {
    Date occurrence = *event.occurrenceDate;
    if (!d.hasOccurrenceLocked(*item, occurrence)) {
      fail(CalendarStoreErrorCode::notFound, "The event has no occurrence at that time.");
    }
    if (span == EventSpan::thisEvent) {
      ics::Component* override = nullptr;
      for (ics::Component& c : doc.children) {
        const ics::Property* rid = c.find("RECURRENCE-ID");
        if (rid != nullptr && Impl::belongsTo(c, uid, fallback)) {
          std::optional<ics::TimeRef> t = ics::readTime(*rid, doc);
          if (t && ics::toInstant(*t, d.floatingZone) == occurrence) {
            override = &c;
          }
        }
      }
      if (override == nullptr) {
        ics::Component copy = *master;
        for (const char* name : {"RRULE", "RDATE", "EXDATE", "EXRULE"}) {
          copy.remove(name);
        }
        const ics::Property* start = master->find("DTSTART");
        copy.properties.insert(
            copy.properties.begin() + 1,
            calendar_detail::timePropertyLike(doc, "RECURRENCE-ID", occurrence, *start, context));
        // The override starts as the occurrence it replaces.
        EventRecord original = item->data.event;
        double length = original.endDate.secondsSince(original.startDate);
        calendar_detail::setTimeProperty(doc, copy, "DTSTART", occurrence, *start, context);
        if (const ics::Property* end = master->find("DTEND")) {
          calendar_detail::setTimeProperty(doc, copy, "DTEND", occurrence.adding(length), *end,
                                           context);
        }
        doc.children.push_back(std::move(copy));
        override = &doc.children.back();
      }
      calendar_detail::applyEvent(doc, *override, event, false, context);
    } else {
      // This and the later occurrences become a series of their own.
      d.endSeriesBefore(doc, *Impl::masterOf(doc, uid, fallback), occurrence, uid, fallback);
      ics::Component base = *Impl::masterOf(doc, uid, fallback);
      for (const char* name : {"RRULE", "RDATE", "EXDATE", "EXRULE", "RECURRENCE-ID"}) {
        base.remove(name);
      }
      EventRecord rest = event;
      rest.occurrenceDate.reset();
      std::string newId = newEventFile(targetCol, rest, std::move(base));
      d.commitLocked(*d.itemLocked(id), std::move(doc), currentCol);
      return d.items.at(newId).data.event;
    }
  }
  std::string rel = d.commitLocked(*item, std::move(doc), targetCol);
  id = d.idOfLocked(rel, uid);
  const Impl::Item& saved = d.items.at(id);
  if (oneOccurrence) {
    for (const EventRecord& o : saved.data.overrides) {
      if (o.occurrenceDate == event.occurrenceDate) {
        return o;
      }
    }
  }
  return saved.data.event;
}

void VdirCalendarStore::removeReminder(const std::string& identifier) {
  std::lock_guard lock(impl_->mutex);
  impl_->requireWrite(EntityType::reminder);
  impl_->refreshForReadLocked();
  const Impl::Item* item = impl_->itemLocked(identifier);
  if (item == nullptr || !item->data.isReminder) {
    fail(CalendarStoreErrorCode::notFound,
         "There is no reminder with identifier " + identifier + ".");
  }
  impl_->removeItemLocked(*item);
}

void VdirCalendarStore::removeEvent(const EventRecord& event, EventSpan span) {
  std::lock_guard lock(impl_->mutex);
  Impl& d = *impl_;
  d.requireWrite(EntityType::event);
  d.refreshForReadLocked();
  const Impl::Item* item = d.itemLocked(event.identifier);
  if (item == nullptr || item->data.isReminder) {
    fail(CalendarStoreErrorCode::notFound,
         "There is no event with identifier " + event.identifier + ".");
  }
  bool oneOccurrence =
      item->data.repeating && event.occurrenceDate &&
      !(span == EventSpan::futureEvents && *event.occurrenceDate == item->data.event.startDate);
  if (!oneOccurrence) {
    d.removeItemLocked(*item);
    return;
  }
  Date occurrence = *event.occurrenceDate;
  if (!d.hasOccurrenceLocked(*item, occurrence)) {
    fail(CalendarStoreErrorCode::notFound, "The event has no occurrence at that time.");
  }
  std::string currentCol = fs::path(item->file).parent_path().string();
  d.requireWritableCollection(currentCol);
  std::string fallback = fs::path(item->file).stem().string();
  std::string uid = item->data.uid;
  ics::Component doc = d.loadDocumentLocked(item->file);
  ics::Component* master = Impl::masterOf(doc, uid, fallback);
  if (master == nullptr || master->find("DTSTART") == nullptr) {
    fail(CalendarStoreErrorCode::notFound, "The event is no longer in its file.");
  }
  if (span == EventSpan::thisEvent) {
    master->properties.push_back(calendar_detail::timePropertyLike(
        doc, "EXDATE", occurrence, *master->find("DTSTART"), d.context()));
    std::erase_if(doc.children, [&](const ics::Component& c) {
      const ics::Property* rid = c.find("RECURRENCE-ID");
      if (rid == nullptr || !Impl::belongsTo(c, uid, fallback)) {
        return false;
      }
      std::optional<ics::TimeRef> t = ics::readTime(*rid, doc);
      return t && ics::toInstant(*t, d.floatingZone) == occurrence;
    });
  } else {
    d.endSeriesBefore(doc, *master, occurrence, uid, fallback);
  }
  d.commitLocked(*item, std::move(doc), currentCol);
}

// ---- queries ---------------------------------------------------------------

namespace {
bool inCalendars(const std::optional<std::vector<std::string>>& calendars, const std::string& id) {
  return !calendars || std::find(calendars->begin(), calendars->end(), id) != calendars->end();
}
}  // namespace

std::vector<ReminderRecord> VdirCalendarStore::incompleteReminders(
    std::optional<Date> dueEnd, const std::optional<std::vector<std::string>>& calendars) const {
  std::lock_guard lock(impl_->mutex);
  if (!impl_->canRead(EntityType::reminder)) {
    return {};
  }
  impl_->refreshForReadLocked();
  std::vector<ReminderRecord> out;
  for (const auto& [id, item] : impl_->items) {
    const ParsedItem& p = item.data;
    if (!p.isReminder || p.reminder.completed ||
        !inCalendars(calendars, p.reminder.calendarIdentifier)) {
      continue;
    }
    if (dueEnd && (!p.dueInstant || *p.dueInstant >= *dueEnd)) {
      continue;
    }
    out.push_back(p.reminder);
  }
  return out;
}

std::vector<ReminderRecord> VdirCalendarStore::completedReminders(
    std::optional<Date> completionStart, std::optional<Date> completionEnd,
    const std::optional<std::vector<std::string>>& calendars) const {
  std::lock_guard lock(impl_->mutex);
  if (!impl_->canRead(EntityType::reminder)) {
    return {};
  }
  impl_->refreshForReadLocked();
  std::vector<ReminderRecord> out;
  for (const auto& [id, item] : impl_->items) {
    const ReminderRecord& r = item.data.reminder;
    if (!item.data.isReminder || !r.completed || !inCalendars(calendars, r.calendarIdentifier)) {
      continue;
    }
    if ((completionStart || completionEnd) && !r.completionDate) {
      continue;
    }
    if ((completionStart && *r.completionDate < *completionStart) ||
        (completionEnd && *r.completionDate >= *completionEnd)) {
      continue;
    }
    out.push_back(r);
  }
  return out;
}

std::vector<EventRecord> VdirCalendarStore::events(
    Date start, Date end, const std::optional<std::vector<std::string>>& calendars) const {
  std::lock_guard lock(impl_->mutex);
  if (!impl_->canRead(EntityType::event)) {
    return {};
  }
  impl_->refreshForReadLocked();
  std::vector<EventRecord> out;
  for (const auto& [id, item] : impl_->items) {
    if (item.data.isReminder || !inCalendars(calendars, item.data.event.calendarIdentifier)) {
      continue;
    }
    calendar_detail::expandOccurrences(item.data, start, end, impl_->floatingZone, out);
  }
  std::stable_sort(out.begin(), out.end(), [](const EventRecord& a, const EventRecord& b) {
    return a.startDate < b.startDate;
  });
  return out;
}

// ---- observers --------------------------------------------------------------

StoreObserverToken VdirCalendarStore::addStoreChangedObserver(std::function<void()> handler) {
  std::lock_guard lock(impl_->observerMutex);
  StoreObserverToken token = impl_->nextToken++;
  impl_->observers[token] = std::move(handler);
  return token;
}

void VdirCalendarStore::removeStoreChangedObserver(StoreObserverToken token) {
  {
    std::lock_guard lock(impl_->observerMutex);
    impl_->observers.erase(token);
  }
  // A handler running on the watcher thread may still use what the caller is
  // about to destroy: wait for it, unless the caller is that handler.
  if (std::this_thread::get_id() != impl_->watcher.get_id()) {
    std::lock_guard wait(impl_->dispatchMutex);
  }
}

}  // namespace pavisk
