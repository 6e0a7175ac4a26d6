// The browser pane: a web view standing in the template's placeholder.
#pragma once

#include <wx/string.h>

#include <functional>

class wxDialog;
class wxWebView;
class wxWindow;

namespace corvalle {

class CWebBrowser2 {
public:
    // Puts the web view in the placeholder `name` of `dialog` once the dialog is first
    // painted: the window shows its controls at once, without waiting for WebKit to
    // start, and the page follows a moment later.
    void Attach(wxDialog* dialog, const wxString& name);

    // Loads `url`, or keeps it for the web view to load when it comes.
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
    void CreateView();  // once; loads the kept URL

    wxDialog* m_dialog = nullptr;
    wxString m_name;
    wxWindow* m_container = nullptr;  // the placeholder's panel, owned by the dialog
    wxWebView* m_view = nullptr;      // owned by its parent window
    wxString m_strLastUrl;
};

}  // namespace corvalle
