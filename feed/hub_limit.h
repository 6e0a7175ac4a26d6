// Which of a feed's hub links are used: http and https ones, the first 16. A feed that
// names thousands would otherwise make a run publish to each of them and store them all.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace corvalle {

inline constexpr std::size_t kMaxHubs = 16;

bool IsUsableHub(const std::string& url);  // an http or https URL (scheme in any case)

// Keeps the usable hubs among `hubs`, the first kMaxHubs of them, in their order; returns
// how many it took out.
std::size_t KeepUsableHubs(std::vector<std::string>& hubs);

}  // namespace corvalle
