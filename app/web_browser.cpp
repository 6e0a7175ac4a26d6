#include "web_browser.h"

#include <wx/dialog.h>
#include <wx/utils.h>
#include <wx/webview.h>
#include <wx/xrc/xmlres.h>

namespace corvalle {

namespace {
CWebBrowser2::ExternalOpener& Opener() {
    static CWebBrowser2::ExternalOpener opener = [](const wxString& url) { wxLaunchDefaultBrowser(url); };
    return opener;
}
}  // namespace

void CWebBrowser2::SetExternalOpener(ExternalOpener opener) { Opener() = std::move(opener); }

void CWebBrowser2::Attach(wxDialog* dialog, const wxString& name) {
    wxWindow* container = dialog->FindWindow(name + "_container");
    if (!container) container = dialog;
    m_view = wxWebView::New(container, wxID_ANY, wxWebViewDefaultURLStr);
    if (!m_view) return;
    wxXmlResource::Get()->AttachUnknownControl(name, m_view, dialog);
    // The pane never opens windows of its own: a link that asks for one (target="_blank")
    // goes to the user's browser.
    m_view->Bind(wxEVT_WEBVIEW_NEWWINDOW, [](wxWebViewEvent& event) {
        if (!event.GetURL().empty()) Opener()(event.GetURL());
    });
}

void CWebBrowser2::Navigate(const wxString& url, const void*, const void*, const void*, const void*) {
    m_strLastUrl = url;
    if (m_view) m_view->LoadURL(url);
}

}  // namespace corvalle
