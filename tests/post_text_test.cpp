// The text of a post: the template filled in, cut by graphemes to the network's length,
// never through the link nor through a grapheme.
#include "graphemes.h"
#include "post_text.h"

#include <gtest/gtest.h>

namespace corvalle {
namespace {

std::string Times(std::string_view unit, std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += unit;
    return s;
}

const std::string kLink = "https://blog.example.jp/entry/2026/05/01/%E6%96%B0%E7%9D%80";
const std::string kEllipsis = "…";

TEST(GraphemesTest, CountsWhatAReaderSeesAsOneCharacter) {
    struct Case {
        const char* text;
        std::size_t graphemes;
    } cases[] = {
        {"", 0},
        {"abc", 3},
        {"ブログ更新", 5},
        {"か\u3099", 1},                                   // kana with a combining voiced mark
        {"e\u0301\u0323", 1},                              // two combining marks
        {"\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466", 1},  // a family joined by ZWJ
        {"\U0001F1EF\U0001F1F5\U0001F1FA\U0001F1F8", 2},   // two flags
        {"\U0001F44D\U0001F3FD", 1},                       // a skin tone
        {"\r\n", 1},
    };
    for (const Case& c : cases) EXPECT_EQ(CountGraphemes(c.text), c.graphemes) << c.text;
}

struct CutCase {
    const char* name;
    std::string title;
    std::string unit;  // the grapheme the title repeats: a cut must keep whole ones
};

// Bluesky's 300 graphemes (and 3000 bytes) with Japanese titles that must be cut.
TEST(PostTextTest, CutsJapaneseTitlesByGraphemesAndKeepsTheLinkWhole) {
    const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466";
    const CutCase cases[] = {
        {"kana", Times("あ", 400), "あ"},
        {"kanji", Times("漢", 350), "漢"},
        {"combining marks", Times("か\u3099", 320), "か\u3099"},
        {"emoji with ZWJ", Times(family, 300), family},  // 25 bytes each: the byte limit binds
        {"only emoji", Times("\U0001F600", 800), "\U0001F600"},
    };
    for (const CutCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto post = ComposePost(kDefaultPostTemplate, {c.title, kLink, "", ""}, BlueskyLength());
        ASSERT_TRUE(post);
        EXPECT_TRUE(post->cut);
        EXPECT_LE(CountGraphemes(post->text), 300u);
        EXPECT_LE(post->text.size(), 3000u);
        EXPECT_EQ(post->length, CountGraphemes(post->text));
        const std::string tail = kEllipsis + " " + kLink;
        ASSERT_GE(post->text.size(), tail.size());
        ASSERT_EQ(post->text.substr(post->text.size() - tail.size()), tail);
        ASSERT_EQ(post->links.size(), 1u);
        EXPECT_EQ(post->text.substr(post->links[0].start, post->links[0].end - post->links[0].start), kLink);
        // The kept words are whole graphemes of the title, as many as fit.
        const std::string kept = post->text.substr(0, post->text.size() - tail.size());
        ASSERT_EQ(kept.size() % c.unit.size(), 0u);
        EXPECT_EQ(kept, Times(c.unit, kept.size() / c.unit.size()));
        const std::string oneMore = c.unit + post->text;
        EXPECT_TRUE(CountGraphemes(oneMore) > 300 || oneMore.size() > 3000) << "a cut kept fewer than fit";
    }
}

TEST(PostTextTest, TextThatFitsIsLeftAsItIs) {
    const struct {
        const char* name;
        std::string templ;
        PostFields fields;
        std::string text;
    } cases[] = {
        {"default", std::string(kDefaultPostTemplate), {"新しい記事を書きました", kLink, "", ""},
         "新しい記事を書きました " + kLink},
        {"only emoji", std::string(kDefaultPostTemplate), {"\U0001F389\U0001F389", kLink, "", ""}, "\U0001F389\U0001F389 " + kLink},
        {"every field", "【{blog}】{title}\n{summary}\n{link}", {"題", kLink, "日記", "要約"}, "【日記】題\n要約\n" + kLink},
        {"blanks in words collapse", std::string(kDefaultPostTemplate), {"  二行の\n\tタイトル ", kLink, "", ""},
         "二行の タイトル " + kLink},
        {"no title: no leading blank", std::string(kDefaultPostTemplate), {"", kLink, "", ""}, kLink},
        {"unknown braces stay", "{title} {x} {link}", {"t", kLink, "", ""}, "t {x} " + kLink},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto post = ComposePost(c.templ, c.fields, BlueskyLength());
        ASSERT_TRUE(post);
        EXPECT_EQ(post->text, c.text);
        EXPECT_FALSE(post->cut);
        ASSERT_EQ(post->links.size(), 1u);
        EXPECT_EQ(post->text.substr(post->links[0].start, post->links[0].end - post->links[0].start), kLink);
    }
}

// The summary gives way before the title, the title before the blog's name.
TEST(PostTextTest, CutsTheSummaryFirstAndDropsAWordThatCannotKeepAGrapheme) {
    const std::string title = "タイトル";
    auto post = ComposePost("{title}\n{summary}\n{link}", {title, kLink, "", Times("本文", 400)}, BlueskyLength());
    ASSERT_TRUE(post);
    EXPECT_EQ(post->text.substr(0, title.size() + 1), title + "\n");
    EXPECT_NE(post->text.find(kEllipsis + "\n" + kLink), std::string::npos);
    EXPECT_EQ(post->length, 300u);

    // A limit that leaves room for the link alone: every word goes, with no stray 「…」.
    const NetworkLength tight{CountGraphemes(kLink) + 1, std::nullopt};
    auto bare = ComposePost(kDefaultPostTemplate, {"長いタイトル", kLink, "", ""}, tight);
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->text, kLink);
    ASSERT_EQ(bare->links.size(), 1u);
    EXPECT_EQ(bare->links[0], (ByteRange{0, kLink.size()}));
}

TEST(PostTextTest, ALinkLongerThanTheLimitIsRefusedNotCut) {
    const std::string longLink = "https://blog.example/" + Times("a", 400);
    auto post = ComposePost(kDefaultPostTemplate, {"題", longLink, "", ""}, BlueskyLength());
    ASSERT_FALSE(post);
    EXPECT_EQ(post.error(), PostTextError::TooLong);
    // Mastodon counts the same link as 23 characters: it fits there.
    auto mastodon = ComposePost(kDefaultPostTemplate, {"題", longLink, "", ""}, MastodonLength(500, 23));
    ASSERT_TRUE(mastodon);
    EXPECT_EQ(mastodon->length, 1u + 1u + 23u);
}

TEST(PostTextTest, MastodonCountsEveryUrlAsTheInstanceSays) {
    const NetworkLength mastodon = MastodonLength(500, 23);
    EXPECT_EQ(CountedLength("記事 " + kLink, mastodon), 3u + 23u);
    // A short URL in the title counts as 23 too, so it cannot make the text look shorter.
    EXPECT_EQ(CountedLength("see http://a.jp and https://b.example/x " + kLink, mastodon), 4u + 23u + 5u + 23u + 1u + 23u);

    auto post = ComposePost(kDefaultPostTemplate, {Times("ブ", 600), kLink, "", ""}, mastodon);
    ASSERT_TRUE(post);
    EXPECT_EQ(post->length, 500u);
    EXPECT_EQ(post->text, Times("ブ", 500 - 23 - 2) + kEllipsis + " " + kLink);
    // An instance with a higher limit takes the whole title.
    auto roomy = ComposePost(kDefaultPostTemplate, {Times("ブ", 600), kLink, "", ""}, MastodonLength(5000, 23));
    ASSERT_TRUE(roomy);
    EXPECT_FALSE(roomy->cut);
}

TEST(PostTextTest, TellsAnUnknownPlaceholder) {
    EXPECT_EQ(UnknownPlaceholder("{title} {link} {blog} {summary}"), std::nullopt);
    EXPECT_EQ(UnknownPlaceholder("{title} {url}"), "{url}");
    EXPECT_EQ(UnknownPlaceholder("{ 顔 } {title}"), std::nullopt);  // braces around other words are words
}

}  // namespace
}  // namespace corvalle
