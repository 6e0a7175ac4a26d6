// A loopback port where every connection is refused, for as long as the object lives.
// The port is bound and never listened on, so no server a test starts later can take it,
// as one could take the port of a server the test has closed.
#pragma once

#include <cstdint>
#include <string>

namespace corvalle::test {

class RefusedPort {
public:
    RefusedPort();
    ~RefusedPort();
    RefusedPort(const RefusedPort&) = delete;
    RefusedPort& operator=(const RefusedPort&) = delete;

    std::uint16_t port() const { return port_; }
    std::string url(const std::string& path = "/") const;

private:
    int fd_ = -1;
    std::uint16_t port_ = 0;
};

}  // namespace corvalle::test
