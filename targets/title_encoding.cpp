#include "title_encoding.h"

#include "codepage.h"

namespace corvalle {

namespace {
bool IsAsciiAlnum(unsigned char b) {
    return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9');
}
}  // namespace

std::string UrlEncode(const char* lpszText) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char* p = lpszText; *p; ++p) {
        auto b = static_cast<unsigned char>(*p);
        if (IsAsciiAlnum(b) || b == '_' || b == '.' || b == '-' || b == '+') {
            out += static_cast<char>(b);
        } else if (b == ' ') {
            out += '+';
        } else {
            out += '%';
            out += kHex[b >> 4];
            out += kHex[b & 0x0F];
        }
    }
    return out;
}

std::string EncodeTitle(std::string strTitle) {
    // UrlEncode stops at a zero byte, as the encoding of a zero-terminated buffer does.
    return UrlEncode(Cp932ToUtf8(strTitle).c_str());
}

}  // namespace corvalle
