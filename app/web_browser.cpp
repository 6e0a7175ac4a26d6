#include "web_browser.h"

#include <wx/dialog.h>
#include <wx/webview.h>
#include <wx/xrc/xmlres.h>

namespace corvalle {

void CWebBrowser2::Attach(wxDialog* dialog, const wxString& name) {
    wxWindow* container = dialog->FindWindow(name + "_container");
    if (!container) container = dialog;
    m_view = wxWebView::New(container, wxID_ANY, wxWebViewDefaultURLStr);
    if (m_view) wxXmlResource::Get()->AttachUnknownControl(name, m_view, dialog);
}

void CWebBrowser2::Navigate(const wxString& url, const void*, const void*, const void*, const void*) {
    m_strLastUrl = url;
    if (m_view) m_view->LoadURL(url);
}

}  // namespace corvalle
