#include "blog_list.h"

#include "atomic_file.h"
#include "codepage.h"
#include "fixed_field.h"

#include <cstdio>
#include <cstring>
#include <fstream>

namespace corvalle {

namespace {
constexpr std::size_t kMaxFieldBytes = 1023;
}

void BlogList::Load(const std::filesystem::path& file) {
    records_.clear();
    std::ifstream in(file, std::ios::binary);
    if (!in) return;
    BLOGINFO record;
    while (in.read(reinterpret_cast<char*>(&record), sizeof record)) records_.push_back(record);
}

std::optional<std::string> BlogList::Save(const std::filesystem::path& file) const {
    std::string bytes;
    bytes.resize(records_.size() * sizeof(BLOGINFO));
    if (!records_.empty()) std::memcpy(bytes.data(), records_.data(), bytes.size());
    return WriteFileAtomically(file, bytes);
}

std::optional<AddRefusal> BlogList::Add(std::string_view url, std::string_view title) {
    if (url.size() > kMaxFieldBytes) return AddRefusal{"サイトURLが長すぎます（1023バイトまで）。"};
    if (title.size() > kMaxFieldBytes) return AddRefusal{"タイトルが長すぎます（1023バイトまで）。"};
    BLOGINFO record;
    std::memset(&record, 0, sizeof record);
    SetFieldText(record.szUrl, url);
    SetFieldText(record.szTitle, title);
    records_.push_back(record);
    return std::nullopt;
}

std::optional<AddRefusal> BlogList::AddTyped(std::string_view urlUtf8, std::string_view titleUtf8) {
    FieldCheck url = CheckBlogField(urlUtf8, "サイトURL");
    if (!url.cp932) return AddRefusal{url.error};
    FieldCheck title = CheckBlogField(titleUtf8, "タイトル");
    if (!title.cp932) return AddRefusal{title.error};
    return Add(*url.cp932, *title.cp932);
}

bool BlogList::Remove(int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= records_.size()) return false;
    records_.erase(records_.begin() + index);
    return true;
}

std::string BlogList::Url(std::size_t index) const { return FieldText(records_.at(index).szUrl); }
std::string BlogList::Title(std::size_t index) const { return FieldText(records_.at(index).szTitle); }

FieldCheck CheckBlogField(std::string_view utf8, std::string_view field) {
    FieldCheck check;
    std::optional<std::string> cp932 = Utf8ToCp932(utf8);
    if (!cp932) {
        check.error = std::string(field) + "にShift_JISで表せない文字が含まれています。";
    } else if (cp932->size() > kMaxFieldBytes) {
        check.error = std::string(field) + "が長すぎます（1023バイトまで）。";
    } else {
        check.cp932 = std::move(cp932);
    }
    return check;
}

}  // namespace corvalle
