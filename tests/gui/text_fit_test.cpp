// No label is clipped, whichever Japanese font fontconfig picks and at twice the scale:
// every static text, check box and button is as large as its text needs, measured in
// the window's own process. Each font gets a process of its own (fontconfig reads its
// configuration once), which sees only that font through a private fontconfig file.
#include "window_fixture.h"

#include "about_dlg.h"
#include "account_add_dlg.h"
#include "announce_file.h"
#include "private_display.h"
#include "support/run_process.h"
#include "text_fit.h"
#include "x_input.h"

#include <fontconfig/fontconfig.h>

#include <wx/checklst.h>
#include <wx/dcclient.h>
#include <wx/display.h>
#include <wx/stattext.h>

#include <cctype>
#include <cstdlib>
#include <fstream>

namespace corvalle {
namespace {

// The family fontconfig gives for `face`, and whether it has the window's Japanese.
std::pair<std::string, bool> FontFor(const wxString& face) {
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(static_cast<const char*>(face.utf8_str())));
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    std::pair<std::string, bool> found{"", false};
    FcChar8* family = nullptr;
    FcCharSet* chars = nullptr;
    if (match && FcPatternGetString(match, FC_FAMILY, 0, &family) == FcResultMatch)
        found.first = reinterpret_cast<const char*>(family);
    if (match && FcPatternGetCharSet(match, FC_CHARSET, 0, &chars) == FcResultMatch)
        found.second = FcCharSetHasChar(chars, 0x9001) && FcCharSetHasChar(chars, 0x30BF);  // 送, タ
    if (match) FcPatternDestroy(match);
    FcPatternDestroy(pattern);
    return found;
}

// Labels that cut long text on purpose (with an ellipsis and a tooltip) are not counted.
bool ShowsText(const wxWindow* w) {
    if (w->HasFlag(wxST_ELLIPSIZE_END) && dynamic_cast<const wxStaticText*>(w)) return false;
    return dynamic_cast<const wxStaticText*>(w) || dynamic_cast<const wxCheckBox*>(w) ||
           dynamic_cast<const wxButton*>(w);
}

// Every shown text control under `top` holds its text; with `tiled`, no text control
// among the children of `top` (laid out in dialog units) overlaps another child.
void ExpectTextsFit(wxWindow& top, bool tiled) {
    SCOPED_TRACE(std::string(top.GetLabel().utf8_str()));
    std::vector<wxWindow*> all{&top};
    for (std::size_t i = 0; i < all.size(); ++i)
        for (wxWindow* child : all[i]->GetChildren())
            if (!child->IsTopLevel() && child->IsShown()) all.push_back(child);
    int checked = 0;
    for (wxWindow* w : all) {
        if (!ShowsText(w)) continue;
        ++checked;
        const std::string label(w->GetLabel().utf8_str());
        const wxSize size = w->GetSize(), need = TextNeed(*w);
        wxClientDC dc(w);
        dc.SetFont(w->GetFont());
        const wxSize text = dc.GetMultiLineTextExtent(w->GetLabel());
        EXPECT_GE(size.x, need.x) << label;
        EXPECT_GE(size.y, need.y) << label;
        EXPECT_GE(size.x, text.x) << label;
        EXPECT_GE(size.y, text.y) << label;
    }
    EXPECT_GT(checked, 0);
    if (!tiled) return;
    const wxWindowList& children = top.GetChildren();
    for (auto a = children.begin(); a != children.end(); ++a)
        for (auto b = std::next(a); b != children.end(); ++b)
            if ((*a)->IsShown() && (*b)->IsShown() && !(*a)->IsTopLevel() && !(*b)->IsTopLevel() &&
                (ShowsText(*a) || ShowsText(*b))) {
                EXPECT_FALSE((*a)->GetRect().Intersects((*b)->GetRect()))
                    << (*a)->GetName() << " overlaps " << (*b)->GetName();
            }
}

struct FontCase {
    const char* family;
    const char* folder;  // where the font's Debian package puts it
    const char* package;
    int scale;           // GDK_SCALE
};

void PrintTo(const FontCase& c, std::ostream* out) { *out << c.family << " at scale " << c.scale; }

class TextFit : public test::WindowTest, public testing::WithParamInterface<FontCase> {};

TEST_P(TextFit, NoTextIsClipped) {
    const FontCase& c = GetParam();
    if (!test::InOwnedProcess()) {
        ASSERT_TRUE(std::filesystem::is_directory(c.folder)) << "install " << c.package << " (scripts/install-deps.sh)";
        // Only this font's folder: whatever face the window asks for, this font is what it gets.
        const std::filesystem::path config = std::filesystem::current_path() / "fonts.conf";
        std::ofstream(config) << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n"
                              << "  <dir>" << c.folder << "</dir>\n"
                              << "  <cachedir>" << (std::filesystem::current_path() / "fc-cache").string()
                              << "</cachedir>\n  <cachedir>/var/cache/fontconfig</cachedir>\n"
                              << "  <match target=\"pattern\"><edit name=\"family\" mode=\"prepend\" binding=\"strong\">"
                              << "<string>" << c.family << "</string></edit></match>\n</fontconfig>\n";
        // A doubled window needs a screen larger than the shared display's.
        test::ProcessResult child;
        test::InOwnProcess(test::PrivateDisplay::Manager::None,
                           {{"FONTCONFIG_FILE", config.string()}, {"GDK_SCALE", std::to_string(c.scale)}},
                           c.scale > 1 ? "2560x1600x24" : "1280x1024x24", &child);
        EXPECT_EQ(child.err.find("Gtk-CRITICAL"), std::string::npos) << child.err;
        return;
    }

    test::WriteToolInfo("Corvalle - ブログ更新Ping送信", "about:blank");
    BlogList blogs;  // a blog with a site whose feed and key 「ブログの設定」 shows
    ASSERT_FALSE(blogs.Add("http://127.0.0.1:9/blog/", "日記"));
    ASSERT_TRUE(blogs.Save(kBlogFileName));
    test::WriteFile(kAnnounceFileName, R"({"accounts": {"a-rather-long-account-name": {"kind": "mastodon",
        "instance": "https://m.example"}, "sky": {"kind": "bluesky", "handle": "a.example", "pds": "https://bsky.social"}},
        "blogs": {"http://127.0.0.1:9/blog/": {"feed": "http://127.0.0.1:9/blog/feed.xml",
        "feed_source": "found", "hubs": ["http://127.0.0.1:9/hub"], "indexnow_key": "corvalle-test-key"}}})");
    ASSERT_TRUE(Open());
    const auto [family, japanese] = FontFor(dlg_->GetFont().GetFaceName());
    EXPECT_EQ(family, c.family) << "the font in use for " << dlg_->GetFont().GetFaceName();
    EXPECT_TRUE(japanese) << "its Japanese comes from the same font";
    ExpectTextsFit(*dlg_, true);

    // The whole window is on the screen, and so is the top of the start page.
    const wxRect screen = wxDisplay(dlg_.get()).GetClientArea();
    EXPECT_TRUE(screen.Contains(dlg_->GetScreenRect())) << "screen " << screen.width << "x" << screen.height;
    const wxWindow* page = dlg_->FindWindow("IDC_BROWSER_container");
    ASSERT_TRUE(page);
    EXPECT_TRUE(wxRect(dlg_->GetClientSize()).Contains(page->GetRect()));

    CAboutDlg about(dlg_.get());
    about.Show();
    test::WaitFor([&] { return test::Viewable(about); }, "the About box showed on the screen");
    ExpectTextsFit(about, true);
    about.Hide();

    dlg_->OnResults();
    ASSERT_TRUE(dlg_->results());
    dlg_->OnServers();
    ASSERT_TRUE(dlg_->servers());
    dlg_->OnBlogSettings(0);
    ASSERT_TRUE(dlg_->settings());
    test::WaitFor(
        [&] {
            return test::Viewable(*dlg_->results()) && test::Viewable(*dlg_->servers()) &&
                   test::Viewable(*dlg_->settings());
        },
        "「送信結果」, 送信先サーバー and ブログの設定 showed on the screen");
    ExpectTextsFit(*dlg_->results(), false);
    ExpectTextsFit(*dlg_->servers(), false);
    ExpectTextsFit(*dlg_->settings(), false);
    // The 「SNS」 part's accounts are shown whole.
    const auto* accounts = dynamic_cast<wxCheckListBox*>(dlg_->settings()->FindWindow(IDC_POST_ACCOUNTS));
    ASSERT_TRUE(accounts);
    EXPECT_EQ(accounts->GetCount(), 2u);
    EXPECT_GE(accounts->GetSize().x, accounts->GetBestSize().x);
    EXPECT_TRUE(screen.Contains(dlg_->settings()->GetScreenRect())) << "the whole dialog is on the screen";

    dlg_->OnAccounts();
    ASSERT_TRUE(dlg_->accounts());
    CAccountAddDlg add(dlg_.get(), Folder("."), CredentialStore(CredentialPlaces{std::nullopt, false, "credentials"}),
                       [](const wxString&) { return true; });
    add.Show();
    test::WaitFor([&] { return test::Viewable(*dlg_->accounts()) && test::Viewable(add); },
                  "「SNSアカウント」 and 「アカウントの追加」 showed on the screen");
    ExpectTextsFit(*dlg_->accounts(), false);
    ExpectTextsFit(add, false);
    EXPECT_TRUE(screen.Contains(add.GetScreenRect())) << "the whole dialog is on the screen";
}

