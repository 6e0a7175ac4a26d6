// The few system calls on the file-saving path, behind a seam so that tests can make
// each of them fail and check that nothing is lost.
#pragma once

#include <sys/types.h>

#include <cstddef>

namespace corvalle::sys {

ssize_t Write(int fd, const void* bytes, std::size_t count);
int Fsync(int fd);
int Rename(const char* from, const char* to);

enum class Call { Write, Fsync, Rename };

// While alive, the named call fails on this thread with `errorNumber` without being made.
class ScopedFailure {
public:
    ScopedFailure(Call call, int errorNumber);
    ~ScopedFailure();
    ScopedFailure(const ScopedFailure&) = delete;
    ScopedFailure& operator=(const ScopedFailure&) = delete;

private:
    Call call_;
    int previous_;
};

}  // namespace corvalle::sys
