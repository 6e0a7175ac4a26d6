// Corvalle's Mastodon client against an in-test instance that follows the documented API
// (mastodon_peer.py), itself checked with a real client, Mastodon.py.
#include "mastodon.h"
#include "post_keys.h"
#include "post_text.h"
#include "feed_date.h"
#include "support/cli.h"
#include "support/python_peer.h"
#include "support/work_dir.h"

#include <gtest/gtest.h>

#include <ctime>

namespace corvalle {
namespace {

using test::PythonPeer;

std::string Instance(const PythonPeer& peer) { return "http://127.0.0.1:" + std::to_string(peer.port()); }

TEST(MastodonTest, ReadsTheLimitsAndPostsATextThatFitsThemOnce) {
    PythonPeer peer("mastodon_peer.py", {"--max-characters", "120", "--url-weight", "30"});
    const MastodonClient client(Instance(peer), RunTimeLimit{});
    const std::time_t now = std::time(nullptr);
    auto limits = client.Limits(now);
    ASSERT_TRUE(limits) << ApiFailureText(limits.error());
    EXPECT_EQ(limits->maxCharacters, 120u);
    EXPECT_EQ(limits->charactersPerUrl, 30u);

    // A link far longer than the limit counts as 30: the title is cut to fill the rest.
    const std::string link = "https://blog.example.jp/" + std::string(200, 'a');
    auto post = ComposePost(kDefaultPostTemplate, {std::string(100 * 3, 'x'), link, "", ""},
                            MastodonLength(limits->maxCharacters, limits->charactersPerUrl));
    ASSERT_TRUE(post);
    EXPECT_EQ(post->length, 120u);
    const std::string key = IdempotencyKey("masto", "item-1");
    auto status = client.PostStatus("test-token", post->text, key, "ja", now);
    ASSERT_TRUE(status) << ApiFailureText(status.error());
    EXPECT_FALSE(status->url.empty());
    // A retry after a lost answer carries the same key and gets the same status back.
    auto again = client.PostStatus("test-token", post->text, IdempotencyKey("masto", "item-1"), "ja", now);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->id, status->id);
    const auto calls = peer.CallsOf("status", 2);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0], "200\t" + key + "\t" + post->text);
    EXPECT_NE(IdempotencyKey("masto", "item-2"), key);
    EXPECT_NE(IdempotencyKey("other", "item-1"), key);
}

TEST(MastodonTest, ARefusedTokenAndARateLimitAreTypedFailures) {
    PythonPeer peer("mastodon_peer.py", {"--rate-limit-after", "0"});
    const MastodonClient client(Instance(peer), RunTimeLimit{});
    const std::time_t now = std::time(nullptr);

    auto who = client.VerifyCredentials("test-token", now);
    ASSERT_TRUE(who) << ApiFailureText(who.error());
    EXPECT_EQ(who->acct, "alice");
    for (auto failed : {client.VerifyCredentials("stale", now).error(),
                        client.PostStatus("stale", "t", "k", "", now).error()}) {
        EXPECT_EQ(failed.code, FailureCode::Unauthorized);
        EXPECT_EQ(failed.httpStatus, 401);
        EXPECT_EQ(failed.said, "The access token is invalid");
        EXPECT_FALSE(IsTransient(failed));
    }
    auto limited = client.PostStatus("test-token", "t", "k", "", now);
    ASSERT_FALSE(limited);
    EXPECT_EQ(limited.error().code, FailureCode::RateLimited);
    EXPECT_TRUE(IsTransient(limited.error()));
    const auto until = ParseW3cDate(limited.error().until);
    ASSERT_TRUE(until) << limited.error().until;
    EXPECT_GT(*until, now + 60);  // the reset the instance named, not a default
    EXPECT_LE(*until, now + 6 * 60);
}