INSTANTIATE_TEST_SUITE_P(
    Fonts, TextFit,
    testing::Values(FontCase{"IPAPGothic", "/usr/share/fonts/opentype/ipafont-gothic", "fonts-ipafont-gothic", 1},
                    FontCase{"Noto Sans CJK JP", "/usr/share/fonts/opentype/noto", "fonts-noto-cjk", 1},
                    FontCase{"VL Gothic", "/usr/share/fonts/truetype/vlgothic", "fonts-vlgothic", 1},
                    FontCase{"VL PGothic", "/usr/share/fonts/truetype/vlgothic", "fonts-vlgothic", 1},
                    FontCase{"TakaoPGothic", "/usr/share/fonts/truetype/takao-gothic", "fonts-takao-gothic", 1},
                    FontCase{"IPAPGothic", "/usr/share/fonts/opentype/ipafont-gothic", "fonts-ipafont-gothic", 2},
                    FontCase{"Noto Sans CJK JP", "/usr/share/fonts/opentype/noto", "fonts-noto-cjk", 2}),
    [](const testing::TestParamInfo<FontCase>& param) {
        std::string name;
        for (const char* p = param.param.family; *p; ++p)
            if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
        return name + "_scale" + std::to_string(param.param.scale);
    });

}  // namespace
}  // namespace corvalle
