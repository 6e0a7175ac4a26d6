// A Python script from tests/ run as a real network peer on 127.0.0.1. It prints
// "PORT n" when it listens and one "CALL..." line per call it receives.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <sys/types.h>
#include <vector>

namespace corvalle::test {

class PythonPeer {
public:
    PythonPeer(const std::string& script, const std::vector<std::string>& args);
    ~PythonPeer();
    PythonPeer(const PythonPeer&) = delete;
    PythonPeer& operator=(const PythonPeer&) = delete;

    std::uint16_t port() const { return port_; }
    std::string url(const std::string& path) const;
    // Waits (bounded) until `n` calls have been reported; returns their texts after "CALL\t".
    std::vector<std::string> ReadCalls(std::size_t n, double seconds = 10);
    // The calls that begin with `what` and a tab, that part taken off, once there are
    // `n` of them or `seconds` have passed.
    std::vector<std::string> CallsOf(const std::string& what, std::size_t n, double seconds = 5);

private:
    bool ReadLine(std::string& line, double seconds);

    pid_t pid_ = -1;
    int out_ = -1;
    std::uint16_t port_ = 0;
    std::string buffer_;
    std::vector<std::string> calls_;
};

// Puts a new entry at the top of an announce_peer.py feed, dated `date`.
void PublishEntry(const PythonPeer& peer, const std::string& path, std::time_t date);
// Answers the exchanges announce_peer.py holds (--hold), now and from now on.
void ReleaseHeld(const PythonPeer& peer);

// Folder of the test sources (for scripts and fixtures).
std::string TestSourceDir();

}  // namespace corvalle::test
