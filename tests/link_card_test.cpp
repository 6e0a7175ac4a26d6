// What a link card shows of a page.
#include "link_card.h"

#include <gtest/gtest.h>

namespace corvalle {

void PrintTo(const LinkCard& card, std::ostream* out) {
    *out << "{" << card.title << " | " << card.description << " | " << card.image << "}";
}

namespace {

TEST(LinkCardTest, TakesOpenGraphFirstThenThePagesOwnTitleAndDescription) {
    const std::string page = "https://blog.example.jp/2026/05/entry.html";
    const struct {
        const char* name;
        std::string html, declared;
        LinkCard card;
    } cases[] = {
        {"open graph, relative image",
         "<html><head><title>別</title><meta property='og:title' content='日記の題'>"
         "<meta property='og:description' content='今日の\n  こと'><meta property='OG:IMAGE' content='../img/a.png'>"
         "</head><body><p>本文</p></body></html>",
         "utf-8", {"日記の題", "今日の こと", "https://blog.example.jp/2026/img/a.png"}},
        {"title and description only",
         "<html><head><title> 普通の  題 </title><meta name='description' content='説明'></head></html>", "",
         {"普通の 題", "説明", ""}},
        {"a title in the body is not the page's",
         "<html><head></head><body><svg><title>図</title></svg></body></html>", "", {"", "", ""}},
        {"Shift_JIS page", std::string("<html><head><meta charset='Shift_JIS'><title>\x93\xfa\x8b\x4c</title></head></html>"),
         "", {"日記", "", ""}},
        {"an image that is not http(s) is left out",
         "<meta property='og:image' content='javascript:alert(1)'><meta property='og:title' content='t'>", "",
         {"t", "", ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ReadLinkCard(c.html, page, c.declared), c.card);
    }
}

TEST(LinkCardTest, ALongDescriptionIsCutAtACharacterNotInsideOne) {
    std::string many;
    for (int i = 0; i < 1000; ++i) many += "語";
    const LinkCard card = ReadLinkCard("<meta property='og:description' content='" + many + "'>", "https://b.example/", "utf-8");
    EXPECT_EQ(card.description, many.substr(0, 2000 / 3 * 3));
}

}  // namespace
}  // namespace corvalle
