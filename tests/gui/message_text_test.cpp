// Message boxes lay Japanese text out in lines of about equal width: no paragraph ends
// in a line of one lone character or of punctuation alone, no line starts with a
// closing mark, and the text itself is kept.
#include "message_text.h"

#include "blog_settings_dlg.h"
#include "main_dlg.h"
#include "ranking_site_dlg.h"
#include "servers_dlg.h"
#include "wx_message_box.h"

#include <gtest/gtest.h>

#include <wx/modalhook.h>
#include <wx/msgdlg.h>

#include <sstream>

namespace corvalle {
namespace {

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::string WithoutBreaks(std::string text) {
    std::string out;
    for (char c : text)
        if (c != '\n' && c != ' ') out += c;
    return out;
}

// Every rule, for one text as WrapMessageText lays it out.
void ExpectLaidOut(const std::string& text) {
    SCOPED_TRACE(text);
    const std::string wrapped = WrapMessageText(text);
    EXPECT_EQ(WithoutBreaks(wrapped), WithoutBreaks(text)) << "the text is kept";
    const std::vector<std::string> paragraphs = Lines(text), lines = Lines(wrapped);
    EXPECT_GE(lines.size(), paragraphs.size());
    const std::vector<std::string> lone = {"。", "、", "）", "」", "？", "！", "ー"};
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        EXPECT_LE(TextColumns(line), kMessageColumns) << line;
        const wxString shown = wxString::FromUTF8(line);
        if (shown.length() >= 1) {
            for (const std::string& mark : lone)
                EXPECT_FALSE(line.starts_with(mark)) << "a line starts with " << mark << ": " << wrapped;
            EXPECT_FALSE(line.ends_with("（") || line.ends_with("「")) << wrapped;
        }
        // A line of one character (or punctuation alone) only where the text had it so.
        const bool paragraphEnd = i + 1 == lines.size() || std::find(paragraphs.begin(), paragraphs.end(), line) != paragraphs.end();
        if (shown.length() <= 1 && paragraphEnd) {
            EXPECT_NE(std::find(paragraphs.begin(), paragraphs.end(), line), paragraphs.end()) << "lone: " << wrapped;
        }
    }
}

TEST(MessageTextTest, EveryMessageOfTheWindowIsLaidOutByTheRules) {
    const std::string detail = "ping.txt: 読み込めませんでした（権限がありません）";
    const std::vector<std::string> texts = {
        kServerNotHttp, kServerNotCp932, kServerTooLong, kServerListed, kServerFileUnreadableHere, kServerChanged,
        kServerUnsaved, kServerNoBlog, kServerSaved, std::string(kServerSaveFailed) + "\n" + detail,
        kSameSiteUrl, kBlogFileUnreadable, kSettingsBlogGone, kSettingsBlogInFlight, kSettingsAnnounceFailed,
        kSettingsAnnounceUnreadable, kNewsOnlyNotKept, kIntervalOutOfRange, kAddNothing,
        std::string("「送信先サーバー」と「ブログの設定」") + kQuitUnsaved, kSettingsUrlNotHttp, kSettingsFeedNotHttp,
        kSettingsKeyBad, kSettingsKeyLocationNotHttp, kSettingsUnsaved, kSettingsReplaceKey, kSettingsNoRandom,
        kFeedNoSite, kRankingIdNotUrlSafe, kRankingKeyNotUrlSafe, run_text::kConfirmStart,
        std::string(run_text::kFinished) + "\n成功 2 件・失敗 2 件・エラー 0 件",
        "3 件を追加しました。次の行は追加していません：\n・ftp://bad.example/（http:// か https:// のURLではありません）\n"
        "・http://first.example/RPC2（すでに一覧にあります）",
        // A URL wider than a line.
        "このURLは使えません：https://very-long-host-name.example.com/a/very/long/path/that/goes/on/and/on/RPC2",
    };
    for (const std::string& text : texts) ExpectLaidOut(text);
}

TEST(MessageTextTest, LinesAreBalancedAndBreakWhereJapaneseReadsWell) {
    struct Case {
        std::string text, wrapped;
    } cases[] = {
        // Fits: unchanged, a break of its own kept.
        {"保存していない変更があります。保存せずに閉じますか？", "保存していない変更があります。保存せずに閉じますか？"},
        {"一行目\n二行目", "一行目\n二行目"},
        // Broken at max width this would leave 「い。」 alone; balanced, at the sentence.
        {"このサイトURLはすでに一覧にあります。同じブログへの送信は一回だけにしてくださ"
         "い。",
         "このサイトURLはすでに一覧にあります。\n同じブログへの送信は一回だけにしてください。"},
        {"http:// または https:// で始まるURLを入力してください（空白や制御文字は使えません）。",
         "http:// または https:// で始まるURLを入力してください\n（空白や制御文字は使えません）。"},
    };
    for (const Case& c : cases) EXPECT_EQ(WrapMessageText(c.text), c.wrapped) << c.text;

    // 29 characters with nowhere better to break: two lines of about half each.
    const std::string plain = "あいうえおかきくけこさしすせそたちつてとなにぬねのはひふへ";
    const std::vector<std::string> halves = Lines(WrapMessageText(plain + "ほ。"));
    ASSERT_EQ(halves.size(), 2u);
    EXPECT_LE(std::abs(TextColumns(halves[0]) - TextColumns(halves[1])), 4);
}

// The box shows the text as laid out.
class MessageHook : public wxModalDialogHook {
public:
    wxString message;
    int Enter(wxDialog* dialog) override {
        if (auto* box = dynamic_cast<wxMessageDialog*>(dialog)) message = box->GetMessage();
        return wxID_OK;
    }
    void Exit(wxDialog*) override {}
};

TEST(MessageTextTest, TheMessageBoxShowsTheTextAsLaidOut) {
    MessageHook hook;
    hook.Register();
    ShowWxMessageBox(kServerNotHttp, MsgButtons::Ok);
    hook.Unregister();
    EXPECT_EQ(hook.message, wxString::FromUTF8(WrapMessageText(kServerNotHttp)));
    EXPECT_TRUE(hook.message.Contains("\n"));
}

}  // namespace
}  // namespace corvalle
