#include "codepage.h"

#include "iconv_handle.h"
#include "mbtext.h"

#include <cerrno>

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
    const IconvHandle& cd = ThreadHandle(true);
    std::string out;
    out.reserve(cp932.size() * 3 / 2 + 4);
    while (!cp932.empty()) {
        if (Convert(cd, cp932, out) == Stop::Done) break;
        // An invalid or cut-off character: replace it and go on after it. A lead byte
        // whose trail byte is invalid stands alone, so the trail byte gets its own turn.
        out += kReplacement;
        cp932.remove_prefix(1);
        cd.reset_state();
    }
    return out;
}

std::optional<std::string> Utf8ToCp932(std::string_view utf8) {
    const IconvHandle& cd = ThreadHandle(false);
    std::string out;
    out.reserve(utf8.size());
    if (Convert(cd, utf8, out) != Stop::Done) return std::nullopt;
    return out;
}

}  // namespace corvalle
