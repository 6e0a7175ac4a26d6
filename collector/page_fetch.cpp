#include "page_fetch.h"

#include "codepage.h"
#include "response_capture.h"

namespace corvalle {

HttpOutcome FetchPageWithOutcome(const std::filesystem::path& scratch, const std::string& strUrl,
                                 std::string& strResult) {
    strResult.clear();
    HttpRequest request;
    // The collector's texts are Shift_JIS; a URL with other than ASCII in it goes out as
    // percent-encoded UTF-8.
    request.url = IsAscii(strUrl) ? strUrl : PercentEncodeNonAscii(Cp932ToUtf8(strUrl));
    // The page always comes from the server, never from a cache on the way.
    request.headerLines = {"Cache-Control: no-cache", "Pragma: no-cache"};
    request.limits = kFetchLimits;
    HttpOutcome outcome =
        CaptureResponse(scratch, [&](const BodySink& sink) { return Exchange(request, sink); }, strResult);
    // The text a URL that cannot be opened is known by; the caller tells the user.
    if (outcome.error == TransferError::BadUrl) outcome.message = std::string(kOpenUrlError) + ": " + outcome.message;
    return outcome;
}

bool FetchPage(const std::filesystem::path& scratch, std::string strUrl, std::string& strResult) {
    return FetchPageWithOutcome(scratch, strUrl, strResult).completed();
}

}  // namespace corvalle
