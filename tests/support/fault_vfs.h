// A SQLite VFS for tests that sits over the default one and makes the device misbehave on
// demand: a disk that fills up (a budget of free bytes, or a failure from some write on), I/O
// errors, a file system turned read-only, another process holding the locks. While it lives
// it is the default VFS, so every connection the code under test opens goes through it.
#pragma once

#include <climits>

struct sqlite3_vfs;

namespace eng::test {

enum class Fault { None, Full, Io, ReadOnly, Busy };

class FaultVfs {
public:
    FaultVfs();
    ~FaultVfs();
    FaultVfs(const FaultVfs&) = delete;
    FaultVfs& operator=(const FaultVfs&) = delete;

    /// From the `from`-th operation of the kind `fault` touches on (0: the next one), every
    /// such operation fails until clear(): Full fails writes that grow a file, Io writes, syncs,
    /// truncations and deletions, ReadOnly writes and opening for writing, Busy taking the write or
    /// checkpoint lock.
    void fail(Fault fault, int from = 0);
    /// The device works again (the free-byte budget stays).
    void clear() { fault_ = Fault::None; }
    /// How many operations the armed fault has seen; fail(kind, INT_MAX) counts without failing.
    int operations() const { return operations_; }

    /// Bytes that files may still grow by in all; -1: no limit.
    void setFreeBytes(long long bytes) { freeBytes_ = bytes; }
    long long freeBytes() const { return freeBytes_; }

    /// Microseconds SQLite (or its busy handler) asked to sleep since the last reset.
    long long sleptUs() const { return sleptUs_; }
    void resetSlept() { sleptUs_ = 0; }

    // Used by the shim's functions.
    bool hits(Fault fault);
    bool takeSpace(long long bytes);
    void giveSpace(long long bytes);
    void addSleep(int us) { sleptUs_ += us; }
    sqlite3_vfs* real() const { return real_; }

private:
    sqlite3_vfs* real_ = nullptr;
    sqlite3_vfs* shim_ = nullptr;
    Fault fault_ = Fault::None;
    int from_ = 0;
    int operations_ = 0;
    long long freeBytes_ = -1;
    long long sleptUs_ = 0;
};

}  // namespace eng::test
