// Any site page, searched for its feed link in the charsets pages come in: never a crash.
#include "html_feed_link.h"

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view page(reinterpret_cast<const char*>(data), size);
    corvalle::FindFeedLink(page, "http://blog.example/diary/", "");
    corvalle::FindFeedLink(page, "http://blog.example/diary/", "Shift_JIS");
    return 0;
}
