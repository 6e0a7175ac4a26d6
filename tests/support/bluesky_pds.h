// The reference Bluesky PDS, run on 127.0.0.1 by the peer's start.sh for the tests that
// need it, and stopped at the end (its standard input closes). Its folder comes from
// $CORVALLE_BLUESKY_PDS, else from CMake (CORVALLE_BLUESKY_PDS_DIR).
#pragma once

#include <string>
#include <sys/types.h>

namespace corvalle::test {

class BlueskyPds {
public:
    // Starts it and waits for its "pds URL plc URL" line; `problem()` says why when it did not come.
    BlueskyPds();
    ~BlueskyPds();
    BlueskyPds(const BlueskyPds&) = delete;
    BlueskyPds& operator=(const BlueskyPds&) = delete;

    // The folder of start.sh, or empty when there is none (the tests then skip).
    static std::string Folder();
    const std::string& url() const { return url_; }
    const std::string& problem() const { return problem_; }

private:
    pid_t pid_ = -1;
    int in_ = -1, out_ = -1;
    std::string url_, problem_;
};

}  // namespace corvalle::test
