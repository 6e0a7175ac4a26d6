// IndexNow keys: which are valid, new ones from a good random source, and where the
// key file of a blog is published.
#include "indexnow_key.h"

#include <gtest/gtest.h>

#include <set>

namespace corvalle {
namespace {

TEST(IndexNowKeyTest, KeysOfTheRightForm) {
    for (const char* good : {"abcd1234", "A-b-C-d-1-2-3-4", "0123456789abcdef0123456789abcdef"})
        EXPECT_TRUE(IsIndexNowKey(good)) << good;
    EXPECT_TRUE(IsIndexNowKey(std::string(128, 'k')));
    for (const char* bad : {"", "short12", "has space1", "under_score", "dot.dot.dot", "日本語のキーです"})
        EXPECT_FALSE(IsIndexNowKey(bad)) << bad;
    EXPECT_FALSE(IsIndexNowKey(std::string(129, 'k')));
}

TEST(IndexNowKeyTest, NewKeysAreRandomLowerCaseLettersAndDigits) {
    std::set<std::string> keys;
    std::set<char> seen;
    for (int i = 0; i < 200; ++i) {
        std::optional<std::string> key = NewIndexNowKey();
        ASSERT_TRUE(key);
        ASSERT_EQ(key->size(), 32u);
        for (char c : *key) {
            EXPECT_TRUE((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) << *key;
            seen.insert(c);
        }
        EXPECT_TRUE(IsIndexNowKey(*key));
        keys.insert(*key);
    }
    EXPECT_EQ(keys.size(), 200u) << "no key twice";
    EXPECT_EQ(seen.size(), 36u) << "every character comes up";
}

TEST(IndexNowKeyTest, TheKeyFileLivesAtTheSitesRoot) {
    struct Case {
        const char* site;
        const char* location;
        const char* expected;
    } cases[] = {
        {"http://blog.example/diary/?p=1#top", "", "http://blog.example/k.txt"},
        {"https://blog.example:8443/x", "", "https://blog.example:8443/k.txt"},
        {"https://user:secret@blog.example/", "", "https://blog.example/k.txt"},
        {"http://blog.example/", "https://blog.example/keys/k.txt", "https://blog.example/keys/k.txt"},
        {"", "", ""},
        {"blog.example", "", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(IndexNowKeyLocation(c.site, "k", c.location), c.expected) << c.site;
}

}  // namespace
}  // namespace corvalle
