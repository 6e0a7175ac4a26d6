// The few system calls on the file-saving and locking paths, behind a seam so that tests
// can make each of them fail, write less than asked, or be recorded in order, and can
// act between taking a lock and checking it; and so check that nothing is lost.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace corvalle::sys {

ssize_t Write(int fd, const void* bytes, std::size_t count);
int Fsync(int fd);        // a file's contents
int FsyncFolder(int fd);  // a folder's entries, after a file was renamed into it
int Rename(const char* from, const char* to);
// Called right after a lock was taken on `fd`, before anything looks at what it locked.
void AfterLock(int fd);

enum class Call { Write, Fsync, Rename, FsyncFolder };

// While alive, the named call fails on this thread with `errorNumber` without being made,
// once `callsFirst` calls of it have been made as usual.
class ScopedFailure {
public:
    ScopedFailure(Call call, int errorNumber, int callsFirst = 0);
    ~ScopedFailure();
    ScopedFailure(const ScopedFailure&) = delete;
    ScopedFailure& operator=(const ScopedFailure&) = delete;

private:
    Call call_;
    int previousError_;
    int previousCallsFirst_;
};

// While alive, Write on this thread writes at most `maxBytes` bytes in each of its next
// `times` calls (every call with kEveryTime), as a full disk or a signal may make it do.
class ScopedShortWrites {
public:
    static constexpr int kEveryTime = -1;
    explicit ScopedShortWrites(std::size_t maxBytes, int times = kEveryTime);
    ~ScopedShortWrites();
    ScopedShortWrites(const ScopedShortWrites&) = delete;
    ScopedShortWrites& operator=(const ScopedShortWrites&) = delete;

private:
    std::size_t previousMax_;
    int previousTimes_;
};

// One call as the seam saw it.
struct MadeCall {
    Call call;
    std::string path;  // the file or folder of the descriptor; the source of a rename
    std::string to;    // the destination of a rename
    long result = 0;   // what the call returned: bytes written, or 0 / -1
};

// While alive, every call of the seam on this thread is recorded, failed ones included.
class ScopedRecording {
public:
    ScopedRecording();
    ~ScopedRecording();
    ScopedRecording(const ScopedRecording&) = delete;
    ScopedRecording& operator=(const ScopedRecording&) = delete;
    const std::vector<MadeCall>& calls() const { return calls_; }

private:
    std::vector<MadeCall> calls_;
    std::vector<MadeCall>* previous_;
};

// While alive, AfterLock on this thread calls `hook` (with the locked descriptor).
class ScopedLockHook {
public:
    explicit ScopedLockHook(std::function<void(int fd)> hook);
    ~ScopedLockHook();
    ScopedLockHook(const ScopedLockHook&) = delete;
    ScopedLockHook& operator=(const ScopedLockHook&) = delete;

private:
    std::function<void(int)> hook_;
    std::function<void(int)>* previous_;
};

}  // namespace corvalle::sys
