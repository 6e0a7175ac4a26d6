#include "codepage.h"

#include "iconv_handle.h"
#include "mbtext.h"

#include <cerrno>
#include <stdexcept>

namespace corvalle {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

enum class Stop { Done, Invalid, Incomplete };

// Converts as much of `in` as iconv accepts, appending to `out`.
Stop Convert(const IconvHandle& cd, std::string_view& in, std::string& out) {
    char buffer[4096];
    auto* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    for (;;) {
        char* dst = buffer;
        size_t dstLeft = sizeof buffer;
        size_t rc = iconv(cd.get(), &src, &srcLeft, &dst, &dstLeft);
        int err = errno;
        out.append(buffer, static_cast<size_t>(dst - buffer));
        in = std::string_view(src, srcLeft);
        if (rc != static_cast<size_t>(-1)) return Stop::Done;
        if (err == E2BIG) continue;
        return err == EINVAL ? Stop::Incomplete : Stop::Invalid;
    }
}

// This thread's descriptor for one direction, opened once: opening one costs more than
// converting a title. Its shift state is reset before each use.
const IconvHandle& ThreadHandle(bool toUtf8) {
    thread_local IconvHandle toUtf8Handle("UTF-8", "CP932");
    thread_local IconvHandle toCp932Handle("CP932", "UTF-8");
    const IconvHandle& cd = toUtf8 ? toUtf8Handle : toCp932Handle;
    cd.reset_state();
    return cd;
}

// `in` through `cd` into UTF-8, every invalid or cut-off character replaced.
std::string DecodeReplacing(const IconvHandle& cd, std::string_view in) {
    std::string out;
    out.reserve(in.size() * 3 / 2 + 4);
    while (!in.empty()) {
        if (Convert(cd, in, out) == Stop::Done) break;
        // An invalid or cut-off character: replace it and go on after it. A lead byte
        // whose trail byte is invalid stands alone, so the trail byte gets its own turn.
        out += kReplacement;
        in.remove_prefix(1);
        cd.reset_state();
    }
    return out;
}

}  // namespace

bool IsAscii(std::string_view text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

std::string Cp932ToUtf8(std::string_view cp932) {
    // ASCII is the same in both (CP932 keeps 0x5C and 0x7E as backslash and tilde), and
    // most URLs and many titles are nothing else.
    if (IsAscii(cp932)) return std::string(cp932);
    return DecodeReplacing(ThreadHandle(true), cp932);
}

std::optional<std::string> ToUtf8(std::string_view text, const std::string& charset) {
    if (charset.empty()) return std::nullopt;  // iconv would take the locale's
    std::optional<IconvHandle> cd;
    try {
        cd.emplace("UTF-8", charset.c_str());
    } catch (const std::runtime_error&) {
        return std::nullopt;  // a charset iconv does not know
    }
    return DecodeReplacing(*cd, text);
}

std::optional<std::string> Utf8ToCp932(std::string_view utf8) {
    const IconvHandle& cd = ThreadHandle(false);
    std::string out;
    out.reserve(utf8.size());
    if (Convert(cd, utf8, out) != Stop::Done) return std::nullopt;
    return out;
}

namespace {
// The length of the valid UTF-8 sequence at the start of `s`, or 0.
std::size_t ValidSequenceLength(std::string_view s) {
    const auto b0 = static_cast<unsigned char>(s[0]);
    if (b0 < 0x80) return 1;
    std::size_t length;
    unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        length = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        length = 3;
        if (b0 == 0xE0) low = 0xA0;   // no overlong forms
        if (b0 == 0xED) high = 0x9F;  // no surrogates
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        length = 4;
        if (b0 == 0xF0) low = 0x90;
        if (b0 == 0xF4) high = 0x8F;  // nothing past U+10FFFF
    } else {
        return 0;
    }
    if (s.size() < length) return 0;
    const auto b1 = static_cast<unsigned char>(s[1]);
    if (b1 < low || b1 > high) return 0;
    for (std::size_t i = 2; i < length; ++i)
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) return 0;
    return length;
}
}  // namespace

std::string ValidUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        const std::size_t n = ValidSequenceLength(text);
        if (n == 0) {
            out += kReplacement;
            text.remove_prefix(1);
        } else {
            out.append(text.substr(0, n));
            text.remove_prefix(n);
        }
    }
    return out;
}

std::size_t Utf8SequenceLength(std::string_view text) { return text.empty() ? 0 : ValidSequenceLength(text); }

}  // namespace corvalle
