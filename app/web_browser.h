// The browser pane: a web view standing in the template's placeholder.
#pragma once

#include <wx/string.h>

#include <functional>

class wxDialog;
class wxWebView;

namespace corvalle {

class CWebBrowser2 {
public:
    // Creates the web view in the placeholder `name` of `dialog`.
    void Attach(wxDialog* dialog, const wxString& name);

    // The four pointers are always null here; they are kept so calls read as designed.
    void Navigate(const wxString& url, const void* flags = nullptr, const void* targetFrameName = nullptr,
                  const void* postData = nullptr, const void* headers = nullptr);

    const wxString& lastUrl() const { return m_strLastUrl; }
    wxWebView* view() const { return m_view; }

    // Opens a page in the user's default browser: links of the start page that ask for a
    // new window go there. Tests put a recorder in its place.
    using ExternalOpener = std::function<void(const wxString& url)>;
    static void SetExternalOpener(ExternalOpener opener);

private:
    wxWebView* m_view = nullptr;  // owned by its parent window
    wxString m_strLastUrl;
};

}  // namespace corvalle
