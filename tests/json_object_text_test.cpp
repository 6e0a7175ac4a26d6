// The run log writes its lines field by field; they must be the bytes the JSON library
// writes for the same object, whatever the text.
#include "json_object_text.h"
#include "support/awkward_text.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <climits>
#include <cstdint>

namespace corvalle {
namespace {

std::string LibraryText(const nlohmann::ordered_json& object) {
    return object.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

TEST(JsonObjectTextTest, WritesWhatTheLibraryWritesForEveryAwkwardText) {
    std::vector<test::AwkwardText> texts = test::AwkwardTexts();
    texts.push_back({"empty", "", true});
    texts.push_back({"DEL", "a\x7fz", true});
    texts.push_back({"Japanese", "\xe6\x97\xa5\xe6\x9c\xac\xe3\x81\xae blog", true});
    for (const test::AwkwardText& t : texts) {
        SCOPED_TRACE(t.name);
        std::string mine;
        JsonObjectText object(mine);
        object.Add("site", t.text);
        object.Add("title", "a plain value after it");
        object.End();
        nlohmann::ordered_json expected;
        expected["site"] = t.text;
        expected["title"] = "a plain value after it";
        EXPECT_EQ(mine, LibraryText(expected));
    }
}

TEST(JsonObjectTextTest, WritesNumbersAndEmptyObjectsAsTheLibraryDoes) {
    std::string empty;
    JsonObjectText(empty).End();
    EXPECT_EQ(empty, LibraryText(nlohmann::ordered_json::object()));

    std::string mine = "kept before ";
    JsonObjectText object(mine);
    object.Add("zero", 0);
    object.Add("negative", -404L);
    object.Add("least", LLONG_MIN);
    object.Add("most", UINTMAX_MAX);
    object.End();
    nlohmann::ordered_json expected;
    expected["zero"] = 0;
    expected["negative"] = -404L;
    expected["least"] = LLONG_MIN;
    expected["most"] = UINTMAX_MAX;
    EXPECT_EQ(mine, "kept before " + LibraryText(expected));
}

}  // namespace
}  // namespace corvalle
