/*
 * Writes the fuzz input as the server list and loads it; each server kept must be 6 to 1023 bytes
 * long with no CR or LF, or the run aborts.
 */
#include "fuzz_input_file.h"
#include "server_list.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    WriteInput(corvalle::kServerFileName, data, size);
    std::vector<std::string> servers;
    (void)corvalle::LoadPingServers(servers, corvalle::kServerFileName);
    for (const std::string& s : servers)
        if (s.size() <= 5 || s.size() > 1023 || s.find_first_of("\r\n") != std::string::npos) std::abort();
    return 0;
}
