// Any answer a feed URL gives, read as a feed (in the declared charset and in one a
// Content-Type names), with its dates and Link headers: never a crash.
#include "feed_date.h"
#include "feed_reader.h"
#include "http_headers.h"

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view body(reinterpret_cast<const char*>(data), size);
    corvalle::ReadFeed(body, "http://blog.example/feed/", "application/rss+xml");
    corvalle::ReadFeed(body, "http://blog.example/feed/", "text/xml; charset=EUC-JP");
    corvalle::ParseFeedDate(body.substr(0, 80));
    corvalle::ParseLinkHeader(body.substr(0, 1024));
    return 0;
}
