#include "page_fetch.h"

#include "message_box.h"
#include "response_capture.h"

namespace corvalle {

HttpOutcome FetchPageWithOutcome(const std::string& strUrl, std::string& strResult) {
    strResult.clear();
    HttpRequest request;
    request.url = strUrl;
    // The page always comes from the server, never from a cache on the way.
    request.headerLines = {"Cache-Control: no-cache", "Pragma: no-cache"};
    request.limits = kFetchLimits;
    HttpOutcome outcome =
        CaptureResponse([&](const BodySink& sink) { return Exchange(request, sink); }, strResult);
    if (outcome.error == TransferError::BadUrl) ShowMessage(kOpenUrlError);
    return outcome;
}

bool FetchPage(std::string strUrl, std::string& strResult) {
    return FetchPageWithOutcome(strUrl, strResult).completed();
}

}  // namespace corvalle
