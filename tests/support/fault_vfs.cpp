/*
 * Registers a SQLite VFS that wraps the default one and forwards its calls, failing some of them
 * according to the fault and the free-byte budget held in a FaultVfs. The constructor installs the
 * wrapper as the default; vfsOpen then places a shim in front of each real file and points SQLite
 * at kMethods, so later file calls arrive here first. Those functions find their FaultVfs through
 * the file or through pAppData, ask hits() and takeSpace() before touching the real file, and hand
 * bytes back with giveSpace() when files shrink or vanish. Connections must be closed before the
 * FaultVfs is destroyed, since open files point back to it.
 */
#include "fault_vfs.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

namespace eng::test {
namespace {

// SQLite allocates szOsFile raw bytes per file and runs no constructor or destructor on them.
// vfsOpen therefore sets each field by hand, and path is a plain pointer that fileClose deletes.
struct ShimFile {
    // Must stay the first member: SQLite holds a sqlite3_file*, and shim() casts that same address
    // back to ShimFile.
    sqlite3_file base;
    FaultVfs* owner;
    std::string* path;  // null for SQLite's nameless temporary files
    // The real VFS's own file object lies directly behind the shim in the same allocation, in the
    // room the constructor adds to szOsFile.
    sqlite3_file* real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
};

FaultVfs* ownerOf(sqlite3_vfs* vfs) {
    return static_cast<FaultVfs*>(vfs->pAppData);
}

ShimFile* shim(sqlite3_file* file) {
    return reinterpret_cast<ShimFile*>(file);
}

// Gives -1 when stat fails, which keeps a missing file apart from an empty one (0).
long long sizeOf(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

int fileClose(sqlite3_file* file) {
    ShimFile* f = shim(file);
    const int rc = f->real()->pMethods ? f->real()->pMethods->xClose(f->real()) : SQLITE_OK;
    delete f->path;
    f->path = nullptr;
    return rc;
}

int fileRead(sqlite3_file* file, void* buffer, int amount, sqlite3_int64 offset) {
    return shim(file)->real()->pMethods->xRead(shim(file)->real(), buffer, amount, offset);
}

int fileWrite(sqlite3_file* file, const void* data, int amount, sqlite3_int64 offset) {
    ShimFile* f = shim(file);
    sqlite3_int64 size = 0;
    f->real()->pMethods->xFileSize(f->real(), &size);
    // Only bytes past the present end count as growth. In a file of 8192 bytes, writing 4096 at
    // offset 4096 grows it by 0, while writing 4096 at offset 6144 grows it by 2048.
    const long long growth = offset + amount > size ? offset + amount - size : 0;
    if (f->owner->hits(Fault::Io)) return SQLITE_IOERR_WRITE;
    if (f->owner->hits(Fault::ReadOnly)) return SQLITE_READONLY;
    // The growth test comes first, so overwriting existing pages neither advances the Full counter
    // nor uses up budget.
    if (growth > 0 && (f->owner->hits(Fault::Full) || !f->owner->takeSpace(growth))) {
        return SQLITE_FULL;
    }
    return f->real()->pMethods->xWrite(f->real(), data, amount, offset);
}

int fileTruncate(sqlite3_file* file, sqlite3_int64 size) {
    ShimFile* f = shim(file);
    if (f->owner->hits(Fault::Io)) return SQLITE_IOERR_TRUNCATE;
    if (f->owner->hits(Fault::ReadOnly)) return SQLITE_READONLY;
    // The old size has to be read before the truncation, as the freed bytes are the difference.
    // Cutting 12288 bytes to 4096 gives back 8192.
    sqlite3_int64 before = 0;
    f->real()->pMethods->xFileSize(f->real(), &before);
    const int rc = f->real()->pMethods->xTruncate(f->real(), size);
    if (rc == SQLITE_OK && size < before) f->owner->giveSpace(before - size);
    return rc;
}

int fileSync(sqlite3_file* file, int flags) {
    ShimFile* f = shim(file);
    if (f->owner->hits(Fault::Io)) return SQLITE_IOERR_FSYNC;
    return f->real()->pMethods->xSync(f->real(), flags);
}

int fileSize(sqlite3_file* file, sqlite3_int64* size) {
    return shim(file)->real()->pMethods->xFileSize(shim(file)->real(), size);
}

int fileLock(sqlite3_file* file, int level) {
    ShimFile* f = shim(file);
    // Shared locks pass and are not counted, so reading still works while Busy is armed; only the
    // steps towards writing are refused.
    if (level >= SQLITE_LOCK_RESERVED && f->owner->hits(Fault::Busy)) return SQLITE_BUSY;
    return f->real()->pMethods->xLock(f->real(), level);
}

int fileUnlock(sqlite3_file* file, int level) {
    return shim(file)->real()->pMethods->xUnlock(shim(file)->real(), level);
}

int fileCheckReserved(sqlite3_file* file, int* out) {
    return shim(file)->real()->pMethods->xCheckReservedLock(shim(file)->real(), out);
}

int fileControl(sqlite3_file* file, int op, void* arg) {
    return shim(file)->real()->pMethods->xFileControl(shim(file)->real(), op, arg);
}

int fileSectorSize(sqlite3_file* file) {
    return shim(file)->real()->pMethods->xSectorSize(shim(file)->real());
}

int fileDeviceCharacteristics(sqlite3_file* file) {
    return shim(file)->real()->pMethods->xDeviceCharacteristics(shim(file)->real());
}

int fileShmMap(sqlite3_file* file, int region, int regionSize, int extend, void volatile** out) {
    ShimFile* f = shim(file);
    if (extend && f->path) {
        // SQLite's unix VFS grows the -shm file to whole regions by writing into it.
        const long long current = std::max(0LL, sizeOf(*f->path + "-shm"));
        // Regions are numbered from 0, so mapping region 1 with 32768-byte regions needs a file of
        // 65536 bytes. Regions the file already covers cost nothing.
        const long long needed = static_cast<long long>(region + 1) * regionSize;
        if (needed > current) {
            if (f->owner->hits(Fault::Io) || f->owner->hits(Fault::Full) ||
                !f->owner->takeSpace(needed - current)) {
                return SQLITE_IOERR_SHMSIZE;
            }
        }
    }
    return f->real()->pMethods->xShmMap(f->real(), region, regionSize, extend, out);
}

int fileShmLock(sqlite3_file* file, int offset, int n, int flags) {
    ShimFile* f = shim(file);
    // What another writer holds: the WAL's write lock (slot 0) and checkpoint lock (slot 1).
    // The read marks stay free, as they are for a reader beside a writer.
    if ((flags & SQLITE_SHM_LOCK) && (flags & SQLITE_SHM_EXCLUSIVE) && offset <= 1 &&
        f->owner->hits(Fault::Busy)) {
        return SQLITE_BUSY;
    }
    return f->real()->pMethods->xShmLock(f->real(), offset, n, flags);
}

void fileShmBarrier(sqlite3_file* file) {
    shim(file)->real()->pMethods->xShmBarrier(shim(file)->real());
}

int fileShmUnmap(sqlite3_file* file, int deleteFlag) {
    ShimFile* f = shim(file);
    // Measured before unmapping because the real call may delete the -shm file. Its bytes return
    // to the budget only if it is gone afterwards; a positive size also implies that path is not
    // null.
    const long long before = f->path ? sizeOf(*f->path + "-shm") : -1;
    const int rc = f->real()->pMethods->xShmUnmap(f->real(), deleteFlag);
    if (before > 0 && sizeOf(*f->path + "-shm") < 0) f->owner->giveSpace(before);
    return rc;
}

int fileFetch(sqlite3_file* file, sqlite3_int64 offset, int amount, void** out) {
    return shim(file)->real()->pMethods->xFetch(shim(file)->real(), offset, amount, out);
}

int fileUnfetch(sqlite3_file* file, sqlite3_int64 offset, void* data) {
    return shim(file)->real()->pMethods->xUnfetch(shim(file)->real(), offset, data);
}

// The entries are positional and must follow the order of sqlite3_io_methods. Version 3 tells
// SQLite that the shared-memory and the fetch functions are both present.
const sqlite3_io_methods kMethods = {
    3,
    fileClose,
    fileRead,
    fileWrite,
    fileTruncate,
    fileSync,
    fileSize,
    fileLock,
    fileUnlock,
    fileCheckReserved,
    fileControl,
    fileSectorSize,
    fileDeviceCharacteristics,
    fileShmMap,
    fileShmLock,
    fileShmBarrier,
    fileShmUnmap,
    fileFetch,
    fileUnfetch,
};

int vfsOpen(sqlite3_vfs* vfs, const char* name, sqlite3_file* file, int flags, int* outFlags) {
    FaultVfs* owner = ownerOf(vfs);
    ShimFile* f = shim(file);
    // SQLite calls xClose after a failed open only if pMethods is set, so it stays null until
    // everything has succeeded.
    f->base.pMethods = nullptr;
    f->owner = owner;
    f->path = nullptr;
    // Zeroed so that the real file's pMethods reads as null, not as leftover memory, if the real
    // xOpen fails before setting it.
    std::memset(f->real(), 0, static_cast<std::size_t>(owner->real()->szOsFile));
    if ((flags & SQLITE_OPEN_READWRITE) && owner->hits(Fault::ReadOnly)) {
        // A read-only file system: what exists opens for reading, nothing new can be made.
        if (!name || sizeOf(name) < 0) return SQLITE_CANTOPEN;
        flags = (flags & ~(SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)) | SQLITE_OPEN_READONLY;
    }
    const int rc = owner->real()->xOpen(owner->real(), name, f->real(), flags, outFlags);
    if (rc != SQLITE_OK) {
        // SQLite will not close a shim whose open failed, so a real file that did set its methods
        // must be closed here.
        if (f->real()->pMethods) f->real()->pMethods->xClose(f->real());
        return rc;
    }
    if (name) f->path = new std::string(name);
    f->base.pMethods = &kMethods;
    return SQLITE_OK;
}

int vfsDelete(sqlite3_vfs* vfs, const char* name, int syncDir) {
    FaultVfs* owner = ownerOf(vfs);
    if (owner->hits(Fault::Io)) return SQLITE_IOERR_DELETE;
    // Taken first, since the size cannot be read once the file is deleted.
    const long long size = sizeOf(name);
    const int rc = owner->real()->xDelete(owner->real(), name, syncDir);
    if (rc == SQLITE_OK && size > 0) owner->giveSpace(size);
    return rc;
}

int vfsAccess(sqlite3_vfs* vfs, const char* name, int flags, int* out) {
    return ownerOf(vfs)->real()->xAccess(ownerOf(vfs)->real(), name, flags, out);
}

int vfsFullPathname(sqlite3_vfs* vfs, const char* name, int size, char* out) {
    return ownerOf(vfs)->real()->xFullPathname(ownerOf(vfs)->real(), name, size, out);
}

void* vfsDlOpen(sqlite3_vfs* vfs, const char* name) {
    return ownerOf(vfs)->real()->xDlOpen(ownerOf(vfs)->real(), name);
}

void vfsDlError(sqlite3_vfs* vfs, int size, char* out) {
    ownerOf(vfs)->real()->xDlError(ownerOf(vfs)->real(), size, out);
}

void (*vfsDlSym(sqlite3_vfs* vfs, void* handle, const char* symbol))(void) {
    return ownerOf(vfs)->real()->xDlSym(ownerOf(vfs)->real(), handle, symbol);
}

void vfsDlClose(sqlite3_vfs* vfs, void* handle) {
    ownerOf(vfs)->real()->xDlClose(ownerOf(vfs)->real(), handle);
}

int vfsRandomness(sqlite3_vfs* vfs, int size, char* out) {
    return ownerOf(vfs)->real()->xRandomness(ownerOf(vfs)->real(), size, out);
}

int vfsSleep(sqlite3_vfs* vfs, int us) {
    // Records the time asked for, then really sleeps, so waits in a test still take their time.
    ownerOf(vfs)->addSleep(us);
    return ownerOf(vfs)->real()->xSleep(ownerOf(vfs)->real(), us);
}

int vfsCurrentTime(sqlite3_vfs* vfs, double* out) {
    return ownerOf(vfs)->real()->xCurrentTime(ownerOf(vfs)->real(), out);
}

int vfsGetLastError(sqlite3_vfs* vfs, int size, char* out) {
    return ownerOf(vfs)->real()->xGetLastError(ownerOf(vfs)->real(), size, out);
}

int vfsCurrentTimeInt64(sqlite3_vfs* vfs, sqlite3_int64* out) {
    return ownerOf(vfs)->real()->xCurrentTimeInt64(ownerOf(vfs)->real(), out);
}

}  // namespace

// Wraps whichever VFS is the default at this moment; the braces zero the optional fields that are
// not set below.
FaultVfs::FaultVfs() : real_(sqlite3_vfs_find(nullptr)), shim_(new sqlite3_vfs{}) {
    shim_->iVersion = 2;
    // Room for both objects in one allocation: the shim, then the real VFS's file.
    shim_->szOsFile = static_cast<int>(sizeof(ShimFile)) + real_->szOsFile;
    shim_->mxPathname = real_->mxPathname;
    shim_->zName = "lumo-fault";
    shim_->pAppData = this;
    shim_->xOpen = vfsOpen;
    shim_->xDelete = vfsDelete;
    shim_->xAccess = vfsAccess;
    shim_->xFullPathname = vfsFullPathname;
    shim_->xDlOpen = vfsDlOpen;
    shim_->xDlError = vfsDlError;
    shim_->xDlSym = vfsDlSym;
    shim_->xDlClose = vfsDlClose;
    shim_->xRandomness = vfsRandomness;
    shim_->xSleep = vfsSleep;
    shim_->xCurrentTime = vfsCurrentTime;
    shim_->xGetLastError = vfsGetLastError;
    shim_->xCurrentTimeInt64 = vfsCurrentTimeInt64;
    sqlite3_vfs_register(shim_, 1);
}

FaultVfs::~FaultVfs() {
    sqlite3_vfs_unregister(shim_);
    // Registering the already known real VFS again makes it the default once more.
    sqlite3_vfs_register(real_, 1);
    delete shim_;
}

void FaultVfs::fail(Fault fault, int from) {
    fault_ = fault;
    from_ = from;
    // Restarting the count makes `from` relative to this call.
    operations_ = 0;
}

bool FaultVfs::hits(Fault fault) {
    if (fault_ != fault) return false;
    // Counts only operations of the armed kind, and compares before incrementing: with from_ 2,
    // the operations seen at counts 0 and 1 pass and the third and later ones fail.
    return operations_++ >= from_;
}

bool FaultVfs::takeSpace(long long bytes) {
    if (freeBytes_ < 0) return true;
    // All or nothing: with 100 bytes free, a request for 150 is refused and leaves 100, while one
    // for exactly 100 succeeds and leaves 0.
    if (bytes > freeBytes_) return false;
    freeBytes_ -= bytes;
    return true;
}

void FaultVfs::giveSpace(long long bytes) {
    // The unlimited marker must not be added to: -1 plus 4096 would become a real limit of 4095
    // bytes.
    if (freeBytes_ >= 0) freeBytes_ += bytes;
}

}  // namespace eng::test
