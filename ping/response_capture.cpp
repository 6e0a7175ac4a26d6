#include "response_capture.h"

#include "unique_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <memory>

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

}  // namespace

HttpOutcome CaptureResponse(const std::function<HttpOutcome(const BodySink&)>& transfer,
                            std::string& strResult) {
    strResult.clear();
    UniqueFile out;
    bool openFailed = false;
    std::int64_t written = 0;
    // The file is opened without O_TRUNC and cut to the body's length at the end: the
    // same contents, but ext4 does not force a flush as it does for a file truncated
    // to zero and written again, which made every exchange several times slower.
    auto open = [&] {
        if (!out && !openFailed) {
            int fd = ::open(kScratchFileName, O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
            if (fd >= 0) {
                out.reset(::fdopen(fd, "wb"));
                if (!out) ::close(fd);
            }
            openFailed = !out;
        }
        return static_cast<bool>(out);
    };
    BodySink sink = [&](std::string_view piece) {
        if (!open() || std::fwrite(piece.data(), 1, piece.size(), out.get()) != piece.size()) return false;
        written += static_cast<std::int64_t>(piece.size());
        return true;
    };

    HttpOutcome outcome = transfer(sink);
    if (!outcome.completed) return outcome;
    if (!open()) {
        outcome.completed = false;
        outcome.error = "cannot create the scratch file";
        return outcome;
    }
    const bool flushed = std::fflush(out.get()) == 0 && ::ftruncate(::fileno(out.get()), written) == 0;
    if (std::fclose(out.release()) != 0 || !flushed) {
        outcome.completed = false;
        outcome.error = "cannot write the scratch file";
        return outcome;
    }
    if (!ReadBackWithoutLineFeeds(strResult)) {
        outcome.completed = false;
        outcome.error = "cannot read the scratch file back";
    }
    return outcome;
}

}  // namespace corvalle