TEST(MastodonTest, ResetTimesAreReadInEveryFormAndCappedAtADay) {
    const std::time_t now = 1'800'000'000;
    auto with = [](std::string header) {
        HttpOutcome outcome;
        outcome.headers = {std::move(header)};
        return outcome;
    };
    EXPECT_EQ(RateLimitUntil(with("X-RateLimit-Reset: 2027-01-15T08:05:00.123456Z"), now), 1'800'000'000 + 300);
    EXPECT_EQ(RateLimitUntil(with("ratelimit-reset: 1800000120"), now), now + 120);
    EXPECT_EQ(RateLimitUntil(with("Retry-After: 30"), now), now + 30);
    EXPECT_EQ(RateLimitUntil(with("Retry-After: 99999999"), now), now + kLongestRateLimitWait);
    EXPECT_EQ(RateLimitUntil(with("X-RateLimit-Reset: 2030-01-01T00:00:00Z"), now), now + kLongestRateLimitWait);
    EXPECT_EQ(RateLimitUntil(with("X-RateLimit-Reset: 2000-01-01T00:00:00Z"), now), now);  // a clock set back
    EXPECT_EQ(RateLimitUntil(with("X-Other: 1"), now), now + 60);
}

// The in-test instance is what a real client expects: Mastodon.py reads it and posts.
TEST(MastodonTest, TheInTestInstanceSatisfiesMastodonPy) {
    if (test::RunProcess("/usr/bin/python3", {"-c", "import mastodon"}).status != 0)
        GTEST_SKIP() << "Mastodon.py is not installed (Debian's python3-mastodon)";
    PythonPeer peer("mastodon_peer.py", {});
    const std::string script =
        "import mastodon, sys\n"
        "m = mastodon.Mastodon(api_base_url=sys.argv[1], access_token='test-token', version_check_mode='none')\n"
        "print(m.instance()['configuration']['statuses']['max_characters'])\n"
        "print(m.account_verify_credentials()['acct'])\n"
        "s = m.status_post('日本語の投稿 https://blog.example/1', idempotency_key='k1', language='ja')\n"
        "print(s['url'])\n";
    const test::ProcessResult run = test::RunProcess("/usr/bin/python3", {"-c", script, Instance(peer)}, 60);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "500\nalice\nhttp://127.0.0.1/@alice/101\n");
    EXPECT_EQ(peer.CallsOf("status", 1), std::vector<std::string>{"200\tk1\t日本語の投稿 https://blog.example/1"});
}

TEST(MastodonTest, AccountsTestProvesTheTokenAndSaysWhenItIsRefused) {
    test::WorkDir dir;
    PythonPeer peer("mastodon_peer.py", {});
    const test::Environment noBus = {{"DBUS_SESSION_BUS_ADDRESS", ""}, {"XDG_RUNTIME_DIR", ""}};
    auto cli = [&](std::vector<std::string> args, const std::string& input = "") {
        args.insert(args.begin(), {"-C", dir.path().string()});
        return test::RunProcessWithInput(CORVALLE_CLI_PATH, args, input, 60, noBus);
    };
    ASSERT_EQ(cli({"accounts", "add", "mastodon", "good", "--instance", Instance(peer) + "/"}, "test-token\n").status, 0);
    ASSERT_EQ(cli({"accounts", "add", "mastodon", "stale", "--instance", Instance(peer)}, "old-token").status, 0);
    const test::ProcessResult ok = cli({"accounts", "test", "good"});
    EXPECT_EQ(ok.status, 0) << ok.err;
    EXPECT_EQ(ok.out, "ok\tgood\t@alice (http://127.0.0.1/@alice)\n");
    const test::ProcessResult refused = cli({"accounts", "test", "stale"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("HTTP 401"), std::string::npos) << refused.err;
    EXPECT_EQ(refused.err.find("old-token"), std::string::npos) << "the secret was printed";
    // No instance there any more: a failure for now, worth trying again (75).
    const std::string gone = Instance(peer);
    ASSERT_EQ(cli({"accounts", "add", "mastodon", "away", "--instance", "http://127.0.0.1:9"}, "t\n").status, 0);
    EXPECT_EQ(cli({"accounts", "test", "away", "--timeout", "5"}).status, 75);
    EXPECT_EQ(cli({"accounts", "test", "nobody"}).status, 2);
    EXPECT_EQ(test::ReadFile(dir.path() / "announce.json").find("test-token"), std::string::npos);
    EXPECT_EQ(cli({"accounts", "remove", "good"}).status, 0);
    EXPECT_EQ(cli({"accounts", "list"}).out,
              "away\tmastodon\thttp://127.0.0.1:9\tfile\nstale\tmastodon\t" + gone + "\tfile\n");
}

}  // namespace
}  // namespace corvalle
