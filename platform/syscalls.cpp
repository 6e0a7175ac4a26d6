#include "syscalls.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace corvalle::sys {

namespace {
// The errno each call fails with on this thread; 0 makes the real call.
thread_local int g_failWith[3] = {0, 0, 0};

bool Fails(Call call) {
    int error = g_failWith[static_cast<int>(call)];
    if (error == 0) return false;
    errno = error;
    return true;
}
}  // namespace

ssize_t Write(int fd, const void* bytes, std::size_t count) {
    return Fails(Call::Write) ? -1 : ::write(fd, bytes, count);
}
int Fsync(int fd) { return Fails(Call::Fsync) ? -1 : ::fsync(fd); }
int Rename(const char* from, const char* to) { return Fails(Call::Rename) ? -1 : std::rename(from, to); }

ScopedFailure::ScopedFailure(Call call, int errorNumber)
    : call_(call), previous_(g_failWith[static_cast<int>(call)]) {
    g_failWith[static_cast<int>(call)] = errorNumber;
}
ScopedFailure::~ScopedFailure() { g_failWith[static_cast<int>(call_)] = previous_; }

}  // namespace corvalle::sys
