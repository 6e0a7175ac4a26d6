#include "server_list.h"

#include "unique_file.h"

#include <cstdio>
#include <memory>

namespace corvalle {

std::vector<std::string> g_pingServers;

void LoadPingServers(std::vector<std::string>& servers, const std::filesystem::path& file) {
    UniqueFile in(std::fopen(file.c_str(), "rb"));
    if (!in) return;
    // fgets with a 1024-byte buffer reads at most 1023 bytes, stopping after a line feed.
    char piece[1024];
    while (std::fgets(piece, sizeof piece, in.get())) {
        std::string line;
        // A zero byte ends the piece as the stored C string would.
        for (const char* p = piece; *p; ++p)
            if (*p != '\r' && *p != '\n') line += *p;
        if (line.size() > 5) servers.push_back(std::move(line));
    }
}

}  // namespace corvalle
