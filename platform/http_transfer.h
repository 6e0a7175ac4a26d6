// One transfer's set-up on an easy handle and the judgement of how it ended; shared by
// the single exchange and the parallel runner.
#pragma once

#include "curl_handle.h"
#include "http_caps.h"
#include "http_client.h"

#include <string>
#include <vector>

namespace corvalle {

class Transfer {
public:
    Transfer(const HttpRequest& request, BodySink sink);
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;

    // Sets every option of the request on `easy`, which has been reset.
    void Configure(CURL* easy);
    // Once, when the transfer has ended: hands over what it gathered.
    HttpOutcome Finish(CURL* easy, CURLcode result);

private:
    static size_t OnBody(char* data, size_t size, size_t count, void* self);
    static size_t OnHeader(char* data, size_t size, size_t count, void* self);
    static int OnProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t);

    const HttpRequest& request_;
    BodyPassage body_;
    CurlStringList headers_;
    CurlStringList pinned_;
    char errorBuffer_[CURL_ERROR_SIZE] = {};
    std::int64_t headerBytes_ = 0;
    std::vector<std::string> responseHeaders_;  // of the latest response
    BodyPassage::Result bodyResult_ = BodyPassage::Result::Taken;
    bool headersOverCap_ = false;
    bool cancelled_ = false;
    bool hasUserAgentLine_ = false;
};

}  // namespace corvalle
