#include "response_capture.h"

#include "unique_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace corvalle {

namespace {

bool ReadBackWithoutLineFeeds(std::string& strResult) {
    UniqueFile in(std::fopen(kScratchFileName, "rb"));
    if (!in) return false;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, in.get())) > 0) {
        for (size_t i = 0; i < n; ++i)
            if (buffer[i] != '\n') strResult += buffer[i];
    }
    return !std::ferror(in.get());
}

HttpOutcome ScratchFailure(const char* message, long status) {
    return HttpOutcome::Failure(TransferError::SinkFailed, message, status);
}

}  // namespace

HttpOutcome CaptureResponse(const std::function<HttpOutcome(const BodySink&)>& transfer,
                            std::string& strResult) {
    strResult.clear();
    UniqueFile out;
    bool openFailed = false;
    // The file is made anew: the old one is unlinked first, which also drops a link
    // planted in its place, and ext4 does not force a flush as it does for a file
    // truncated to zero and written again.
    auto open = [&] {
        if (!out && !openFailed) {
            ::unlink(kScratchFileName);
            int fd = ::open(kScratchFileName, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
            if (fd >= 0) {
                out.reset(::fdopen(fd, "wb"));
                if (!out) ::close(fd);
            }
            openFailed = !out;
        }
        return static_cast<bool>(out);
    };
    BodySink sink = [&](std::string_view piece) {
        return open() && std::fwrite(piece.data(), 1, piece.size(), out.get()) == piece.size();
    };

    HttpOutcome outcome = transfer(sink);
    // No response began: the scratch file stays as it was.
    if (!outcome && outcome.status == 0 && !out) return outcome;
    if (!open()) return outcome ? ScratchFailure("cannot create the scratch file", outcome.status) : outcome;
    const bool written = std::fflush(out.get()) == 0;
    if (std::fclose(out.release()) != 0 || !written) {
        return outcome ? ScratchFailure("cannot write the scratch file", outcome.status) : outcome;
    }
    if (!outcome) return outcome;
    if (!ReadBackWithoutLineFeeds(strResult)) return ScratchFailure("cannot read the scratch file back", outcome.status);
    return outcome;
}

}  // namespace corvalle
