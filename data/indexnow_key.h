// IndexNow keys: their form, new ones, and where a blog publishes its key.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace corvalle {

// 8 to 128 characters of A-Z, a-z, 0-9 and '-', as IndexNow takes them.
bool IsIndexNowKey(std::string_view key);

// A new key: 32 characters of a-z and 0-9 from the kernel's random source, each as
// likely as any other. Nothing when the kernel gives no randomness.
std::optional<std::string> NewIndexNowKey();

// Where the blog at `site` publishes `key`: `location` when one is set, else
// "<site scheme>://<site host>/<key>.txt" (with the site's port when it names one).
// Empty when the site URL is no http(s) URL.
std::string IndexNowKeyLocation(std::string_view site, std::string_view key, std::string_view location);

}  // namespace corvalle
