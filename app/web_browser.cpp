#include "web_browser.h"

#include "wx_text.h"

#include <glib-object.h>

#include <wx/dialog.h>
#include <wx/menu.h>
#include <wx/modalhook.h>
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

void CWebBrowser2::OpenExternal(const wxString& url) { Opener()(url); }

namespace {

enum PageMenuId : int { kIdBack = wxID_HIGHEST + 1, kIdForward, kIdStop, kIdReload };

// WebKitWebView::context-menu: WebKit's own menu is never shown (TRUE); ours follows
// once the signal has returned.
gboolean OnWebKitContextMenu(GObject*, gpointer, gpointer, gpointer, gpointer self) {
    auto* browser = static_cast<CWebBrowser2*>(self);
    if (wxWebView* view = browser->view()) view->CallAfter([browser] { browser->ShowContextMenu(); });
    return TRUE;
}
}  // namespace

// A modal dialog or message box of the program has closed: the page it may have covered
// is drawn again.
class CWebBrowser2::RepaintAfterModal : public wxModalDialogHook {
public:
    explicit RepaintAfterModal(CWebBrowser2& browser) : browser_(browser) { Register(); }
    ~RepaintAfterModal() override { Unregister(); }
    int Enter(wxDialog*) override { return wxID_NONE; }
    void Exit(wxDialog*) override {
        if (wxWebView* view = browser_.view()) view->CallAfter([this] { browser_.Repaint(); });
    }

private:
    CWebBrowser2& browser_;
};

CWebBrowser2::CWebBrowser2() = default;

CWebBrowser2::~CWebBrowser2() {
    // The view is a child of the dialog and outlives this object for a moment.
    if (m_view && m_menuHandler) g_signal_handler_disconnect(G_OBJECT(m_view->GetNativeBackend()), m_menuHandler);
}

void CWebBrowser2::SetExternalOpener(ExternalOpener opener) { Opener() = std::move(opener); }

void CWebBrowser2::Attach(wxDialog* dialog, const wxString& name) {
    m_dialog = dialog;
    m_name = name;
    m_container = dialog->FindWindow(name + "_container");
    // Until the page is drawn the pane has the colour of a page in the theme, so nothing flickers.
    if (m_container) m_container->SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW));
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
    if (void* native = m_view->GetNativeBackend())
        m_menuHandler = g_signal_connect(G_OBJECT(native), "context-menu", G_CALLBACK(OnWebKitContextMenu), this);
    m_modalHook = std::make_unique<RepaintAfterModal>(*this);
}

void CWebBrowser2::Navigate(const wxString& url, const void*, const void*, const void*, const void*) {
    m_strLastUrl = url;
    if (m_view) return m_view->LoadURL(url);
    // The first page makes the view, as soon as the window has been shown and before it is
    // first drawn: the window maps without waiting for WebKit, and WebKit's processes
    // start and load the page while the controls are drawn.
    if (m_dialog && !m_viewComing) {
        m_viewComing = true;
        m_dialog->CallAfter([this] { CreateView(); });
    }
}

void CWebBrowser2::Repaint() {
    if (m_view) m_view->Refresh();
}

void CWebBrowser2::ShowContextMenu() {
    if (!m_view) return;
    wxMenu menu;
    menu.Append(kIdBack, U(kPageBack))->Enable(m_view->CanGoBack());
    menu.Append(kIdForward, U(kPageForward))->Enable(m_view->CanGoForward());
    menu.Append(kIdStop, U(kPageStop))->Enable(m_view->IsBusy());
    menu.Append(kIdReload, U(kPageReload));
    menu.Bind(wxEVT_MENU, [this](wxCommandEvent& e) {
        switch (e.GetId()) {
            case kIdBack: m_view->GoBack(); break;
            case kIdForward: m_view->GoForward(); break;
            case kIdStop: m_view->Stop(); break;
            case kIdReload: m_view->Reload(); break;
            default: e.Skip(); break;
        }
    });
    if (m_showMenu)
        m_showMenu(menu);
    else
        m_view->PopupMenu(&menu);
}

}  // namespace corvalle
