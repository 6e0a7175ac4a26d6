// The start page's pane under real input, with and without a window manager: its
// context menu is ours, in Japanese, with what a start page needs of a browser.
#include "window_fixture.h"

#include "private_display.h"
#include "x_input.h"

#include <wx/menu.h>
#include <wx/webview.h>

#include <filesystem>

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
};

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
    dlg_->browser().view()->LoadURL(PageUrl("about_dialog.xrc"));
    ASSERT_TRUE(test::WaitFor([&] { return Loaded("about_dialog.xrc"); }, "the second page loaded"));
    choose = back;
    ASSERT_TRUE(rightClick("on the second page"));
    EXPECT_EQ(shown, (std::vector<Item>{{back, true}, {forward, false}, {stop, false}, {reload, true}}));
    ASSERT_TRUE(test::WaitFor([&] { return Loaded("start_page.html"); }, "戻る went back to the start page"));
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
