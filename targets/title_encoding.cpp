#include "title_encoding.h"

#include "codepage.h"

#include <cstring>

namespace corvalle {

namespace {
bool IsAsciiAlnum(unsigned char b) {
    return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9');
}
}  // namespace

std::string UrlEncode(const char* lpszText) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    // Written into room for the longest result, then cut to what was written: a title
    // is encoded for every ping.
    std::string out(std::strlen(lpszText) * 3, '\0');
    char* w = out.data();
    for (const char* p = lpszText; *p; ++p) {
        auto b = static_cast<unsigned char>(*p);
        if (IsAsciiAlnum(b) || b == '_' || b == '.' || b == '-' || b == '+') {
            *w++ = static_cast<char>(b);
        } else if (b == ' ') {
            *w++ = '+';
        } else {
            *w++ = '%';
            *w++ = kHex[b >> 4];
            *w++ = kHex[b & 0x0F];
        }
    }
    out.resize(static_cast<std::size_t>(w - out.data()));
    return out;
}

std::string EncodeTitle(std::string strTitle) {
    // UrlEncode stops at a zero byte, as the encoding of a zero-terminated buffer does.
    return UrlEncode(Cp932ToUtf8(strTitle).c_str());
}

}  // namespace corvalle
