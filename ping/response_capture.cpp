#include "response_capture.h"

#include "unique_file.h"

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
    auto open = [&] {
        if (!out && !openFailed) {
            out.reset(std::fopen(kScratchFileName, "wb"));
            openFailed = !out;
        }
        return static_cast<bool>(out);
    };
    BodySink sink = [&](std::string_view piece) {
        return open() && std::fwrite(piece.data(), 1, piece.size(), out.get()) == piece.size();
    };

    HttpOutcome outcome = transfer(sink);
    if (!outcome.completed) return outcome;
    if (!open()) {
        outcome.completed = false;
        outcome.error = "cannot create the scratch file";
        return outcome;
    }
    if (std::fclose(out.release()) != 0) {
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
