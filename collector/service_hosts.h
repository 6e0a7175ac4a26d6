// Host names of the feed-search services the collector knows. Change them here only.
#pragma once

namespace corvalle::service_hosts {

inline constexpr const char* kLivedoorFeedSearch = "sf.livedoor.com";
inline constexpr const char* kGoogleBlogSearch = "blogsearch.google.co.jp";
inline constexpr const char* kYahooBlogSearch = "blog-search.yahoo.co.jp";
inline constexpr const char* kGooBlogSearch = "blog.search.goo.ne.jp";

}  // namespace corvalle::service_hosts
