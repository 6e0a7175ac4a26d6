// The private part of a server URL: which URLs have one, how each is shown masked, and
// "ping.txt" becoming its owner's alone while it holds one.
#include "codepage.h"
#include "private_url.h"
#include "server_list.h"
#include "support/work_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace corvalle {
namespace {

TEST(PrivateUrlTest, EachPrivatePartIsMaskedAndTheRestStays) {
    struct Case {
        const char* url;
        const char* shown;
    } cases[] = {
        // Nothing private: unchanged, byte for byte (case, port, empty query and all).
        {"http://rpc.example.com/RPC2", "http://rpc.example.com/RPC2"},
        {"HTTP://Rpc.Example.com:8080/a/b/c", "HTTP://Rpc.Example.com:8080/a/b/c"},
        {"http://rpc.example.com/ping?", "http://rpc.example.com/ping?"},
        {"http://@rpc.example.com/", "http://@rpc.example.com/"},
        {"https://ping.fc2.com/", "https://ping.fc2.com/"},
        {"https://ping.fc2.com", "https://ping.fc2.com"},
        {"http://[::1]:8080/RPC2", "http://[::1]:8080/RPC2"},
        // A ranking site's host makes its whole path private, however it is written.
        {"https://ping.blogmura.com/xmlrpc/1234567/", "https://ping.blogmura.com/…"},
        {"https://blog.with2.net/ping.php/1234/abcDEF09", "https://blog.with2.net/…"},
        {"https://ping.fc2.com/member99", "https://ping.fc2.com/…"},
        {"HTTPS://PING.BLOGMURA.COM/xmlrpc/1234567/", "https://PING.BLOGMURA.COM/…"},
        {"http://ping.blogmura.com.:80/xmlrpc/1234567/", "http://ping.blogmura.com.:80/…"},
        {"http://ping%2Eblogmura.com/xmlrpc/1234567/", "http://ping.blogmura.com/…"},
        {"https://ping.blogmura.com/xmlrpc/1234567/?k=v#f", "https://ping.blogmura.com/…?…#…"},
        // Another host's path stays; its user-info, query and fragment do not.
        {"http://user:pass@rpc.example.com/RPC2", "http://…@rpc.example.com/RPC2"},
        {"http://user@rpc.example.com:8080/", "http://…@rpc.example.com:8080/"},
        {"http://:pass@rpc.example.com/", "http://…@rpc.example.com/"},
        {"http://rpc.example.com/ping?token=s3cret&x=1", "http://rpc.example.com/ping?…"},
        {"http://rpc.example.com/ping#s3cret", "http://rpc.example.com/ping#…"},
        {"http://u:p@[::1]:81/RPC2?t=1", "http://…@[::1]:81/RPC2?…"},
        // A blog ranking site on another host name is not one (its path is public).
        {"https://www.ping.blogmura.com/xmlrpc/1/", "https://www.ping.blogmura.com/xmlrpc/1/"},
        // What does not parse cannot be told apart: nothing of it is shown.
        {"ping.blogmura.com/xmlrpc/1234567/", "…"},
        {"http://", "…"},
        {"", "…"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        const std::string shown = MaskedUrl(c.url);
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(HasPrivatePart(c.url), shown != c.url);
        EXPECT_EQ(MaskedUrl(shown), shown) << "masking a masked URL changes nothing";
    }
    // A refused line is named masked when it is a URL, as typed when it is none.
    EXPECT_EQ(RefusedLineShown("https://ping.blogmura.com/xmlrpc/1/"), "https://ping.blogmura.com/…");
    EXPECT_EQ(RefusedLineShown("ftp://u:p@files.example/"), "ftp://…@files.example/");
    EXPECT_EQ(RefusedLineShown("rpc.example/RPC2"), "rpc.example/RPC2");
}

// A line that would save over the list's mode: the owner's own 0600 when one holds a
// secret, the mode the user gave it otherwise.
TEST(PrivateUrlTest, APingListWithASecretIsSavedForItsOwnerAlone) {
    test::WorkDir dir;
    auto mode = [] {
        struct stat info {};
        EXPECT_EQ(::stat(kServerFileName, &info), 0);
        return info.st_mode & 07777;
    };
    const std::string plain = "http://rpc.example.com/RPC2", ranking = "https://ping.blogmura.com/xmlrpc/1234567/";
    test::WriteFile(kServerFileName, plain + "\r\n");
    ASSERT_EQ(::chmod(kServerFileName, 0664), 0);
    ASSERT_TRUE(SavePingServers(kServerFileName, {plain, "http://other.example/"}));
    EXPECT_EQ(mode(), 0664u) << "no secret: the mode is kept";

    ServerAdditions added;
    ASSERT_TRUE(AddPingServers(kServerFileName, [&](const auto& listed) { return CheckServerLines({ranking}, listed); },
                               added));
    EXPECT_EQ(mode(), 0600u);
    EXPECT_NE(test::ReadFile(kServerFileName).find(ranking + "\r\n"), std::string::npos) << "the file keeps it whole";

    ASSERT_TRUE(SavePingServers(kServerFileName, {plain, "http://u:p@rpc.example.com/"}));
    EXPECT_EQ(mode(), 0600u) << "user-info is a secret too";
    // Without a secret any more, the mode the file has now is kept.
    ASSERT_TRUE(SavePingServers(kServerFileName, {plain}));
    EXPECT_EQ(mode(), 0600u);

    // A new list made with a secret in it.
    std::filesystem::remove(kServerFileName);
    ASSERT_TRUE(SavePingServers(kServerFileName, {"http://rpc.example.com/ping?token=t"}));
    EXPECT_EQ(mode(), 0600u);
}

}  // namespace
}  // namespace corvalle
