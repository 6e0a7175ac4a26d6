// Corvalle's Mastodon client against an in-test instance that follows the documented API
// (mastodon_peer.py), itself checked with a real client, Mastodon.py.
#include "mastodon.h"
#include "mastodon_oauth.h"
#include "post_keys.h"
#include "post_text.h"
#include "feed_date.h"
#include "support/cli.h"
#include "support/python_peer.h"
#include "support/work_dir.h"

#include <gtest/gtest.h>

#include <ctime>
#include <regex>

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

// What the user's browser shows for the authorize page (approved at once by the
// in-test instance): the code to paste, or the page's status when it refuses.
std::string CodeOnPage(const std::string& url) {
    HttpRequest request;
    request.url = url;
    std::string page;
    const HttpOutcome outcome = Exchange(request, AppendTo(page));
    std::smatch found;
    if (outcome.status != 200 || !std::regex_search(page, found, std::regex("value='([^']+)'")))
        return "HTTP " + std::to_string(outcome.status);
    return found[1];
}

TEST(MastodonOAuthTest, TheOutOfBandFlowGivesATokenThatWorksOnce) {
    PythonPeer peer("mastodon_peer.py", {"--token", "granted-token"});
    const MastodonOAuth oauth(Instance(peer), RunTimeLimit{});
    const std::time_t now = std::time(nullptr);
    auto app = oauth.RegisterApp("Corvalle", "https://corvalle.example/", now);
    ASSERT_TRUE(app) << ApiFailureText(app.error());
    EXPECT_EQ(peer.CallsOf("apps", 1), std::vector<std::string>{"200\tCorvalle\twrite:statuses read:accounts"});

    const std::string url = oauth.AuthorizeUrl(*app);
    EXPECT_EQ(url, Instance(peer) + "/oauth/authorize?response_type=code&client_id=" + app->clientId +
                       "&redirect_uri=urn%3Aietf%3Awg%3Aoauth%3A2.0%3Aoob&scope=write%3Astatuses%20read%3Aaccounts");
    const std::string code = CodeOnPage(url);
    ASSERT_EQ(code.rfind("code-", 0), 0u) << code;
    // Pasted with the blanks a copy from a page brings along.
    auto token = oauth.ExchangeCode(*app, "  " + code + "\n", now);
    ASSERT_TRUE(token) << ApiFailureText(token.error());
    EXPECT_EQ(*token, "granted-token");
    EXPECT_TRUE(MastodonClient(Instance(peer), RunTimeLimit{}).VerifyCredentials(*token, now));

    // A code serves once; a wrong client secret is refused as such.
    auto again = oauth.ExchangeCode(*app, code, now);
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().code, FailureCode::HttpStatus);
    EXPECT_EQ(again.error().httpStatus, 400);
    EXPECT_EQ(again.error().said, "invalid_grant");
    MastodonApp forged = *app;
    forged.clientSecret = "guess";
    auto refused = oauth.ExchangeCode(forged, CodeOnPage(url), now);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, FailureCode::Unauthorized);
    // No instance there: a transfer failure, not a token.
    auto away = MastodonOAuth("http://127.0.0.1:9", RunTimeLimit{}).RegisterApp("Corvalle", "", now);
    ASSERT_FALSE(away);
    EXPECT_TRUE(IsTransient(away.error()));
}

TEST(MastodonOAuthTest, FormFieldsAreEncodedWholly) {
    EXPECT_EQ(FormEncoded("a-Z_0.~"), "a-Z_0.~");
    EXPECT_EQ(FormEncoded("a b&c=d+e/f:"), "a%20b%26c%3Dd%2Be%2Ff%3A");
    EXPECT_EQ(FormEncoded("日"), "%E6%97%A5");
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

    // Its OAuth endpoints too: Mastodon.py registers, asks for the page, and logs in with the code.
    const std::string oauth =
        "import mastodon, re, sys, urllib.request\n"
        "scopes = ['write:statuses', 'read:accounts']\n"
        "cid, secret = mastodon.Mastodon.create_app('Corvalle', scopes=scopes, api_base_url=sys.argv[1])\n"
        "m = mastodon.Mastodon(client_id=cid, client_secret=secret, api_base_url=sys.argv[1], version_check_mode='none')\n"
        "page = urllib.request.urlopen(m.auth_request_url(scopes=scopes)).read().decode()\n"
        "code = re.search(\"value='([^']+)'\", page).group(1)\n"
        "print(m.log_in(code=code, scopes=scopes))\n";
    const test::ProcessResult login = test::RunProcess("/usr/bin/python3", {"-c", oauth, Instance(peer)}, 60);
    ASSERT_EQ(login.status, 0) << login.err;
    EXPECT_EQ(login.out, "test-token\n");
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
