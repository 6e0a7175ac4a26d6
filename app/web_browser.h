// The browser pane: a web view standing in the template's placeholder.
#pragma once

#include <wx/string.h>

#include <functional>
#include <memory>
#include <vector>

class wxDialog;
class wxMenu;
class wxWebView;
class wxWindow;

namespace corvalle {

// The pane's own context menu, in Japanese: what a start page needs of a browser.
inline constexpr const char* kPageBack = "戻る";
inline constexpr const char* kPageForward = "進む";
inline constexpr const char* kPageStop = "中止";
inline constexpr const char* kPageReload = "再読み込み";

class CWebBrowser2 {
public:
    CWebBrowser2();
    ~CWebBrowser2();
    CWebBrowser2(const CWebBrowser2&) = delete;
    CWebBrowser2& operator=(const CWebBrowser2&) = delete;

    // Names the placeholder `name` of `dialog` that the web view fills once the first
    // page is navigated to.
    void Attach(wxDialog* dialog, const wxString& name);

    // Loads `url`. The first call queues the web view's making, with `url`, for as soon as
    // the dialog is shown.
    // The four pointers are always null here; they are kept so calls read as designed.
    void Navigate(const wxString& url, const void* flags = nullptr, const void* targetFrameName = nullptr,
                  const void* postData = nullptr, const void* headers = nullptr);

    // Draws the page again. A window that covered the pane while the page was drawn
    // (a dialog, a message box) leaves it blank once it closes otherwise.
    void Repaint();

    const wxString& lastUrl() const { return m_strLastUrl; }
    wxWebView* view() const { return m_view; }

    // Opens a page in the user's default browser: links of the start page that ask for a
    // new window go there. Tests put a recorder in its place.
    using ExternalOpener = std::function<void(const wxString& url)>;
    static void SetExternalOpener(ExternalOpener opener);
    static void OpenExternal(const wxString& url);

    // The context menu of the pane (right click): 戻る, 進む, 中止 and 再読み込み, each
    // enabled when it can do something, in place of WebKit's own, whose items are in
    // English. Shows it through `show` when one is set (tests record it there).
    using MenuShower = std::function<void(wxMenu& menu)>;
    void SetMenuShower(MenuShower show) { m_showMenu = std::move(show); }
    void ShowContextMenu();

private:
    class RepaintAfterModal;
    void CreateView();  // once; loads the kept URL

    wxDialog* m_dialog = nullptr;
    wxString m_name;
    wxWindow* m_container = nullptr;  // the placeholder's panel, owned by the dialog
    wxWebView* m_view = nullptr;      // owned by its parent window
    bool m_viewComing = false;        // CreateView is queued
    unsigned long m_menuHandler = 0;  // WebKit's context-menu signal, while connected
    wxString m_strLastUrl;
    MenuShower m_showMenu;
    std::unique_ptr<RepaintAfterModal> m_modalHook;
};

}  // namespace corvalle
