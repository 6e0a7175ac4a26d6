// 「ブログの設定」: one blog's title and site URL, its feed (found in the site page, set
// by the user, or none) with the hubs the feed names, and its IndexNow key with where
// and what to publish for it. Looking for the feed, reading a feed and checking the key
// file go off the window's thread; the dialog never waits for them. The 「SNS」 part
// (PostSettingsPart) picks the accounts the blog posts to and the posts' template.
// Saving is the main window's: announce.json first, then the blog file (see
// CMainDlg::SaveBlogSettings).
#pragma once

#include "announce_file.h"
#include "blog_settings.h"
#include "indexnow.h"
#include "post_change.h"
#include "social_account.h"
#include "tick_sender.h"

#include <wx/dialog.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace corvalle {

inline constexpr const char* kSettingsTitle = "ブログの設定";
inline constexpr const char* kSettingsMenuText = "ブログの設定(&B)...";

// What the feed part says.
inline constexpr const char* kFeedFoundStored = "サイトのページで見つけたフィードです。";
inline constexpr const char* kFeedUnknown = "まだ見つかっていません。次の送信のときにサイトのページから探します。";
inline constexpr const char* kFeedLookLater =
    "「保存」の後、次の送信のときにサイトのページから探します。「再検出」で今すぐ探せます。";
inline constexpr const char* kFeedSetStored = "指定したフィードです。";
inline constexpr const char* kFeedSetNew = "「保存」のときにこのフィードを読んで、ハブを記録します。";
inline constexpr const char* kFeedNoneStored = "フィードのないブログとして送ります（extendedPing・WebSub・IndexNow は使いません）。";
inline constexpr const char* kFeedLooking = "サイトのページからフィードを探しています…";
inline constexpr const char* kFeedFoundNow = "見つかりました。「保存」で記録します。";
inline constexpr const char* kFeedFoundUnread = "見つかりましたが、フィードを読めませんでした";
inline constexpr const char* kFeedNotNamed = "サイトのページにフィードが書かれていません。";
inline constexpr const char* kFeedPageFailed = "サイトのページを読めませんでした";
inline constexpr const char* kFeedReading = "フィードを読んでいます…";
inline constexpr const char* kFeedReadNow = "フィードを読めました。";
inline constexpr const char* kFeedUnreadable = "フィードを読めませんでした";
inline constexpr const char* kFeedSaveAnyway = "このURLのまま保存するには、もう一度「保存」を押してください。";
inline constexpr const char* kFeedNoSite =
    "サイトURLが http:// か https:// で始まらないため、フィードと IndexNow は使えません。";
inline constexpr const char* kFeedAnnounceUnreadable =
    "announce.json を読み込めないため、フィードと IndexNow の設定は変えられません。";

// What the key part says.
inline constexpr const char* kKeyChecking = "キーファイルを確かめています…";
inline constexpr const char* kKeyGood = "キーファイルは正しく公開されています。";
inline constexpr const char* kKeyMissing = "キーファイルがありません";
inline constexpr const char* kKeyWrong = "キーファイルの中身がキーと違います。下のとおり公開し直してください。";
inline constexpr const char* kKeyUnreachable = "キーファイルを取りに行けませんでした";
inline constexpr const char* kKeyNone = "キーがありません。";
inline constexpr const char* kKeyBadForm = "キーは 8〜128 文字の半角英数字とハイフン（-）です。";
inline constexpr const char* kKeyCoversNoItem =
    "キーの場所がフィードの記事の URL を含みません。IndexNow には何も送られません。";

// Refusals and questions.
inline constexpr const char* kSettingsUrlNotHttp = "サイトURLは http:// または https:// で始まるURLを入力してください。";
inline constexpr const char* kSettingsControlChar = "にタブなどの制御文字は使えません。";
inline constexpr const char* kSettingsFeedNotHttp = "フィードのURLは http:// または https:// で始まるURLを入力してください。";
inline constexpr const char* kSettingsKeyBad =
    "IndexNow のキーは 8〜128 文字の半角英数字とハイフン（-）で入力してください（空欄ならキーなし）。";
inline constexpr const char* kSettingsKeyLocationNotHttp =
    "キーの場所は http:// または https:// で始まるURLを入力してください（空欄なら既定の場所）。";
inline constexpr const char* kSettingsUnsaved = "保存していない変更があります。保存せずに閉じますか？";
inline constexpr const char* kSettingsReplaceKey =
    "今のキーを新しいキーに置き換えますか？公開したキーファイルも作り直すことになります。";
