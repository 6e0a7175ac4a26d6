// A name with a dead IPv6 address and a live IPv4 one costs no more than libcurl's
// fallback to the second family (about 200 ms), through both ways the engine is used.
#include "http_client.h"
#include "support/loopback_server.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>

namespace corvalle {
namespace {

using Clock = std::chrono::steady_clock;

// A listener on [::1]:port whose accept queue is full, so further connection attempts
// get no answer at all: a dead address, as a host with broken IPv6 has.
class DeadIpv6Port {
public:
    explicit DeadIpv6Port(std::uint16_t port) {
        listener_ = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (listener_ < 0) return;
        int one = 1;
        ::setsockopt(listener_, IPPROTO_IPV6, IPV6_V6ONLY, &one, sizeof one);
        sockaddr_in6 addr{};
        addr.sin6_family = AF_INET6;
        addr.sin6_addr = in6addr_loopback;
        addr.sin6_port = htons(port);
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listener_, 0) != 0) return;
        for (int i = 0; i < 3; ++i) {  // fill the queue, never accepted
            int fd = ::socket(AF_INET6, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
            fillers_.push_back(fd);
        }
        ::usleep(200 * 1000);
        // Only a port that really swallows a new attempt makes the test mean anything.
        int probe = ::socket(AF_INET6, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        ::connect(probe, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        fillers_.push_back(probe);
        fd_set writable;
        FD_ZERO(&writable);
        FD_SET(probe, &writable);
        timeval wait{0, 300 * 1000};
        dead_ = ::select(probe + 1, nullptr, &writable, nullptr, &wait) == 0;
    }
    ~DeadIpv6Port() {
        for (int fd : fillers_) ::close(fd);
        if (listener_ >= 0) ::close(listener_);
    }
    bool dead() const { return dead_; }

private:
    int listener_ = -1;
    std::vector<int> fillers_;
    bool dead_ = false;
};

TEST(DualStack, ADeadIpv6AddressCostsOnlyTheFallback) {
    test::LoopbackServer live;  // 127.0.0.1
    live.RespondBody("ok", 200, "text/plain");
    DeadIpv6Port dead(live.port());
    if (!dead.dead()) GTEST_SKIP() << "this machine has no IPv6 loopback that can be made to drop connections";

    const std::string port = std::to_string(live.port());
    HttpRequest request;
    request.url = "http://dual.test:" + port + "/RPC2";
    request.pinnedAddresses = {"dual.test:" + port + ":[::1],127.0.0.1"};  // IPv6 first, as resolvers give it
    request.limits = kPingLimits;

    const std::function<HttpOutcome()> ways[] = {
        [&] { return Exchange(request, [](std::string_view) { return true; }); },
        [&] {
            ParallelExchanges exchanges(4);
            return exchanges.Run({request}).front().outcome;
        },
    };
    for (const auto& way : ways) {
        const auto start = Clock::now();
        const HttpOutcome outcome = way();
        EXPECT_TRUE(outcome) << outcome.message;
        EXPECT_EQ(outcome.status, 200);
        EXPECT_LT(Clock::now() - start, std::chrono::seconds(kPingLimits.connectTimeoutSeconds) / 2)
            << "the live IPv4 address is tried after about 200 ms, not after the dead one's connect time-out";
    }
    EXPECT_EQ(live.requestCount(), 2u);
}

}  // namespace
}  // namespace corvalle
