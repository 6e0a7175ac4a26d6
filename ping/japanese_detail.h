// The window speaks Japanese, while the run log keeps every detail in the words the
// command line prints (plain English, stable for scripts). This puts the details that
// Corvalle itself writes, and the usual libcurl failures, into Japanese for the window.
#pragma once

#include <string>
#include <string_view>

namespace corvalle {

// `detail` with every phrase Corvalle writes put into Japanese. What a server or a hub
// said in its own words is left as it is.
std::string JapaneseDetail(std::string_view detail);

}  // namespace corvalle
