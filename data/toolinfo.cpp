/*
 * Reads, checks, builds and writes the scrambled tool information record. LoadToolInfo copies the
 * file's bytes straight into a TOOLINFO and unscrambles it in place. CheckStartPage and the text
 * getters then read the plain fields. MakeToolInfo builds a plain record, and ScrambledBytes turns
 * it back into the stored form. XOR with the same byte undoes itself, so Unscramble serves both
 * directions.
 */
#include "toolinfo.h"

#include "fixed_field.h"
#include "regular_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace corvalle {

void Unscramble(void* bytes, int length) {
    auto* p = static_cast<unsigned char*>(bytes);
    for (int i = 0; i < length; ++i) p[i] ^= 0xA0;
}

// Only StartPageEmpty gives 255; ToolInfoMissing and ToolInfoBroken both give 1.
int ExitStatusOf(StartupProblem problem) { return problem == StartupProblem::StartPageEmpty ? 255 : 1; }

std::string_view StartupProblemText(StartupProblem problem) {
    switch (problem) {
        case StartupProblem::ToolInfoMissing: return "toolinfo.dat is missing or cannot be opened";
        case StartupProblem::ToolInfoBroken: return "toolinfo.dat is damaged: shorter than 2832 bytes";
        case StartupProblem::StartPageEmpty: return "toolinfo.dat names no start page";
    }
    // Reached only for a value outside the three enumerators the switch handles.
    return "toolinfo.dat cannot be used";
}

tl::expected<TOOLINFO, StartupProblem> LoadToolInfo(const std::filesystem::path& file) {
    // Anything but a regular file (a named pipe, say) counts as a file that cannot be opened.
    RegularFile in = OpenRegularFile(file, O_RDONLY);
    if (!in) return tl::unexpected(StartupProblem::ToolInfoMissing);
    TOOLINFO info;
    auto* bytes = reinterpret_cast<char*>(&info);
    // Loops because read may return fewer bytes than asked; a 3000-byte file fills the 2832-byte
    // record and its remaining bytes are never read.
    std::size_t filled = 0;
    while (filled < sizeof info) {
        const ssize_t n = ::read(in.fd.get(), bytes + filled, sizeof info - filled);
        // An interrupted read is retried; end of file (0) before the record is full, or any other
        // error, counts as a broken record.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return tl::unexpected(StartupProblem::ToolInfoBroken);
        filled += static_cast<std::size_t>(n);
    }
    Unscramble(&info, sizeof info);
    return info;
}

std::optional<StartupProblem> CheckStartPage(const TOOLINFO& info) {
    if (info.szStartPage[0] == '\0') return StartupProblem::StartPageEmpty;
    return std::nullopt;
}

std::string ToolInfoTitle(const TOOLINFO& info) { return FieldText(info.szTitle); }
std::string ToolInfoStartPage(const TOOLINFO& info) { return FieldText(info.szStartPage); }
std::string ToolInfoMessage(const TOOLINFO& info) { return FieldText(info.szMessage); }

std::variant<TOOLINFO, std::string> MakeToolInfo(const std::string& title, const std::string& startPage,
                                                  const std::optional<std::string>& message) {
    TOOLINFO info;
    // Zeroing first leaves the reserved bytes, the flag and every byte after each field's text at
    // zero, whichever fields are set.
    std::memset(&info, 0, sizeof info);
    // The >= keeps room for a terminator: a 260-byte title is refused, a 259-byte one fits. All
    // three checks run before any field is written.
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
    // Scrambling is the same XOR as unscrambling, applied to a copy so `info` itself stays plain.
    Unscramble(bytes.data(), static_cast<int>(bytes.size()));
    return bytes;
}

}  // namespace corvalle
