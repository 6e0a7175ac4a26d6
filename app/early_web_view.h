// The start page's web view, made before the window: WebKit starts its processes and
// loads the page on the other core while the window's controls are made.
#pragma once

#include <wx/string.h>

class wxFrame;
class wxWebView;

namespace corvalle {

class EarlyWebView {
public:
    // A hidden holder window, never shown, with a web view in it loading `url`.
    explicit EarlyWebView(const wxString& url);
    // Destroys the holder, and with it the view when nobody took it.
    ~EarlyWebView();
    EarlyWebView(const EarlyWebView&) = delete;
    EarlyWebView& operator=(const EarlyWebView&) = delete;

    // The view, loading `url`, for the caller to move into its own window (the holder goes
    // once the view has left it); nothing when it was made for another URL or is taken.
    wxWebView* Take(const wxString& url);
    // The view while nobody has taken it.
    const wxWebView* view() const { return view_; }

private:
    wxFrame* holder_;         // destroyed by this object
    wxWebView* view_;         // a child of the holder until taken
    wxString url_;
};

}  // namespace corvalle
