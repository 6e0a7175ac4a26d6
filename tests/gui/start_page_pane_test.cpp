// The start page's pane under real input, with and without a window manager: it is
// drawn again once a dialog that covered it closes, and its context menu is ours, in
// Japanese, with what a start page needs of a browser.
#include "window_fixture.h"

#include "private_display.h"
#include "x_input.h"

#include <wx/menu.h>
#include <wx/webview.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

namespace corvalle {
namespace {

using Manager = test::PrivateDisplay::Manager;

std::string PageUrl(const char* name) {
    return "file://" +
           std::filesystem::weakly_canonical(std::filesystem::path(CORVALLE_TEST_SOURCE_DIR) / "../resources" / name)
               .string();
}

class StartPagePane : public test::WindowTest, public testing::WithParamInterface<Manager> {
protected:
    wxWindow& Pane() { return *dlg_->FindWindow("IDC_BROWSER_container"); }
    bool Loaded(const char* page) {
        const wxWebView* view = dlg_->browser().view();
        return view && !view->IsBusy() && view->GetCurrentURL().EndsWith(page);
    }
    // Counts the loads of each page that WebKit finished from now on. Right after a load
    // is asked for, the view may already name the new page and not be busy yet; only
    // the finished load's event says the page is in and nothing loads any more.
    void CountLoads() {
        dlg_->browser().view()->Bind(wxEVT_WEBVIEW_LOADED, [this](wxWebViewEvent& e) {
            ++loads_[e.GetURL().AfterLast('/').ToStdString()];
            e.Skip();
        });
    }
    bool LoadedAgain(const char* page, int times) { return loads_[page] >= times && Loaded(page); }
    std::map<std::string, int> loads_;
    // True when the screen shows the page's blue header at the pane's top left, as a
    // user sees it (a screen DC of this process does not see what WebKit draws).
    bool HeaderShows() {
        const wxRect rect = Pane().GetScreenRect();
        const std::string p = "p{" + std::to_string(rect.x + 4) + "," + std::to_string(rect.y + 4) + "}";
        const std::string out = test::Shell("import -window root png:- | convert png:- -format '%[fx:int(255*" + p +
                                                ".r)] %[fx:int(255*" + p + ".b)]' info:",
                                            test::OwnDisplay());
        int r = 0, b = 0;
        return std::sscanf(out.c_str(), "%d %d", &r, &b) == 2 && b > r + 60;
    }
};

TEST_P(StartPagePane, IsDrawnAgainOnceADialogThatCoveredItCloses) {
    if (!test::InOwnProcess(GetParam())) return;
    test::WriteToolInfo("再描画のテスト", PageUrl("start_page.html"));
    ASSERT_TRUE(Open());
    ASSERT_TRUE(test::WaitFor([&] { return Loaded("start_page.html") && HeaderShows(); }, "the start page was drawn"));
    // 送信先サーバー over the pane, all but a strip at its bottom: WebKit then draws that
    // strip, and what the dialog covered stayed blank after it closed.
    const wxRect pane = Pane().GetScreenRect();
    const wxPoint strip(pane.x + pane.width / 2, pane.GetBottom() - 10);
    dlg_->OnServers();
    CServersDlg* servers = dlg_->servers();
    auto covers = [&] {
        const wxRect dialog = servers->GetScreenRect();
        return test::Viewable(*servers) && dialog.Contains(pane.GetTopLeft()) && dialog.Contains(pane.GetTopRight()) &&
               !dialog.Contains(strip);
    };
    // Placed before it first shows, and again should a window manager place it elsewhere.
    for (int attempt = 0; attempt < 3 && !covers(); ++attempt) {
        const wxRect dialog = servers->GetScreenRect();
        servers->Move(servers->GetPosition() + wxPoint(pane.x - 40 - dialog.x, strip.y - 10 - dialog.GetBottom()));
        test::RunUntil(covers, 5000);
    }
    ASSERT_TRUE(covers()) << "送信先サーバー never covered the pane but its bottom strip";

    test::ClickOn(Ctrl<wxWindow>(*servers, wxID_CLOSE));
    ASSERT_TRUE(test::WaitFor([&] { return !dlg_->servers(); }, "閉じる closed 送信先サーバー"));
    EXPECT_TRUE(test::WaitFor([&] { return HeaderShows(); }, "the page was drawn again where the dialog was"));
}

TEST_P(StartPagePane, ItsContextMenuIsJapaneseAndDoesWhatItSays) {
    if (!test::InOwnProcess(GetParam())) return;
    test::WriteToolInfo("メニューのテスト", PageUrl("start_page.html"));
    ASSERT_TRUE(Open());
    ASSERT_TRUE(test::WaitFor([&] { return Loaded("start_page.html"); }, "the start page loaded"));
    struct Item {
        wxString label;
        bool enabled;
        bool operator==(const Item&) const = default;
    };
    std::vector<Item> shown;
    wxString choose;  // the item to choose once the menu shows
    dlg_->browser().SetMenuShower([&](wxMenu& menu) {
        shown.clear();
        for (const wxMenuItem* item : menu.GetMenuItems()) shown.push_back({item->GetItemLabelText(), item->IsEnabled()});
        if (choose.empty()) return;
        wxCommandEvent chosen(wxEVT_MENU, menu.FindItem(choose));
        chosen.SetEventObject(&menu);
        menu.ProcessEvent(chosen);
    });
    int clicks = 0;
    auto rightClick = [&](const char* what) {
        shown.clear();
        // Each at a point of its own: a pointer already there would never be seen to move.
        const wxRect pane = Pane().GetScreenRect();
        test::ClickAt(Pane(), wxPoint(pane.x + pane.width / 2 + 10 * clicks++, pane.y + pane.height / 2), 3);
        return test::WaitFor([&] { return !shown.empty(); }, std::string("a right click on the page showed the menu ") + what);
    };
    const wxString back = wxString::FromUTF8("戻る"), forward = wxString::FromUTF8("進む"),
                   stop = wxString::FromUTF8("中止"), reload = wxString::FromUTF8("再読み込み");
    ASSERT_TRUE(rightClick("on the start page"));
    EXPECT_EQ(shown, (std::vector<Item>{{back, false}, {forward, false}, {stop, false}, {reload, true}}));

    // Another page, then 戻る from the menu: the start page again, and 進む leads on.
    CountLoads();
    dlg_->browser().view()->LoadURL(PageUrl("about_dialog.xrc"));
    ASSERT_TRUE(test::WaitFor([&] { return LoadedAgain("about_dialog.xrc", 1); }, "the second page loaded"));
    choose = back;
    ASSERT_TRUE(rightClick("on the second page"));
    EXPECT_EQ(shown, (std::vector<Item>{{back, true}, {forward, false}, {stop, false}, {reload, true}}));
    ASSERT_TRUE(test::WaitFor([&] { return LoadedAgain("start_page.html", 1); }, "戻る went back to the start page"));
    choose = wxString();
    ASSERT_TRUE(rightClick("back on the start page"));
    EXPECT_EQ(shown, (std::vector<Item>{{back, false}, {forward, true}, {stop, false}, {reload, true}}));
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, StartPagePane, testing::Values(Manager::None, Manager::Openbox),
                         [](const testing::TestParamInfo<Manager>& p) {
                             return p.param == Manager::None ? std::string("NoManager") : std::string("Openbox");
                         });

}  // namespace
}  // namespace corvalle
