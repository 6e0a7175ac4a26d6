#include "toolinfo.h"

#include "fixed_field.h"

#include <cstring>
#include <fstream>

namespace corvalle {

void Unscramble(void* bytes, int length) {
    auto* p = static_cast<unsigned char*>(bytes);
    for (int i = 0; i < length; ++i) p[i] ^= 0xA0;
}

std::variant<TOOLINFO, StartupFailure> LoadToolInfo(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return StartupFailure{kToolInfoMissing, 1};
    TOOLINFO info;
    if (!in.read(reinterpret_cast<char*>(&info), sizeof info)) return StartupFailure{kToolInfoBroken, 1};
    Unscramble(&info, sizeof info);
    return info;
}

std::optional<StartupFailure> CheckStartPage(const TOOLINFO& info) {
    if (info.szStartPage[0] == '\0') return StartupFailure{kStartPageEmpty, 255};
    return std::nullopt;
}

std::string ToolInfoTitle(const TOOLINFO& info) { return FieldText(info.szTitle); }
std::string ToolInfoStartPage(const TOOLINFO& info) { return FieldText(info.szStartPage); }
std::string ToolInfoMessage(const TOOLINFO& info) { return FieldText(info.szMessage); }

std::variant<TOOLINFO, std::string> MakeToolInfo(const std::string& title, const std::string& startPage,
                                                  const std::optional<std::string>& message) {
    TOOLINFO info;
    std::memset(&info, 0, sizeof info);
    if (title.size() >= sizeof info.szTitle) return std::string("title");
    if (startPage.size() >= sizeof info.szStartPage) return std::string("start page");
    if (message && message->size() >= sizeof info.szMessage) return std::string("message");
    SetFieldText(info.szTitle, title);
    SetFieldText(info.szStartPage, startPage);
    if (message) {
        info.nMessageFlag = 1;
        SetFieldText(info.szMessage, *message);
    }
    return info;
}

std::string ScrambledBytes(const TOOLINFO& info) {
    std::string bytes(reinterpret_cast<const char*>(&info), sizeof info);
    Unscramble(bytes.data(), static_cast<int>(bytes.size()));
    return bytes;
}

}  // namespace corvalle
