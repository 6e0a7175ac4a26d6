/*
 * Keeps a web view inside a hidden frame until Take hands it over for the same URL; the destructor
 * destroys the frame.
 */
#include "early_web_view.h"

#include <wx/frame.h>
#include <wx/webview.h>

#include <utility>

namespace corvalle {

EarlyWebView::EarlyWebView(const wxString& url)
    : holder_(new wxFrame(nullptr, wxID_ANY, wxString())), view_(wxWebView::New(holder_, wxID_ANY, url)), url_(url) {}

EarlyWebView::~EarlyWebView() { holder_->Destroy(); }

wxWebView* EarlyWebView::Take(const wxString& url) {
    // A different URL gets nothing and leaves the view held.
    if (url != url_) return nullptr;
    return std::exchange(view_, nullptr);
}

}  // namespace corvalle
