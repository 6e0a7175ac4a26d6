// The main window (template 102): the blog list, the new-blog fields, the wait
// setting, the Ping button, the status line and the browser pane.
#pragma once

#include "blog_file.h"
#include "folder.h"
#include "accounts_dlg.h"
#include "blog_list_box.h"
#include "blog_settings_dlg.h"
#include "blog_list.h"
#include "ping_run.h"
#include "toolinfo.h"
#include "results_dlg.h"
#include "servers_dlg.h"
#include "web_browser.h"

#include <wx/dialog.h>
#include <wx/notifmsg.h>
#include <wx/icon.h>
#include <wx/timer.h>
#include <wx/weakref.h>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class wxButton;
class wxCheckBox;
class wxTextCtrl;

namespace corvalle {

inline constexpr const char* kIntervalNotANumber = "整数を入力してください。";
inline constexpr const char* kIntervalOutOfRange = "1 から 300 までの整数を入力してください。";
inline constexpr const char* kSaveFailed = "ブログ情報（rssdata.dat）を保存できませんでした。";
// 「送信元追加」 of a site URL already in the list: it is added all the same.
inline constexpr const char* kSameSiteUrl = "このサイトURLはすでに一覧にあります。同じブログへの送信は一回だけです。";
// 「送信元追加」 with both fields empty.
inline constexpr const char* kAddNothing = "サイトURLかタイトルを入力してください。";
inline constexpr const char* kBlogFileUnreadable =
    "ブログ情報（rssdata.dat）を読み込めませんでした。一覧は空で始めます。読み込めないファイルに上書き保存はしません。";
inline constexpr int kFileWatchTimerId = 2;
// Counts a run's wait between blogs down on the status line, each second.
inline constexpr int kCountdownTimerId = 3;
inline constexpr const char* kSettingsBlogGone =
    "このブログはほかのプログラムで変更されたか、一覧から削除されました。保存できません。開き直してください。";
inline constexpr const char* kSettingsBlogInFlight = "このブログは今送信しています。送信が終わってから保存してください。";
inline constexpr const char* kSettingsAccountGone = "」というSNSアカウントはもうありません。何も変えていません。";
inline constexpr const char* kSettingsAnnounceFailed = "announce.json に保存できませんでした。何も変えていません。";
inline constexpr const char* kSettingsAnnounceUnreadable =
    "announce.json を読み込めません。フィードと IndexNow の設定は変えられません。";

// After the names of the dialogs holding changes: 「送信先サーバー」と「ブログの設定」...
inline constexpr const char* kQuitUnsaved = "に保存していない変更があります。保存せずに終了しますか？";

inline constexpr const char* kNewsOnlyNotKept = "「新着があるときだけ送信」を announce.json に保存できませんでした。次に起動したときは元に戻ります。";

class CMainDlg : public wxDialog, private RunView, private RunTimer {
public:
    // The window working in `folder`, where every file it reads or writes lives.
    explicit CMainDlg(Folder folder, wxWindow* parent = nullptr);
    ~CMainDlg() override;

    // Loads the stored inputs and applies the tool information. False when start-up
    // failed; the message has been shown and exitStatus() tells the process's status.
    bool OnInitDialog();
    int exitStatus() const { return m_nExitStatus; }
    // What the window does once it has closed (the program destroys it; tests look).
    void SetOnClosed(std::function<void()> onClosed) { m_onClosed = std::move(onClosed); }
    // How the end of a run reaches the desktop while the window is not the active one:
    // a desktop notification, unless a test puts its own in.
    using Notifier = std::function<void(const wxString& text)>;
    void SetNotifier(Notifier notifier) { m_notify = std::move(notifier); }

    // true: controls to members, stopping at the first invalid entry with a prompt.
    // false: members to controls.
    bool UpdateData(bool bSaveAndValidate = true);
    // Reads the fields as UpdateData(true) does, without a prompt: an interval that is
    // not a whole number from 1 to 300 leaves the last valid one.
    void ReadFieldsQuietly();
    void ReadFieldsBeforeTheInterval();

