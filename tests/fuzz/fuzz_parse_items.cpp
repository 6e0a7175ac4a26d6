/*
 * Hands arbitrary bytes, as a page, to ParseItems and ExtractDate of a search built on the scratch
 * file name; only a crash fails.
 */
#include "feed_search.h"
#include "folder.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    corvalle::CFeedSearchBase search(corvalle::kScratchFileName);
    corvalle::LinkList links;
    std::string page(reinterpret_cast<const char*>(data), size);
    search.ParseItems(page, &links);
    search.ExtractDate(page);
    return 0;
}
