#include "syscalls.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace corvalle::sys {

namespace {

constexpr int kCalls = 4;

// What tests asked of this thread's calls; all zero makes every call as usual.
struct Seam {
    int failWith[kCalls] = {};    // the errno a call fails with; 0: it does not fail
    int callsFirst[kCalls] = {};  // calls still made as usual before the failures begin
    std::size_t shortMax = 0;     // the most a short write writes
    int shortTimes = 0;           // short writes still to come; kEveryTime: all of them
    std::vector<MadeCall>* record = nullptr;
    std::function<void(int)>* lockHook = nullptr;
};
thread_local Seam g_seam;

int Index(Call call) { return static_cast<int>(call); }

bool Fails(Call call) {
    const int i = Index(call);
    if (g_seam.failWith[i] == 0) return false;
    if (g_seam.callsFirst[i] > 0) {
        --g_seam.callsFirst[i];
        return false;
    }
    errno = g_seam.failWith[i];
    return true;
}

// The file a descriptor stands for, as the kernel names it.
std::string DescriptorPath(int fd) {
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char target[4096];
    const ssize_t n = ::readlink(link, target, sizeof target);
    return n > 0 ? std::string(target, static_cast<std::size_t>(n)) : std::string();
}

// Records a call when a test asked for it, keeping errno as the call left it.
long Recorded(Call call, long result, std::string path, std::string to = {}) {
    if (g_seam.record) {
        const int error = errno;
        g_seam.record->push_back(MadeCall{call, std::move(path), std::move(to), result});
        errno = error;
    }
    return result;
}

std::size_t WriteSize(std::size_t count) {
    if (g_seam.shortTimes == 0 || count <= g_seam.shortMax) return count;
    if (g_seam.shortTimes > 0) --g_seam.shortTimes;
    return g_seam.shortMax;
}

}  // namespace

ssize_t Write(int fd, const void* bytes, std::size_t count) {
    const ssize_t n = Fails(Call::Write) ? -1 : ::write(fd, bytes, WriteSize(count));
    return static_cast<ssize_t>(Recorded(Call::Write, n, g_seam.record ? DescriptorPath(fd) : std::string()));
}

int Fsync(int fd) {
    const int rc = Fails(Call::Fsync) ? -1 : ::fsync(fd);
    return static_cast<int>(Recorded(Call::Fsync, rc, g_seam.record ? DescriptorPath(fd) : std::string()));
}

int FsyncFolder(int fd) {
    const int rc = Fails(Call::FsyncFolder) ? -1 : ::fsync(fd);
    return static_cast<int>(Recorded(Call::FsyncFolder, rc, g_seam.record ? DescriptorPath(fd) : std::string()));
}

int Rename(const char* from, const char* to) {
    const int rc = Fails(Call::Rename) ? -1 : std::rename(from, to);
    return static_cast<int>(Recorded(Call::Rename, rc, from, to));
}

void AfterLock(int fd) {
    if (g_seam.lockHook) (*g_seam.lockHook)(fd);
}

ScopedFailure::ScopedFailure(Call call, int errorNumber, int callsFirst)
    : call_(call), previousError_(g_seam.failWith[Index(call)]), previousCallsFirst_(g_seam.callsFirst[Index(call)]) {
    g_seam.failWith[Index(call)] = errorNumber;
    g_seam.callsFirst[Index(call)] = callsFirst;
}
ScopedFailure::~ScopedFailure() {
    g_seam.failWith[Index(call_)] = previousError_;
    g_seam.callsFirst[Index(call_)] = previousCallsFirst_;
}

ScopedShortWrites::ScopedShortWrites(std::size_t maxBytes, int times)
    : previousMax_(g_seam.shortMax), previousTimes_(g_seam.shortTimes) {
    g_seam.shortMax = maxBytes;
    g_seam.shortTimes = times;
}
ScopedShortWrites::~ScopedShortWrites() {
    g_seam.shortMax = previousMax_;
    g_seam.shortTimes = previousTimes_;
}

ScopedRecording::ScopedRecording() : previous_(g_seam.record) { g_seam.record = &calls_; }
ScopedRecording::~ScopedRecording() { g_seam.record = previous_; }

ScopedLockHook::ScopedLockHook(std::function<void(int)> hook) : hook_(std::move(hook)), previous_(g_seam.lockHook) {
    g_seam.lockHook = &hook_;
}
ScopedLockHook::~ScopedLockHook() { g_seam.lockHook = previous_; }

}  // namespace corvalle::sys
