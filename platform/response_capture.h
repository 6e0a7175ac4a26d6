// The response capture shared by the ping request and the page fetch: the body goes to
// a scratch file ("TempHtml.txt" in the working folder) and is read back with every
// line-feed byte removed.
#pragma once

#include "http_client.h"

#include <filesystem>
#include <functional>
#include <string>

namespace corvalle {

// Runs `transfer`, which streams the body into the sink it is given. The `scratch` file is
// made anew once a response has begun, and then holds exactly the body bytes that
// arrived, also when the transfer broke off; an exchange that fails before any response
// leaves it as it was. On success `strResult` holds the body without LF bytes; after a
// failure during the read-back it holds what was read so far; otherwise it is empty.
// The outcome covers the read-back too.
HttpOutcome CaptureResponse(const std::filesystem::path& scratch,
                            const std::function<HttpOutcome(const BodySink&)>& transfer, std::string& strResult);

}  // namespace corvalle