    void OnPing();
    void OnTimer(int id);
    void OnAdd();
    void OnDelete();
    void OnSelChangeList();
    void OnWaitCheck();
    // 「新着があるときだけ送信」 changed: the choice is kept in announce.json.
    void OnNewsOnlyCheck();
    void OnVer();
    // Opens 「送信結果」, or brings it to the front when it is open.
    void OnResults();
    // Opens 送信先サーバー, or brings it to the front when it is open.
    void OnServers();
    void OnAccounts();  // 「SNSアカウント」
    // Opens 「ブログの設定」 for the blog at `index`. One blog's settings are open at a
    // time: the open dialog comes to the front instead, unless it holds no change, in
    // which case it gives way to the blog asked for.
    void OnBlogSettings(int index);
    // Saves what 「ブログの設定」 changed of its blog: announce.json first, then the
    // record, in place, through the list (its selection and caret stay by record), then
    // the old site's entry when no blog has that site any more. Refused, with a message,
    // while that blog is being sent (its exchanges are in flight) and when another program
    // removed it; a blog waiting in a run's queue may be changed and goes out as saved.
    bool SaveBlogSettings(const BlogSettingsEdit& edit);
    void OnSysCommand(int id);
    // 「終了」: asks first when 送信先サーバー or 「ブログの設定」 holds changes not saved
    // (MayQuit), then closes.
    void OnCancel();
    // Esc in the main window: brings an open dialog of the window to the front (the one
    // with changes not saved first) and closes only when none is open.
    void OnEscape();
    // The session ends: asks as the close box does, and refuses when told to keep them.
    void OnQueryEndSession(wxCloseEvent& e);

    void LoadBlogs();
    // Saves through a merge, so blogs another program added or removed meanwhile stay as
    // it left them; the list shows the result, its selection and caret kept by record.
    bool SaveBlogs() override;
    // Reloads the list when another program changed the blog file, keeping the selection,
    // the caret and the run's next blog on their records.
    void FollowBlogFile();
    // Adds a blog as 「送信元追加」 does: refused, with a message and the field focused,
    // when both fields are empty, a field holds a control character, or the site URL is
    // neither empty nor an absolute http(s) URL (as 「ブログの設定」 has it).
    bool AddBlog(const wxString& url, const wxString& title);
    void RemoveBlog(int index);

    // For tests and the window's own event handlers.
    CBlogListBox* list() const { return m_list; }
    wxButton* pingButton() const { return m_btnPing; }
    wxTimer& timer() { return m_timer; }
    const wxTimer& countdown() const { return m_countdown; }
    PingRun& run() { return m_run; }
    int caret() const;
    const BlogList& blogs() const { return m_blogs; }
    const Folder& folder() const { return m_folder; }
    const CWebBrowser2& browser() const { return m_browser; }
    CWebBrowser2& browser() { return m_browser; }
    // The window has closed (its sends ended, its list saved).
    bool closed() const { return m_bClosed; }
    // 終了 was asked for and waits for the sends in flight to end.
    bool closing() const { return m_bClosing; }
    CResultsDlg* results() const { return m_results.get(); }
    CServersDlg* servers() const { return m_servers.get(); }
    CAccountsDlg* accounts() const { return m_accounts.get(); }
    CBlogSettingsDlg* settings() const { return m_settings.get(); }
    // The blog 「ブログの設定」 is open for, by its index now; -1 when it is gone.
    int settingsIndex() const { return m_settingsIndex; }
    // Looks for new blogs' feeds still going on.
    bool lookingForFeeds() const { return m_looks > 0; }
    // Clicking an item as the user does: toggles it and moves the caret to it.
    void ClickItem(int index);

