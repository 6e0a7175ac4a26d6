// The start page follows the desktop's theme: light on a light theme, dark on a dark one.
// Each theme runs in a process of its own on a private display, whose screen is read.
#include "window_fixture.h"

#include "private_display.h"
#include "x_input.h"

#include <wx/webview.h>

#include <cstdio>
#include <filesystem>

namespace corvalle {
namespace {

class StartPageTheme : public test::WindowTest, public testing::WithParamInterface<bool> {};

TEST_P(StartPageTheme, FollowsTheDesktop) {
    const bool dark = GetParam();
    if (!test::InOwnProcess(test::PrivateDisplay::Manager::None, {{"GTK_THEME", dark ? "Adwaita:dark" : "Adwaita"}}))
        return;
    const std::filesystem::path page =
        std::filesystem::weakly_canonical(std::filesystem::path(CORVALLE_TEST_SOURCE_DIR) / "../resources/start_page.html");
    test::WriteToolInfo("テーマ", "file://" + page.string());
    ASSERT_TRUE(Open());
    const wxWindow* pane = dlg_->FindWindow("IDC_BROWSER_container");
    ASSERT_TRUE(pane);
    // The page's blue header shows that the web view has drawn it; below its text is
    // the page's own background. The screen is read as a user sees it, web content
    // included (a screen DC of this process does not see what WebKit draws).
    const wxRect rect = pane->GetScreenRect();
    const wxPoint headerAt(rect.x + 4, rect.y + 4), bodyAt(rect.x + rect.width / 2, rect.GetBottom() - 8);
    struct Rgb {
        int r = 0, g = 0, b = 0;
    };
    auto pixel = [&](wxPoint at) {
        const std::string p = "p{" + std::to_string(at.x) + "," + std::to_string(at.y) + "}";
        const std::string out = test::Shell("import -window root png:- | convert png:- -format '%[fx:int(255*" + p +
                                                ".r)] %[fx:int(255*" + p + ".g)] %[fx:int(255*" + p + ".b)]' info:",
                                            test::OwnDisplay());
        Rgb c;
        std::sscanf(out.c_str(), "%d %d %d", &c.r, &c.g, &c.b);
        return c;
    };
    auto loaded = [&] {
        const wxWebView* view = dlg_->browser().view();
        return view && !view->IsBusy() && view->GetCurrentURL().EndsWith("start_page.html");
    };
    auto drawn = [&] {
        const Rgb header = pixel(headerAt);
        return header.b > header.r + 60;
    };
    auto brightness = [&] {
        const Rgb c = pixel(bodyAt);
        return (c.r + c.g + c.b) / 3;
    };
    EXPECT_TRUE(test::WaitFor([&] { return loaded() && drawn() && (dark ? brightness() < 64 : brightness() > 192); }, "the start page was loaded and drawn in the theme's colours"))
        << "loaded " << loaded() << ", drawn " << drawn() << ", brightness " << brightness();
}

INSTANTIATE_TEST_SUITE_P(Themes, StartPageTheme, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& p) { return std::string(p.param ? "Dark" : "Light"); });

}  // namespace
}  // namespace corvalle
