// An announce.json that says the given blogs have no feed, so that a run sends them
// the classic ping alone and looks at no site page: for tests about other things.
#pragma once

#include "support/work_dir.h"

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace corvalle::test {

inline void WriteNoFeeds(const std::vector<std::string>& sitesUtf8) {
    nlohmann::json blogs = nlohmann::json::object();
    for (const std::string& site : sitesUtf8) blogs[site] = {{"feed_source", "none"}};
    WriteFile("announce.json", nlohmann::json{{"blogs", blogs}}.dump(2) + "\n");
}

}  // namespace corvalle::test
