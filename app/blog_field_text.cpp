/*
 * Gives a blog field's Japanese name and the refusal sentence for it; any refusal other than
 * TooLong is worded as a character Shift_JIS cannot represent.
 */
#include "blog_field_text.h"

namespace corvalle {

const char* FieldNameJapanese(BlogField field) { return field == BlogField::Url ? "サイトURL" : "タイトル"; }

std::string RefusalJapanese(const AddRefusal& refusal) {
    const std::string field = FieldNameJapanese(refusal.field);
    if (refusal.why == AddRefusal::Why::TooLong) return field + "が長すぎます（1023バイトまで）。";
    return field + "にShift_JISで表せない文字が含まれています。";
}

}  // namespace corvalle
