// Any announce.json, read, edited and written back: never a crash, and what is written
// always reads back.
#include "announce_file.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto read = corvalle::AnnounceFile::ReadText(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz");
    if (!read) return 0;
    corvalle::AnnounceFile& announce = *read;
    (void)announce.Settings();
    for (const std::string& site : announce.Sites()) {
        corvalle::AnnounceBlog blog = announce.Blog(site);
        blog.hubs.push_back("https://hub.example/");
        announce.SetBlog(site, blog);
        announce.CopyBlog(site, site + "/moved");
    }
    if (!corvalle::AnnounceFile::ReadText(announce.Text(), "fuzz again")) std::abort();
    return 0;
}
