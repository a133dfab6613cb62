// The bounded temporary store of every connection (see SetTempStoreLimit in
// driver.h).
//
// SQLite keeps sorts too large for memory, transient indexes, statement
// journals and the temp schema in temporary files, and has no bound of its
// own on their size: PRAGMA max_page_count covers the tables of the temp
// schema only, not the sorter's or a transient index's files, and the
// sqlite3_limit categories bound the shape of statements, not bytes. So
// connections open their files through a VFS of ours that hands every file
// to the system's VFS and counts the bytes of the temporary ones against one
// limit for the process. A write past the limit fails as on a full disk
// (SQLITE_FULL), which ends the statement and frees its files.
#include <sqlite3.h>

#include <atomic>

#include "omnixserver/pkg/database/sqlite/driver.h"

namespace omnix::sqlite {

namespace {

std::atomic<int64_t> limitBytes{kTempStoreLimit};  // the limit in force
std::atomic<int64_t> usedBytes{0};                 // bytes counted in open temporary files

sqlite3_vfs* systemVFS = nullptr;  // the VFS every call is handed to
sqlite3_vfs boundedVFS;            // ours, registered on first use

// The files SQLite opens for its own scratch data; the database file, its
// rollback journal and its write-ahead log are the event's data and are not
// counted.
constexpr int kTemporaryFiles = SQLITE_OPEN_TEMP_DB | SQLITE_OPEN_TEMP_JOURNAL |
                                SQLITE_OPEN_TRANSIENT_DB | SQLITE_OPEN_SUBJOURNAL;

// A temporary file: our header, then the system VFS's file object.
struct TempFile {
  sqlite3_file base;      // first member: SQLite sees only this
  sqlite3_int64 counted;  // the file's size as counted against the limit
};

TempFile* Self(sqlite3_file* f) { return reinterpret_cast<TempFile*>(f); }
sqlite3_file* Real(sqlite3_file* f) {
  return reinterpret_cast<sqlite3_file*>(reinterpret_cast<TempFile*>(f) + 1);
}

// Counts the file as `end` bytes long; false, counting nothing, when that
// would pass the limit.
bool Grow(TempFile* t, sqlite3_int64 end) {
  if (end <= t->counted) return true;
  const int64_t more = end - t->counted;
  if (usedBytes.fetch_add(more) + more > limitBytes.load()) {
    usedBytes.fetch_sub(more);
    return false;
  }
  t->counted = end;
  return true;
}

void Shrink(TempFile* t, sqlite3_int64 end) {
  if (end >= t->counted) return;
  usedBytes.fetch_sub(t->counted - end);
  t->counted = end;
}

int TempClose(sqlite3_file* f) {
  Shrink(Self(f), 0);
  return Real(f)->pMethods->xClose(Real(f));
}
int TempRead(sqlite3_file* f, void* buf, int n, sqlite3_int64 off) {
  return Real(f)->pMethods->xRead(Real(f), buf, n, off);
}
int TempWrite(sqlite3_file* f, const void* buf, int n, sqlite3_int64 off) {
  if (!Grow(Self(f), off + n)) return SQLITE_FULL;
  return Real(f)->pMethods->xWrite(Real(f), buf, n, off);
}
int TempTruncate(sqlite3_file* f, sqlite3_int64 size) {
  if (!Grow(Self(f), size)) return SQLITE_FULL;
  const int rc = Real(f)->pMethods->xTruncate(Real(f), size);
  if (rc == SQLITE_OK) Shrink(Self(f), size);
  return rc;
}
int TempSync(sqlite3_file* f, int flags) { return Real(f)->pMethods->xSync(Real(f), flags); }
int TempFileSize(sqlite3_file* f, sqlite3_int64* size) {
  return Real(f)->pMethods->xFileSize(Real(f), size);
}
int TempLock(sqlite3_file* f, int level) { return Real(f)->pMethods->xLock(Real(f), level); }
int TempUnlock(sqlite3_file* f, int level) { return Real(f)->pMethods->xUnlock(Real(f), level); }
int TempCheckReservedLock(sqlite3_file* f, int* out) {
  return Real(f)->pMethods->xCheckReservedLock(Real(f), out);
}
int TempFileControl(sqlite3_file* f, int op, void* arg) {
  // The system's VFS would grow the file on a size hint, past the count;
  // the file grows by its writes alone.
  if (op == SQLITE_FCNTL_SIZE_HINT) return SQLITE_OK;
  return Real(f)->pMethods->xFileControl(Real(f), op, arg);
}
int TempSectorSize(sqlite3_file* f) { return Real(f)->pMethods->xSectorSize(Real(f)); }
int TempDeviceCharacteristics(sqlite3_file* f) {
  return Real(f)->pMethods->xDeviceCharacteristics(Real(f));
}

// Version 1: no shared memory (temporary files never have a write-ahead
// log) and no memory mapping, whose writes would pass the count.
const sqlite3_io_methods kTempMethods = {
    1,
    TempClose,
    TempRead,
    TempWrite,
    TempTruncate,
    TempSync,
    TempFileSize,
    TempLock,
    TempUnlock,
    TempCheckReservedLock,
    TempFileControl,
    TempSectorSize,
    TempDeviceCharacteristics,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

int Open(sqlite3_vfs*, const char* name, sqlite3_file* f, int flags, int* outFlags) {
  // Other files are the system VFS's own objects, without a header.
  if ((flags & kTemporaryFiles) == 0) return systemVFS->xOpen(systemVFS, name, f, flags, outFlags);
  TempFile* t = Self(f);
  t->base.pMethods = nullptr;
  t->counted = 0;
  Real(f)->pMethods = nullptr;
  const int rc = systemVFS->xOpen(systemVFS, name, Real(f), flags, outFlags);
  if (rc != SQLITE_OK) {
    if (Real(f)->pMethods != nullptr) Real(f)->pMethods->xClose(Real(f));
    return rc;
  }
  t->base.pMethods = &kTempMethods;
  return SQLITE_OK;
}

int Delete(sqlite3_vfs*, const char* name, int syncDir) {
  return systemVFS->xDelete(systemVFS, name, syncDir);
}
int Access(sqlite3_vfs*, const char* name, int flags, int* out) {
  return systemVFS->xAccess(systemVFS, name, flags, out);
}
int FullPathname(sqlite3_vfs*, const char* name, int n, char* out) {
  return systemVFS->xFullPathname(systemVFS, name, n, out);
}
void* DlOpen(sqlite3_vfs*, const char* name) { return systemVFS->xDlOpen(systemVFS, name); }
void DlError(sqlite3_vfs*, int n, char* out) { systemVFS->xDlError(systemVFS, n, out); }
void (*DlSym(sqlite3_vfs*, void* lib, const char* sym))(void) {
  return systemVFS->xDlSym(systemVFS, lib, sym);
}
void DlClose(sqlite3_vfs*, void* lib) { systemVFS->xDlClose(systemVFS, lib); }
int Randomness(sqlite3_vfs*, int n, char* out) { return systemVFS->xRandomness(systemVFS, n, out); }
int Sleep(sqlite3_vfs*, int us) { return systemVFS->xSleep(systemVFS, us); }
int CurrentTime(sqlite3_vfs*, double* out) { return systemVFS->xCurrentTime(systemVFS, out); }
int GetLastError(sqlite3_vfs*, int n, char* out) {
  return systemVFS->xGetLastError(systemVFS, n, out);
}
int CurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* out) {
  return systemVFS->xCurrentTimeInt64(systemVFS, out);
}

}  // namespace

const char* BoundedVFSName() {
  static const char* const name = []() -> const char* {
    systemVFS = sqlite3_vfs_find(nullptr);
    if (systemVFS == nullptr || systemVFS->iVersion < 2) return nullptr;
    boundedVFS = sqlite3_vfs{};
    boundedVFS.iVersion = 2;
    boundedVFS.szOsFile = static_cast<int>(sizeof(TempFile)) + systemVFS->szOsFile;
    boundedVFS.mxPathname = systemVFS->mxPathname;
    boundedVFS.zName = "omnix-bounded-temp";
    boundedVFS.xOpen = Open;
    boundedVFS.xDelete = Delete;
    boundedVFS.xAccess = Access;
    boundedVFS.xFullPathname = FullPathname;
    boundedVFS.xDlOpen = DlOpen;
    boundedVFS.xDlError = DlError;
    boundedVFS.xDlSym = DlSym;
    boundedVFS.xDlClose = DlClose;
    boundedVFS.xRandomness = Randomness;
    boundedVFS.xSleep = Sleep;
    boundedVFS.xCurrentTime = CurrentTime;
    boundedVFS.xGetLastError = GetLastError;
    boundedVFS.xCurrentTimeInt64 = CurrentTimeInt64;
    if (sqlite3_vfs_register(&boundedVFS, 0) != SQLITE_OK) return nullptr;
    return boundedVFS.zName;
  }();
  return name;
}

int64_t SetTempStoreLimit(int64_t bytes) { return limitBytes.exchange(bytes); }

int64_t TempStoreUsed() { return usedBytes.load(); }

}  // namespace omnix::sqlite