inline constexpr const char* kSettingsNoRandom = "新しいキーを作れませんでした（乱数を得られません）。";

// What 「保存」 hands to the main window: the fields as typed and checked, and the
// change of the blog's announce.json entry.
struct BlogSettingsEdit {
    std::string siteUtf8, titleUtf8;
    std::string siteCp932, titleCp932;
    SettingsChange change;
    PostChange post;  // the 「SNS」 part's
    // The blog's feed as read for the baseline of accounts attached now, when it was.
    std::optional<FeedFetch> baselineRead;
};

class PostSettingsPart;

class CBlogSettingsDlg : public wxDialog {
public:
    // `save` makes the edit; true when it was saved, false after it said why not.
    using Save = std::function<bool(const BlogSettingsEdit&)>;
    // `entry` is the blog's entry as read from announce.json; `announceReadable` false
    // when the file could not be read (its settings cannot be changed then).
    // `accounts` are the folder's, which the 「SNS」 part offers.
    CBlogSettingsDlg(wxWindow* parent, const std::string& siteUtf8, const std::string& titleUtf8, AnnounceBlog entry,
                     std::vector<SocialAccount> accounts, bool announceReadable, Save save);
    ~CBlogSettingsDlg() override;

    // The buttons.
    void SaveAsked();    // 保存: checks, reads a newly set feed first, then saves and closes
    void CloseAsked();   // キャンセル, Esc, the close box: asks first when something changed
    void Rediscover();   // 再検出
    void MakeNewKey();   // キーを作成
    void CheckKey();     // 確認

    // A look for the blog's feed made elsewhere was recorded: shows it, unless the user
    // changed the feed part here.
    void FeedRecorded(const std::string& siteUtf8, const AnnounceBlog& entry);

    // For the main window and tests.
    const std::string& siteAtOpen() const { return m_site; }
    bool modified() const;
    // A look, a read or a check is in flight.
    bool busy() const { return m_looking || m_reading || m_checking || m_baselineReading; }
    wxString feedStatus() const;
    wxString keyStatus() const;
    wxString publishText() const;
    std::vector<wxString> hubs() const;
    wxString postPreview() const;  // the 「SNS」 part's sample post
    wxString postCounts() const;   // and its length for each network, or why it cannot be made

private:
    enum class Mode { Auto, Set, None };
    void Build(std::vector<SocialAccount> accounts);
    void ShowPostSample();
    void ShowStored();
    Mode ModeShown() const;
    void ShowMode(Mode mode);
    void ShowFeed();
    void ShowKey();
    void SetFeedStatus(const wxString& text);
    void SetKeyStatus(const wxString& text);
    void EnableParts();
    std::string Typed(int id) const;       // a text field's value in UTF-8
    bool SiteUsable() const;               // the typed site URL can have a feed and a key
    std::string KeyLocationShown() const;  // where the typed key is looked for
    std::optional<BlogSettingsEdit> Checked();
    SettingsChange Change() const;
    bool NeedsRead() const;                // a newly set feed that was not read yet
    std::optional<std::string> BaselineFeed() const;  // the feed to read for accounts attached now
    std::optional<FeedFetch> BaselineRead() const;
    void Finish();

    std::string m_site, m_title;  // UTF-8, as when opened
    AnnounceBlog m_entry;          // as read when opened, or as recorded since
    bool m_announceReadable = true;
    Save m_save;
    bool m_feedTouched = false;            // the user changed the feed part
    std::optional<FeedFinding> m_finding;  // of 再検出, for the site URL m_findingSite
    std::string m_findingSite;
    std::optional<FeedFetch> m_read;       // of a newly set feed, for m_readUrl
    std::string m_readUrl;
    bool m_saveUnread = false;             // the user asked to save a feed that could not be read
    wxString m_feedStatus, m_keyStatus;    // as said, before ShowWrapped breaks them into lines
    static constexpr int kStatusLines = 2;  // the room a status keeps, so most never move the dialog
    bool m_looking = false, m_reading = false, m_checking = false;
    std::unique_ptr<PostSettingsPart> m_post;  // its controls are the dialog's
    std::optional<FeedFetch> m_baselineRead;   // of BaselineFeed(), for m_baselineUrl
    std::string m_baselineUrl;
    bool m_baselineReading = false;
    std::string m_lookingFor;  // the site URL a look is for
    // Last: their workers end before anything their results touch.
    ThreadTickSender m_feedWorker;
    ThreadTickSender m_keyWorker;
};

}  // namespace corvalle
