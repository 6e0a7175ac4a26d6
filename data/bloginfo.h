// One blog as stored in "rssdata.dat": 2112 bytes, the same in memory and on disk.
#pragma once

#include <cstddef>

namespace corvalle {

struct BLOGINFO {
    char szUrl[1024];    // site URL, zero-terminated CP932
    char szTitle[1024];  // title, zero-terminated CP932; the list box item's text
    char szTail[64];     // always empty when created; never read
};

static_assert(sizeof(BLOGINFO) == 2112);
static_assert(offsetof(BLOGINFO, szUrl) == 0);
static_assert(offsetof(BLOGINFO, szTitle) == 1024);
static_assert(offsetof(BLOGINFO, szTail) == 2048);

}  // namespace corvalle
