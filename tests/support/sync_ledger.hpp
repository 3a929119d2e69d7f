#pragma once

// Keeps count, for every write-ahead log that SQLite writes while it is
// installed, of the writes not yet made durable by a sync: what a power loss
// at that moment could take. Installed as SQLite's default file system for
// its lifetime (connections opened before keep theirs), so the program's own
// Database picks it up unchanged. One at a time; it must outlive every
// connection opened while it was installed.

#include <sqlite3.h>

#include <filesystem>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>

namespace pavisk::testing {

class SyncLedger {
 public:
  SyncLedger() {
    std::lock_guard lock(mutex());
    if (current() != nullptr)
      throw std::logic_error("one SyncLedger at a time");
    real_ = sqlite3_vfs_find(nullptr);
    vfs_ = *real_;
    vfs_.zName = "pavisk-sync-ledger";
    vfs_.szOsFile = static_cast<int>(sizeof(LedgerFile)) + real_->szOsFile;
    vfs_.xOpen = &LedgerFile::open;
    vfs_.pAppData = this;
    current() = this;
    sqlite3_vfs_register(&vfs_, 1);
  }
  ~SyncLedger() {
    sqlite3_vfs_unregister(&vfs_);
    sqlite3_vfs_register(real_, 1);
    std::lock_guard lock(mutex());
    current() = nullptr;
  }
  SyncLedger(const SyncLedger&) = delete;
  SyncLedger& operator=(const SyncLedger&) = delete;

  // Writes to the log of the database file `database` since its last sync.
  int unsyncedWrites(const std::filesystem::path& database) const {
    return find(database).unsynced;
  }
  // Syncs of that log so far.
  int syncs(const std::filesystem::path& database) const { return find(database).syncs; }

 private:
  struct Log {
    int unsynced = 0;
    int syncs = 0;
  };

  // Our file: the real one follows it in the same allocation.
  struct LedgerFile {
    sqlite3_file base;
    sqlite3_file* wrapped;
    SyncLedger* ledger;
    std::string* log;  // the log's name, or null for any other file

    static LedgerFile* of(sqlite3_file* file) { return reinterpret_cast<LedgerFile*>(file); }
    static sqlite3_file* real(sqlite3_file* file) { return of(file)->wrapped; }

    static int open(sqlite3_vfs* vfs, const char* name, sqlite3_file* file, int flags,
                    int* outFlags) {
      auto* ledger = static_cast<SyncLedger*>(vfs->pAppData);
      LedgerFile* self = of(file);
      self->wrapped = reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(file) +
                                                      sizeof(LedgerFile));
      self->ledger = ledger;
      self->log = nullptr;
      self->base.pMethods = nullptr;
      const int rc = ledger->real_->xOpen(ledger->real_, name, self->wrapped, flags, outFlags);
      if (self->wrapped->pMethods == nullptr)
        return rc;
      if ((flags & SQLITE_OPEN_WAL) != 0 && name != nullptr)
        self->log = new std::string(name);
      self->base.pMethods = &methods();
      return rc;
    }

    static int close(sqlite3_file* file) {
      const int rc = real(file)->pMethods->xClose(real(file));
      delete of(file)->log;
      of(file)->log = nullptr;
      return rc;
    }
    static int write(sqlite3_file* file, const void* data, int amount, sqlite3_int64 offset) {
      const int rc = real(file)->pMethods->xWrite(real(file), data, amount, offset);
      if (of(file)->log != nullptr) {
        std::lock_guard lock(mutex());
        ++of(file)->ledger->logs_[*of(file)->log].unsynced;
      }
      return rc;
    }
    static int sync(sqlite3_file* file, int flags) {
      const int rc = real(file)->pMethods->xSync(real(file), flags);
      if (of(file)->log != nullptr && rc == SQLITE_OK) {
        std::lock_guard lock(mutex());
        Log& log = of(file)->ledger->logs_[*of(file)->log];
        log.unsynced = 0;
        ++log.syncs;
      }
      return rc;
    }
    static int read(sqlite3_file* f, void* data, int amount, sqlite3_int64 offset) {
      return real(f)->pMethods->xRead(real(f), data, amount, offset);
    }
    static int truncate(sqlite3_file* f, sqlite3_int64 size) {
      return real(f)->pMethods->xTruncate(real(f), size);
    }
    static int fileSize(sqlite3_file* f, sqlite3_int64* size) {
      return real(f)->pMethods->xFileSize(real(f), size);
    }
    static int lock(sqlite3_file* f, int level) {
      return real(f)->pMethods->xLock(real(f), level);
    }
    static int unlock(sqlite3_file* f, int level) {
      return real(f)->pMethods->xUnlock(real(f), level);
    }
    static int checkReservedLock(sqlite3_file* f, int* out) {
      return real(f)->pMethods->xCheckReservedLock(real(f), out);
    }
    static int fileControl(sqlite3_file* f, int op, void* arg) {
      return real(f)->pMethods->xFileControl(real(f), op, arg);
    }
    static int sectorSize(sqlite3_file* f) { return real(f)->pMethods->xSectorSize(real(f)); }
    static int deviceCharacteristics(sqlite3_file* f) {
      return real(f)->pMethods->xDeviceCharacteristics(real(f));
    }
    static int shmMap(sqlite3_file* f, int page, int size, int extend, void volatile** out) {
      return real(f)->pMethods->xShmMap(real(f), page, size, extend, out);
    }
    static int shmLock(sqlite3_file* f, int offset, int n, int flags) {
      return real(f)->pMethods->xShmLock(real(f), offset, n, flags);
    }
    static void shmBarrier(sqlite3_file* f) { real(f)->pMethods->xShmBarrier(real(f)); }
    static int shmUnmap(sqlite3_file* f, int deleteFlag) {
      return real(f)->pMethods->xShmUnmap(real(f), deleteFlag);
    }
    static int fetch(sqlite3_file* f, sqlite3_int64 offset, int amount, void** out) {
      return real(f)->pMethods->xFetch(real(f), offset, amount, out);
    }
    static int unfetch(sqlite3_file* f, sqlite3_int64 offset, void* page) {
      return real(f)->pMethods->xUnfetch(real(f), offset, page);
    }

    static const sqlite3_io_methods& methods() {
      static const sqlite3_io_methods table = {
          3,        close,      read,     write,   truncate,   sync,       fileSize,
          lock,     unlock,     checkReservedLock, fileControl, sectorSize,
          deviceCharacteristics, shmMap, shmLock, shmBarrier, shmUnmap,   fetch,
          unfetch};
      return table;
    }
  };

  // SQLite names the log by the database's full path, links resolved.
  Log find(const std::filesystem::path& database) const {
    const std::string name = std::filesystem::weakly_canonical(database).string() + "-wal";
    std::lock_guard lock(mutex());
    const auto found = logs_.find(name);
    return found == logs_.end() ? Log{} : found->second;
  }

  static std::mutex& mutex() {
    static std::mutex shared;
    return shared;
  }
  static SyncLedger*& current() {
    static SyncLedger* ledger = nullptr;
    return ledger;
  }

  sqlite3_vfs* real_ = nullptr;
  sqlite3_vfs vfs_{};
  std::map<std::string, Log> logs_;
};

}  // namespace pavisk::testing
