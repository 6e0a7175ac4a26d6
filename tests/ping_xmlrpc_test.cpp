// End to end against Python's own XML-RPC server as a real ping server.
#include "ping_request.h"
#include "folder.h"
#include "support/python_peer.h"
#include "support/work_dir.h"
#include "title_encoding.h"

#include <gtest/gtest.h>

namespace corvalle {
namespace {

TEST(PingAgainstXmlRpcServer, CallArrivesWithEncodedTitleAndSiteUrl) {
    test::WorkDir dir;
    test::PythonPeer peer("ping_server.py", {"ok"});
    std::string result;
    ASSERT_TRUE(SendPing(kScratchFileName, peer.url("/RPC2"), "http://blog.example/?a=1&b=2", EncodeTitle("\x93\xFA\x96\x7B blog"), result));
    EXPECT_NE(result.find("<name>flerror</name>"), std::string::npos);
    EXPECT_NE(result.find("<boolean>0</boolean>"), std::string::npos);
    auto calls = peer.ReadCalls(1);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], "%E6%97%A5%E6%9C%AC+blog\thttp://blog.example/?a=1&b=2");
}

}  // namespace
}  // namespace corvalle
