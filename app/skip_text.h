// What the window says of a blog a run sent nothing for, in 「送信結果」 and the status line.
#pragma once

#include "blog_list.h"
#include "blog_skip.h"

#include <string>

namespace corvalle {

// 「新着なし」 for a blog with nothing new to tell, 「送信せず」 for the others.
std::string SkipResult(const BlogSkip& skip);
// Why, and what to do about it where anything can be done. `blogs` names the blog a
// repeated site URL went out with.
std::string SkipDetail(const BlogSkip& skip, const BlogList& blogs);

}  // namespace corvalle
