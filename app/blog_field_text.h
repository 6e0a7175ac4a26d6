// The window's words for a blog's fields and why one cannot be stored.
#pragma once

#include "blog_list.h"

#include <string>

namespace corvalle {

// 「サイトURL」, 「タイトル」.
const char* FieldNameJapanese(BlogField field);
// 「サイトURLが長すぎます（1023バイトまで）。」 and the like.
std::string RefusalJapanese(const AddRefusal& refusal);

}  // namespace corvalle
