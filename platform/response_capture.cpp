#include "response_capture.h"

#include "regular_file.h"
#include "unique_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <optional>

namespace corvalle {

namespace {

bool ReadBackWithoutLineFeeds(const std::filesystem::path& scratch, std::string& strResult) {
    RegularFile opened = OpenRegularFile(scratch.c_str(), O_RDONLY);
    if (!opened) return false;
    UniqueFile in(::fdopen(opened.fd.get(), "rb"));
    if (!in) return false;
    (void)opened.fd.release();  // the stream owns it now
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, in.get())) > 0) {
        for (size_t i = 0; i < n; ++i)
            if (buffer[i] != '\n') strResult += buffer[i];
    }
    return !std::ferror(in.get());
}

HttpOutcome ScratchFailure(std::string message, long status) {
    return HttpOutcome::Failure(TransferError::SinkFailed, std::move(message), status);
}

// The scratch file made anew: the old one is unlinked first, which also drops a link
// planted in its place, and ext4 does not force a flush as it does for a file truncated
// to zero and written again. Anything else in its place (a named pipe, a folder) is left
// alone and the capture fails.
RegularFile CreateScratchFile(const std::filesystem::path& scratch) {
    struct stat info {};
    if (::lstat(scratch.c_str(), &info) == 0 && (S_ISREG(info.st_mode) || S_ISLNK(info.st_mode)))
        ::unlink(scratch.c_str());
    return OpenRegularFile(scratch.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW);
}

}  // namespace

HttpOutcome CaptureResponse(const std::filesystem::path& scratch,
                            const std::function<HttpOutcome(const BodySink&)>& transfer, std::string& strResult) {
    strResult.clear();
    UniqueFile out;
    std::optional<std::string> openFailure;
    auto open = [&] {
        if (!out && !openFailure) {
            RegularFile created = CreateScratchFile(scratch);
            if (created) out.reset(::fdopen(created.fd.get(), "wb"));
            if (out)
                (void)created.fd.release();  // the stream owns it now
            else
                openFailure = "cannot create the scratch file " + (created ? scratch.filename().string() : created.message);
        }
        return static_cast<bool>(out);
    };
    BodySink sink = [&](std::string_view piece) {
        return open() && std::fwrite(piece.data(), 1, piece.size(), out.get()) == piece.size();
    };

    HttpOutcome outcome = transfer(sink);
    // No response began: the scratch file stays as it was.
    if (!outcome && outcome.status == 0 && !out) return outcome;
    if (!open())
        return outcome || outcome.error == TransferError::SinkFailed ? ScratchFailure(*openFailure, outcome.status) : outcome;
    const bool written = std::fflush(out.get()) == 0;
    if (std::fclose(out.release()) != 0 || !written) {
        return outcome ? ScratchFailure("cannot write the scratch file", outcome.status) : outcome;
    }
    if (!outcome) return outcome;
    if (!ReadBackWithoutLineFeeds(scratch, strResult)) return ScratchFailure("cannot read the scratch file back", outcome.status);
    return outcome;
}

}  // namespace corvalle
