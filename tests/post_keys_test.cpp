// The keys that make a retried post the same post.
#include "post_keys.h"

#include <gtest/gtest.h>

#include <set>

namespace corvalle {
namespace {

TEST(PostKeysTest, RecordKeysAreTidsThatDependOnAccountItemAndTimeOnly) {
    std::set<std::string> keys;
    for (std::int64_t anchor : {std::int64_t{0}, std::int64_t{1'700'000'000}, std::int64_t{4'000'000'000}})
        for (const char* account : {"sky", "sky2"})
            for (const char* item : {"https://b.example/1", "https://b.example/2", ""}) {
                const std::string key = RecordKey(account, item, anchor);
                EXPECT_TRUE(IsTid(key)) << key;
                EXPECT_EQ(key, RecordKey(account, item, anchor));
                keys.insert(key);
            }
    EXPECT_EQ(keys.size(), 18u) << "two posts shared a record key";
    // A later first sighting sorts later, as TIDs do.
    EXPECT_LT(RecordKey("sky", "a", 1'700'000'000), RecordKey("sky", "a", 1'700'000'100));
    for (const char* bad : {"", "3jzfcijpj2z2", "3jzfcijpj2z2aa", "kjzfcijpj2z2a", "3jzfcijpj2z2A", "3jzfcijpj2z21"})
        EXPECT_FALSE(IsTid(bad)) << bad;
    EXPECT_TRUE(IsTid("3jzfcijpj2z2a"));
}

TEST(PostKeysTest, IdempotencyKeysDifferByAccountAndItem) {
    EXPECT_EQ(IdempotencyKey("m", "i"), IdempotencyKey("m", "i"));
    EXPECT_NE(IdempotencyKey("m", "i"), IdempotencyKey("m", "j"));
    EXPECT_NE(IdempotencyKey("m", "i"), IdempotencyKey("n", "i"));
    EXPECT_NE(IdempotencyKey("ab", "c"), IdempotencyKey("a", "bc"));  // the parts do not run into each other
}

}  // namespace
}  // namespace corvalle
