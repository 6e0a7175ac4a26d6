#include "web_browser.h"

#include <wx/dialog.h>
#include <wx/settings.h>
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
    m_dialog = dialog;
    m_name = name;
    m_container = dialog->FindWindow(name + "_container");
    if (!m_container) return CreateView();
    // Until the view comes the pane has the colour of a page in the theme, so nothing flickers.
    m_container->SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW));
    m_container->Bind(wxEVT_PAINT, [this](wxPaintEvent& event) {
        event.Skip();
        if (!m_view) m_container->CallAfter([this] { CreateView(); });
    });
}

void CWebBrowser2::CreateView() {
    if (m_view || !m_dialog) return;
    wxWindow* parent = m_container ? m_container : m_dialog;
    m_view = wxWebView::New(parent, wxID_ANY, m_strLastUrl.empty() ? wxString(wxWebViewDefaultURLStr) : m_strLastUrl);
    if (!m_view) return;
    wxXmlResource::Get()->AttachUnknownControl(m_name, m_view, m_dialog);
    // The placeholder was laid out before the view came: fill it now.
    if (m_container) m_view->SetSize(m_container->GetClientSize());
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