    wxString m_strUrl;
    wxString m_strTitle;
    wxString m_strStatus;
    int m_bWait = 0;
    int m_nInterval = 0;

private:
    // RunView
    void ReadControls() override { UpdateData(true); }
    void ReadControlsQuietly() override;
    void PushControls() override { UpdateData(false); }
    void PushStatus() override;
    const BlogList& Blogs() const override { return m_blogs; }
    bool WaitBetweenBlogs() const override { return m_bWait != 0; }
    bool NewsOnly() const override;
    void BlogSkipped(int index, const BlogSkip& skip) override;
    void WaitUntil(std::optional<std::chrono::steady_clock::time_point> end) override;
    // The countdown's tick: the status line shows what is left of the wait, and the next
    // tick comes just after the shown second has passed.
    void CountDown();
    int IntervalMinutes() const override { return m_nInterval; }
    void SetStatus(const std::string& utf8) override;
    int ItemCount() const override;
    bool IsSelected(int index) const override;
    void SetSelected(int index, bool selected) override;
    bool HasCaretItem() const override;
    void SetPingButtonText(const std::string& utf8) override;
    void EnableAdd(bool enable) override;
    void EnableDelete(bool enable) override;
    void BeginBusy() override;
    void EndBusy() override;
    MsgAnswer Ask(const std::string& utf8, MsgButtons buttons) override;
    void TickEnded() override { FollowBlogFile(); }
    void SendsEnded() override;
    void RunEnded(const std::string& utf8) override;
    void ShowResults() override { OnResults(); }
    // RunTimer
    void Arm(int id, int milliseconds) override;
    void Stop(int id) override;

    void BindEvents();
    // Looks for the feed of a blog just added, off the window's thread, and records it.
    void FindFeedOfNewBlog(const std::string& siteUtf8);
    void ShowContextMenu();
    // Draws the start page again once `dialog` is gone.
    void RepaintPageWhenGone(wxWindow& dialog);
    // Shows m_blogs, carrying the selection, the caret and the run's next blog over from
    // `shown` record by record.
    void ShowBlogs(const BlogList& shown);
    bool Fail(StartupProblem problem);
    // Why 「送信元追加」 refuses these fields (UTF-8), with the field to correct.
    static std::optional<std::pair<std::string, int>> AddRefusal(const std::string& url, const std::string& title);
    // The dialogs holding changes not saved, with their titles.
    std::vector<std::pair<wxDialog*, const char*>> UnsavedDialogs() const;
    // True when nothing unsaved would be lost, or the user said to drop it; else the
    // first such dialog comes to the front.
    bool MayQuit();
    // Closes: the run stops, and once its sends have ended the window saves and goes.
    void Quit();
    void FinishClosing();
    wxWindow* Control(int id) const;
    wxTextCtrl* Edit(int id) const;
    // Enables or disables a control; a focus it held moves on (see keep_focus.h).
    void EnableKeepingFocus(int id, bool enable);

    // Members are destroyed in reverse: the run (and its worker) goes first, before
    // anything its results touch.
    Folder m_folder;
    CBlogListBox* m_list = nullptr;
    wxButton* m_btnPing = nullptr;
    CWebBrowser2 m_browser;
    wxIcon m_hIcon;
    BlogList m_blogs;
    BlogList m_base;  // the records as last read from or written to the file
    FileStamp m_blogStamp;  // of the file as last read or written
    wxTimer m_fileWatch;
    TOOLINFO m_toolInfo{};
    wxTimer m_timer;
    wxTimer m_countdown;
    int m_nExitStatus = 0;
    bool m_bClosing = false;
    bool m_bClosed = false;
    std::function<void()> m_onClosed;
    Notifier m_notify;
    std::unique_ptr<wxNotificationMessage> m_notice;  // the latest, alive while it shows
    std::optional<wxBusyCursor> m_busy;
    wxWeakRef<CResultsDlg> m_results;
    wxWeakRef<CServersDlg> m_servers;
    wxWeakRef<CAccountsDlg> m_accounts;
    wxWeakRef<CBlogSettingsDlg> m_settings;
    int m_settingsIndex = -1;
    std::vector<RecordEdit> m_edits;  // records changed in place since the last save
    int m_looks = 0;
    SkippedRows m_skipped;  // the blogs the latest run sent nothing for
    PingRun m_run;
    // Looks for new blogs' feeds. Last: its worker ends (cancelled within a second)
    // before anything its results touch.
    ThreadTickSender m_finder;
};

}  // namespace corvalle
