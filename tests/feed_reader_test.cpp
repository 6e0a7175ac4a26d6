// Reading RSS and Atom as a good feed reader does: ids, links made absolute, the dates
// that matter in UTC, the self and hub links, in every charset Japanese feeds use.
#include "codepage.h"
#include "feed_date.h"
#include "feed_reader.h"

#include <gtest/gtest.h>

namespace corvalle {
namespace {

constexpr const char* kUrl = "http://blog.example/feed/";

// Holds the three item fields the tests compare, with the date already formatted as a string, so
// one vector comparison checks id, link and date of every item in order; the defaulted == compares
// them member by member.
struct Shown {
    std::string id, link, date;
    bool operator==(const Shown&) const = default;
};
// Lets gtest print a Shown as "id | link | date" when an expectation fails, instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const Shown& s) { return out << s.id << " | " << s.link << " | " << s.date; }

// Flattens a read feed into Shown rows in document order; an item whose date could not be read
// gets an empty date, so a missing date is visible in the expected rows.
std::vector<Shown> Items(const FeedRead& read) {
    std::vector<Shown> items;
    for (const FeedItem& item : read.feed.items)
        items.push_back({item.id, item.link, item.date ? FormatUtc(*item.date) : ""});
    return items;
}

// Reads with kUrl and a default Content-Type; a failed read is a non-fatal failure carrying the
// reader's message, so the test goes on and the later expectations show what was lost.
FeedRead Read(const std::string& body, const std::string& contentType = "application/xml") {
    FeedRead read = ReadFeed(body, kUrl, contentType);
    EXPECT_TRUE(read) << read.message;
    return read;
}

// RSS 2.0 as most blogs serve it: the self link, the hubs, an id for each item, links made
// absolute and dates put into UTC.
TEST(FeedReaderTest, Rss20ItemsSelfAndHub) {
    FeedRead read = Read(R"(<?xml version="1.0" encoding="UTF-8"?>
<rss version="2.0" xmlns:atom="http://www.w3.org/2005/Atom" xmlns:dc="http://purl.org/dc/elements/1.1/">
<channel>
  <title>Blog</title><link>http://blog.example/</link>
  <atom:link rel="self" type="application/rss+xml" href="http://blog.example/feed/" />
  <atom:link rel="hub" href="https://hub.example/" />
  <atom:link rel="hub" href="https://hub.example/" />
  <atom:link rel="hub" href="/websub" />
  <item><title>full</title><link>http://blog.example/1</link><guid isPermaLink="false">tag:blog.example,2026:1</guid>
    <pubDate>Sat, 12 Dec 2026 17:40:00 +0900</pubDate></item>
  <item><title>no guid</title><link> /2 </link><pubDate>12 Dec 26 17:40 EST</pubDate></item>
  <item><title>guid only</title><guid>http://blog.example/3</guid><dc:date>2026-12-12T17:40:00.5+09:00</dc:date></item>
  <item><title>opaque guid</title><guid>post-4</guid><pubDate>someday</pubDate></item>
  <item><title>both dates</title><link>http://blog.example/5</link><dc:date>2026-01-02</dc:date>
    <pubDate>Fri, 02 Jan 2026 10:00:00 GMT</pubDate></item>
</channel></rss>)");
    EXPECT_EQ(read.feed.format, FeedFormat::Rss);
    EXPECT_EQ(read.feed.self, "http://blog.example/feed/");
    // Hubs keep the order they first appear in, and a repeated href is kept once; "/websub" is
    // resolved against kUrl.
    EXPECT_EQ(read.feed.hubs, (std::vector<std::string>{"https://hub.example/", "http://blog.example/websub"}));
    // Worked dates: 17:40 +0900 is 08:40Z; "12 Dec 26 17:40 EST" has a two-digit year and EST,
    // five hours behind UTC, so it is 22:40Z; the ".5" seconds do not appear in the formatted
    // value; "someday" cannot be read, so item 4 has no date. Item 5's pubDate outranks its
    // dc:date. Item 2's link is trimmed and resolved, and with no guid it also becomes the id.
    EXPECT_EQ(Items(read), (std::vector<Shown>{
                               {"tag:blog.example,2026:1", "http://blog.example/1", "2026-12-12T08:40:00Z"},
                               {"http://blog.example/2", "http://blog.example/2", "2026-12-12T22:40:00Z"},
                               {"http://blog.example/3", "http://blog.example/3", "2026-12-12T08:40:00Z"},
                               {"post-4", "", ""},
                               {"http://blog.example/5", "http://blog.example/5", "2026-01-02T10:00:00Z"},
                           }));
}

// An item that gives a date more than once keeps the last of the best rank: a later
// element of the same rank replaces an earlier one, a change date never replaces a
// publication date, and a date that cannot be read replaces nothing.
// A guid is the item's link only when it may be: an absolute http(s) URL not marked
// isPermaLink="false" (in any case, spaces around), and only for an item with no link.
TEST(FeedReaderTest, AGuidMarkedNotAPermalinkGivesNoLink) {
    struct Case {
        const char* guid;  // the whole element
        const char* link;  // the item's own <link>, when it has one
        const char* expected;
    } cases[] = {
        {"<guid>http://blog.example/a</guid>", "", "http://blog.example/a"},
        {"<guid isPermaLink=\"true\">https://blog.example/a</guid>", "", "https://blog.example/a"},
        {"<guid isPermaLink=\"false\">http://blog.example/a</guid>", "", ""},
        {"<guid isPermaLink=\"False\">http://blog.example/a</guid>", "", ""},
        {"<guid isPermaLink=\"FALSE\">http://blog.example/a</guid>", "", ""},
        {"<guid isPermaLink=\" false \">http://blog.example/a</guid>", "", ""},
        {"<guid isPermaLink=\"false\">http://blog.example/a</guid>", "http://blog.example/own", "http://blog.example/own"},
        {"<guid>tag:blog.example,2026:a</guid>", "", ""},
    };
    for (const Case& c : cases) {
        // An empty link adds no <link> element at all, so in most cases the guid is the only
        // source of a link.
        const std::string link = *c.link ? std::string("<link>") + c.link + "</link>" : "";
        const FeedRead read = Read(std::string("<rss version=\"2.0\"><channel><item>") + c.guid + link + "</item></channel></rss>");
        ASSERT_EQ(read.feed.items.size(), 1u) << c.guid;
        // The case with its own link shows the item's <link> being used when the guid may not give
        // one.
        EXPECT_EQ(read.feed.items[0].link, c.expected) << c.guid << " " << c.link;
        // Whether or not the guid gives the link, it is always the id, "tag:" guids and guids
        // marked not permalinks included.
        EXPECT_NE(read.feed.items[0].id, "") << "the guid is the id either way";
    }
}

// RSS worked cases: for a, the later pubDate replaces the earlier, giving 01-03 11:00Z. For b,
// "not a date" leaves 01-02 10:00Z in place. For c, the pubDate wins although it comes after a
// dc:date, and the date-only "Sun, 04 Jan 2026" reads as midnight UTC.
TEST(FeedReaderTest, RepeatedDatesTheLastOfTheBestRankWins) {
    FeedRead rss = Read(R"(<rss version="2.0" xmlns:dc="http://purl.org/dc/elements/1.1/"><channel>
  <item><guid>a</guid><pubDate>Fri, 02 Jan 2026 10:00:00 GMT</pubDate><pubDate>Sat, 03 Jan 2026 11:00:00 GMT</pubDate></item>
  <item><guid>b</guid><pubDate>Fri, 02 Jan 2026 10:00:00 GMT</pubDate><pubDate>not a date</pubDate></item>
  <item><guid>c</guid><dc:date>2026-01-05T00:00:00Z</dc:date><pubDate>Sun, 04 Jan 2026</pubDate></item>
</channel></rss>)");
    EXPECT_EQ(Items(rss), (std::vector<Shown>{
                              {"a", "", "2026-01-03T11:00:00Z"},
                              {"b", "", "2026-01-02T10:00:00Z"},
                              {"c", "", "2026-01-04T00:00:00Z"},
                          }));

    // Atom worked cases: issued and published share a rank, so the last one wins. That is
    // published 01-02 for d and issued 01-01 for e. For f, updated is a change date and never
    // replaces published, however many times it appears. For g, with only updated elements, the
    // later one, 03-01, wins.
    FeedRead atom = Read(R"(<feed xmlns="http://www.w3.org/2005/Atom">
  <entry><id>d</id><issued>2026-01-01T00:00:00Z</issued><published>2026-01-02T00:00:00Z</published></entry>
  <entry><id>e</id><published>2026-01-02T00:00:00Z</published><issued>2026-01-01T00:00:00Z</issued></entry>
  <entry><id>f</id><published>2026-01-02T00:00:00Z</published><updated>2026-02-01T00:00:00Z</updated>
    <updated>2026-03-01T00:00:00Z</updated></entry>
  <entry><id>g</id><updated>2026-02-01T00:00:00Z</updated><updated>2026-03-01T00:00:00Z</updated></entry>
</feed>)");
    EXPECT_EQ(Items(atom), (std::vector<Shown>{
                               {"d", "", "2026-01-02T00:00:00Z"},
                               {"e", "", "2026-01-01T00:00:00Z"},
                               {"f", "", "2026-01-02T00:00:00Z"},
                               {"g", "", "2026-03-01T00:00:00Z"},
                           }));
}

// RSS 1.0 (Rdf): an item's rdf:about is its id, and a relative link is resolved against kUrl. The
// hub is found under the Atom namespace although it is bound to the prefix "a".
TEST(FeedReaderTest, Rss10AndRss090) {
    FeedRead rss10 = Read(R"(<?xml version="1.0"?>
<rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#" xmlns="http://purl.org/rss/1.0/"
         xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:dcterms="http://purl.org/dc/terms/"
         xmlns:a="http://www.w3.org/2005/Atom">
  <channel rdf:about="http://blog.example/"><link>http://blog.example/</link>
    <a:link rel="hub" href="https://hub.example/"/><items/></channel>
  <item rdf:about="http://blog.example/a"><link>http://blog.example/a</link>
    <dc:date>2026-12-12T17:40:00+09:00</dc:date></item>
  <item rdf:about="urn:b"><link>b.html</link><dcterms:modified>2026-12-13</dcterms:modified>
    <dcterms:issued>2026-12-01</dcterms:issued></item>
</rdf:RDF>)");
    EXPECT_EQ(rss10.feed.format, FeedFormat::Rdf);
    EXPECT_EQ(rss10.feed.hubs, std::vector<std::string>{"https://hub.example/"});
    // For urn:b, dcterms:issued (12-01) wins over dcterms:modified (12-13) although it comes
    // later; a date without a time reads as midnight UTC.
    EXPECT_EQ(Items(rss10), (std::vector<Shown>{
                                {"http://blog.example/a", "http://blog.example/a", "2026-12-12T08:40:00Z"},
                                {"urn:b", "http://blog.example/feed/b.html", "2026-12-01T00:00:00Z"},
                            }));

    // RSS 0.90 has neither a guid nor an rdf:about, so the id falls back to the link; there is no
    // date element, so the date is empty.
    FeedRead rss090 = Read(R"(<rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#"
        xmlns="http://my.netscape.com/rdf/simple/0.9/"><channel><link>http://old.example/</link></channel>
        <item><title>t</title><link>http://old.example/1</link></item></rdf:RDF>)");
    EXPECT_EQ(Items(rss090), (std::vector<Shown>{{"http://old.example/1", "http://old.example/1", ""}}));
}

// Atom 1.0 with xml:base on the feed, on an entry and on a single link, each resolved against the
// one around it.
TEST(FeedReaderTest, Atom10WithNestedXmlBase) {
    FeedRead read = Read(R"(<?xml version="1.0" encoding="utf-8"?>
<feed xmlns="http://www.w3.org/2005/Atom" xml:base="http://blog.example/base/">
  <link rel="self" href="atom.xml"/><link rel="hub" href="//hub.example/"/>
  <link rel="alternate" href="/"/>
  <entry xml:base="2026/">
    <id>tag:blog.example,2026:1</id>
    <link rel="edit" href="edit/1"/><link rel="enclosure" href="a.mp3"/>
    <link rel="alternate" type="text/html" href="first.html"/>
    <link href="second.html"/>
    <updated>2026-12-13T00:00:00Z</updated><published>2026-12-12T17:40:00+09:00</published>
    <source><id>tag:other</id><updated>1999-01-01T00:00:00Z</updated><link href="http://other.example/"/></source>
  </entry>
  <entry>
    <id> tag:blog.example,2026:2 </id>
    <link xml:base="http://elsewhere.example/x/" href="../two"/>
    <updated>2026-12-14T10:00:00-02:00</updated>
  </entry>
  <entry><link href="http://blog.example/three"/></entry>
</feed>)");
    EXPECT_EQ(read.feed.format, FeedFormat::Atom10);
    // "atom.xml" resolves against the feed's xml:base; the scheme-relative hub "//hub.example/"
    // takes http from that base.
    EXPECT_EQ(read.feed.self, "http://blog.example/base/atom.xml");
    EXPECT_EQ(read.feed.hubs, std::vector<std::string>{"http://hub.example/"});
    // In entry 1, the base "2026/" resolves under the feed base. The edit and enclosure links are
    // skipped, and the first alternate is chosen over a later link that has no rel. Published
    // 17:40+09:00 (08:40Z) outranks updated, and the source element's id, updated and link are
    // ignored. In entry 2, the id is trimmed, "../two" resolves against the link's own base, and
    // 10:00-02:00 is 12:00Z. Entry 3 has no id, so its link is the id.
    EXPECT_EQ(Items(read), (std::vector<Shown>{
                               {"tag:blog.example,2026:1", "http://blog.example/base/2026/first.html",
                                "2026-12-12T08:40:00Z"},
                               {"tag:blog.example,2026:2", "http://elsewhere.example/two", "2026-12-14T12:00:00Z"},
                               {"http://blog.example/three", "http://blog.example/three", ""},
                           }));
}

// Atom 0.3 (Atom03): issued 19:00+09:00 on 06-01 outranks modified, giving 10:00Z. Entry 2 has
// only modified, and its relative "2" has no xml:base, so kUrl resolves it.
TEST(FeedReaderTest, Atom03AndOldRss) {
    FeedRead atom03 = Read(R"(<feed version="0.3" xmlns="http://purl.org/atom/ns#">
  <link rel="alternate" type="text/html" href="http://blog.example/"/>
  <entry><id>tag:blog.example,2004:1</id><link rel="alternate" type="text/html" href="http://blog.example/1"/>
    <modified>2004-06-02T10:00:00Z</modified><issued>2004-06-01T19:00:00+09:00</issued></entry>
  <entry><id>tag:blog.example,2004:2</id><link rel="alternate" href="2"/><modified>2004-06-03T10:00:00Z</modified></entry>
</feed>)");
    EXPECT_EQ(atom03.feed.format, FeedFormat::Atom03);
    EXPECT_EQ(Items(atom03), (std::vector<Shown>{
                                 {"tag:blog.example,2004:1", "http://blog.example/1", "2004-06-01T10:00:00Z"},
                                 {"tag:blog.example,2004:2", "http://blog.example/feed/2", "2004-06-03T10:00:00Z"},
                             }));

    // RSS 0.91 names a DTD that is never fetched; its entities are skipped, not errors.
    FeedRead rss091 = Read(R"(<?xml version="1.0" encoding="ISO-8859-1"?>
<!DOCTYPE rss PUBLIC "-//Netscape Communications//DTD RSS 0.91//EN" "http://my.netscape.com/publish/formats/rss-0.91.dtd">
<rss version="0.91"><channel><title>caf&eacute; caf)" "\xE9" R"(</title>
<item><title>one</title><link>http://blog.example/one</link></item></channel></rss>)");
    // The &eacute; entity and the raw non-ASCII byte in the title do not stop the read; the one
    // item gets its link as id.
    EXPECT_EQ(Items(rss091), (std::vector<Shown>{{"http://blog.example/one", "http://blog.example/one", ""}}));
}

// The atom: and dc: prefixes are recognised without any xmlns declaration: the hub is found, and
// the dc:date is read and stays 17:40Z.
TEST(FeedReaderTest, PrefixesFeedsForgetToDeclare) {
    FeedRead read = Read(R"(<rss version="2.0"><channel><atom:link rel="hub" href="https://hub.example/"/>
<item><link>http://blog.example/1</link><dc:date>2026-12-12T17:40:00Z</dc:date></item></channel></rss>)");
    EXPECT_EQ(read.feed.hubs, std::vector<std::string>{"https://hub.example/"});
    EXPECT_EQ(Items(read), (std::vector<Shown>{{"http://blog.example/1", "http://blog.example/1", "2026-12-12T17:40:00Z"}}));
}

// Each case must give the same item in UTF-8. A BOM outranks the Content-Type, an XML declaration
// outranks the Content-Type charset, and the Content-Type is used when nothing else names the
// charset.
TEST(FeedReaderTest, JapaneseCharsets) {
    // Puts the same text in the title, the link path and the guid, so one expectation checks
    // decoding both in text and in a URL.
    auto rss = [](const std::string& declaration, const std::string& path) {
        return declaration + "<rss version=\"2.0\"><channel><title>" + path + "</title><item><link>/" + path +
               "</link><guid>" + path + "</guid></item></channel></rss>";
    };
    // Made with the program's own converter rather than written as bytes; the * takes the result
    // unchecked, so the conversion has to succeed for this body to exist.
    const std::string sjis = *Utf8ToCp932("日記①");
    const std::string eucjp = "\xC6\xFC\xB5\xAD\xAD\xA1";  // 日記① in EUC-JP with the NEC row
    // The non-ASCII path goes out percent-encoded as UTF-8, with lower-case hex, resolved against
    // kUrl.
    const std::string link = "http://blog.example/%e6%97%a5%e8%a8%98%e2%91%a0";
    struct Case {
        const char* name;
        std::string body;
        std::string contentType;
    } cases[] = {
        {"Shift_JIS declared", rss("<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>", sjis), "text/xml"},
        {"EUC-JP declared", rss("<?xml version=\"1.0\" encoding=\"EUC-JP\"?>", eucjp), "application/rss+xml"},
        {"Shift_JIS by the Content-Type only", rss("", sjis), "text/xml; charset=Shift_JIS"},
        {"the declaration before the Content-Type", rss("<?xml version=\"1.0\" encoding=\"EUC-JP\"?>", eucjp),
         "text/xml; charset=UTF-8"},
        {"UTF-8 with a byte-order mark", "\xEF\xBB\xBF" + rss("", "日記①"), "text/xml; charset=Shift_JIS"},
    };
    // Calls ReadFeed directly so that a failed read stops the test at once with the case's name
    // and the reader's message.
    for (const Case& c : cases) {
        FeedRead read = ReadFeed(c.body, kUrl, c.contentType);
        ASSERT_TRUE(read) << c.name << ": " << read.message;
        EXPECT_EQ(Items(read), (std::vector<Shown>{{"日記①", link, ""}})) << c.name;
    }
}

TEST(FeedReaderTest, WhatIsNotAFeedSaysWhy) {
    struct Case {
        const char* name;
        std::string body;
        std::string contentType;
        FeedReadError error;
        std::string message;
    } cases[] = {
        {"cut off", "<rss><channel><item><link>http://a/</link>\n<item>", "text/xml", FeedReadError::NotXml,
         "the feed is not well-formed XML (line 2, column 7)"},
        {"an HTML page", "<!doctype html><html><head><title>x</title></head><body><p>a<br></body></html>",
         "text/html; charset=utf-8", FeedReadError::NotXml, "an HTML page, not a feed"},
        {"XHTML", "<html xmlns=\"http://www.w3.org/1999/xhtml\"><body/></html>", "application/xhtml+xml",
         FeedReadError::NotAFeed, "an HTML page, not a feed"},
        {"another XML document", "<?xml version=\"1.0\"?><methodResponse><params/></methodResponse>", "text/xml",
         FeedReadError::NotAFeed, "XML, but neither RSS nor Atom (its root is <methodResponse>)"},
        {"empty", " \r\n", "text/xml", FeedReadError::NotXml, "an empty answer, not a feed"},
        {"JSON", "{\"items\": []}", "application/json", FeedReadError::NotXml,
         "the feed is not well-formed XML (line 1, column 1)"},
        {"an unknown charset", "<?xml version=\"1.0\" encoding=\"x-klingon\"?><rss/>", "text/xml",
         FeedReadError::UnknownEncoding, "the feed is in a charset Corvalle cannot read (x-klingon)"},
        {"nested without end", "<rss>" + std::string(20000, 'x'), "text/xml", FeedReadError::NotXml, ""},
        {"nested too deeply", "<rss>" + [] {
             // 5000 nested <a> elements pass the 1000-level limit; the body never closes them, yet
             // the depth message is the one expected.
             std::string deep;
             for (int i = 0; i < 5000; ++i) deep += "<a>";
             return deep;
         }(),
         "text/xml", FeedReadError::NotXml, "the feed nests elements more than 1000 deep"},
        {"entities that expand without end",
         "<!DOCTYPE rss [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
         "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\"><!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">"
         "<!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\"><!ENTITY f \"&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;\">"
         "<!ENTITY g \"&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;\"><!ENTITY h \"&g;&g;&g;&g;&g;&g;&g;&g;&g;&g;\">]>"
         "<rss><channel><item><guid>&h;&h;&h;&h;&h;&h;&h;&h;&h;&h;</guid></item></channel></rss>",
         "text/xml", FeedReadError::NotXml, ""},
    };
    // In the entity case, each level is ten of the one before: a is 10 characters, h is 10^8, and
    // ten &h; make 10^9. The expected result is NotXml.
    for (const Case& c : cases) {
        FeedRead read = ReadFeed(c.body, kUrl, c.contentType);
        EXPECT_EQ(read.error, c.error) << c.name;
        // An empty expected message checks only the error kind, but some message is still required
        // below.
        if (!c.message.empty()) {
            EXPECT_EQ(read.message, c.message) << c.name;
        }
        EXPECT_FALSE(read.message.empty()) << c.name;
        // A failed read leaves no items at all.
        EXPECT_TRUE(read.feed.items.empty()) << c.name;
    }
}

}  // namespace
}  // namespace corvalle
