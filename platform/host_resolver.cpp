#include "host_resolver.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>

#include <cstring>
#include <system_error>
#include <thread>

namespace corvalle {

namespace {

constexpr std::chrono::seconds kKeepFor{60};

// The address `host` spells, if it spells one.
bool ParseAddress(const std::string& host, SocketAddress& out) {
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
        sockaddr_in6 v6{};
        v6.sin6_family = AF_INET6;
        if (::inet_pton(AF_INET6, host.substr(1, host.size() - 2).c_str(), &v6.sin6_addr) != 1) return false;
        std::memcpy(&out.storage, &v6, sizeof v6);
        out.length = sizeof v6;
        return true;
    }
    sockaddr_in v4{};
    v4.sin_family = AF_INET;
    if (::inet_pton(AF_INET, host.c_str(), &v4.sin_addr) != 1) return false;
    std::memcpy(&out.storage, &v4, sizeof v4);
    out.length = sizeof v4;
    return true;
}

void LookUp(const std::shared_ptr<HostResolver::Lookup>& lookup, const std::string& host) {
    addrinfo hints{};  // a family of 0: IPv4 and IPv6 addresses alike
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) == 0) {
        for (const addrinfo* a = found; a; a = a->ai_next) {
            if ((a->ai_family != AF_INET && a->ai_family != AF_INET6) || a->ai_addrlen > sizeof(sockaddr_storage)) continue;
            SocketAddress address;
            std::memcpy(&address.storage, a->ai_addr, a->ai_addrlen);
            address.length = a->ai_addrlen;
            lookup->addresses.push_back(address);
        }
        ::freeaddrinfo(found);
    }
    lookup->done.store(true, std::memory_order_release);
}

}  // namespace

std::shared_ptr<const HostResolver::Lookup> HostResolver::Find(const std::string& host) {
    const auto now = std::chrono::steady_clock::now();
    std::shared_ptr<Lookup>& lookup = lookups_[host];
    if (lookup && (!lookup->done.load(std::memory_order_acquire) || now - lookup->started < kKeepFor)) return lookup;
    lookup = std::make_shared<Lookup>();
    lookup->started = now;
    SocketAddress address;
    if (ParseAddress(host, address)) {
        lookup->addresses.push_back(address);
        lookup->done.store(true, std::memory_order_release);
        return lookup;
    }
    // getaddrinfo cannot be interrupted: a lookup that outlives its exchange's connect
    // bound ends on its own thread, and its answer serves the next exchange.
    try {
        std::thread([lookup, host] { LookUp(lookup, host); }).detach();
    } catch (const std::system_error&) {
        lookup->done.store(true, std::memory_order_release);  // no thread: the host stays unknown
    }
    return lookup;
}

}  // namespace corvalle
