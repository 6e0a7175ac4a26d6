// Looks host names up without holding up the caller: each lookup runs on a thread of its
// own and its answer is kept for a minute, as libcurl keeps its DNS cache. An IP address
// is answered at once.
#pragma once

#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace corvalle {

struct SocketAddress {
    sockaddr_storage storage{};
    socklen_t length = 0;
};

class HostResolver {
public:
    struct Lookup {
        std::atomic<bool> done{false};
        std::vector<SocketAddress> addresses;  // complete once done; empty when the host is unknown
        std::chrono::steady_clock::time_point started;
    };

    // The lookup of `host` (a name, or an IP address, an IPv6 one in brackets); poll its
    // `done` until it is set.
    std::shared_ptr<const Lookup> Find(const std::string& host);

private:
    std::map<std::string, std::shared_ptr<Lookup>> lookups_;
};

}  // namespace corvalle
