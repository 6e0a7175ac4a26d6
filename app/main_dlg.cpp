#include "main_dlg.h"

#include "blog_field_text.h"
#include "startup_text.h"

#include "announce_records.h"
#include "blog_file.h"
#include "control_ids.h"
#include "file_failure_text.h"
#include "keep_focus.h"
#include "post_change.h"
#include "skip_text.h"

#include "about_dlg.h"
#include "codepage.h"
#include "message_box.h"
#include "resources.h"
#include "server_list.h"
#include "text_fit.h"
#include "url_resolve.h"
#include "wx_text.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/iconbndl.h>
#include <wx/menu.h>
#include <wx/textctrl.h>
#include <wx/utils.h>
#include <wx/xrc/xmlres.h>

#include <algorithm>
#include <climits>
#include <ctime>
#include <filesystem>
#include <functional>
#include <cstring>
#include <set>
#include <utility>
#include <cstdlib>
#include <stdexcept>

namespace corvalle {

namespace {

// A whole number as a dialog field takes it: optional spaces, a sign, digits.
std::optional<int> ParseWholeNumber(const wxString& text) {
    std::string s = ToUtf8(text);
    const char* p = s.c_str();
    while (*p == ' ' || *p == '\t') ++p;
    char* end = nullptr;
    errno = 0;
    long value = std::strtol(p, &end, 10);
    if (end == p || errno == ERANGE || value < INT_MIN || value > INT_MAX) return std::nullopt;
    while (*end == ' ' || *end == '\t') ++end;
    if (*end != '\0') return std::nullopt;
    return static_cast<int>(value);
}

}  // namespace

CMainDlg::CMainDlg(Folder folder, wxWindow* parent)
    : m_folder(std::move(folder)),
      m_fileWatch(this, kFileWatchTimerId),
      m_timer(this, kRunTimerId),
      m_countdown(this, kCountdownTimerId),
      // The pings go out on a worker thread; the rest of the tick comes back here.
      m_run(m_folder, *this, *this,
            std::make_unique<ThreadTickSender>([this](std::function<void()> f) { CallAfter(std::move(f)); })),
      m_finder([this](std::function<void()> f) { CallAfter(std::move(f)); }, 1) {
    if (!LoadDialogTemplates() || !wxXmlResource::Get()->LoadDialog(this, parent, "IDD_CORVALLE_DIALOG"))
        throw std::runtime_error("the dialog templates cannot be loaded from " + std::string(ResourceDir().utf8_str()));
    // XRC sizes the dialog before its font is applied; size it again in the right units.
    SetClientSize(ConvertDialogToPixels(wxSize(270, 308)));
    // Whatever Japanese font fontconfig picked, no label is clipped.
    FitControlsToText(*this);
    // The list is ours, standing in the template's placeholder like the browser pane.
    wxWindow* listParent = FindWindow("IDC_LIST_container");
    m_list = new CBlogListBox(listParent ? listParent : this, IDC_LIST);
    wxXmlResource::Get()->AttachUnknownControl("IDC_LIST", m_list, this);
    // Pointing at a blog shows its site URL.
    m_list->SetTipSource([this](size_t i) {
        return i < m_blogs.size() ? wxString::FromUTF8(Cp932ToUtf8(m_blogs.Url(i))) : wxString();
    });
    m_btnPing = &Ctrl<wxButton>(*this, IDC_PING);
    m_browser.Attach(this, "IDC_BROWSER");
    m_hIcon.CopyFromBitmap(wxBitmap(ResourceDir() + "/corvalle-32.png", wxBITMAP_TYPE_PNG));
    SetEscapeId(IDC_CLOSE);
    // The session ending asks as the close box does, and may be refused.
    if (wxTheApp) wxTheApp->Bind(wxEVT_QUERY_END_SESSION, &CMainDlg::OnQueryEndSession, this);
    m_notify = [this](const wxString& text) {
        m_notice = std::make_unique<wxNotificationMessage>(GetTitle(), text, this);
        m_notice->Show();
    };
    BindEvents();
}

CMainDlg::~CMainDlg() {
    m_countdown.Stop();
    if (wxTheApp) wxTheApp->Unbind(wxEVT_QUERY_END_SESSION, &CMainDlg::OnQueryEndSession, this);
    m_timer.Stop();
    m_fileWatch.Stop();
    // Destroyed while pings are in flight (the window is normally closed first): they
    // are cancelled and waited for here, before any member their results touch dies.
    m_run.Shutdown();
}

wxWindow* CMainDlg::Control(int id) const { return &Ctrl<wxWindow>(*this, id); }
wxTextCtrl* CMainDlg::Edit(int id) const { return &Ctrl<wxTextCtrl>(*this, id); }

void CMainDlg::BindEvents() {
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnPing(); }, IDC_PING);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnAdd(); }, IDC_ADD);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnDelete(); }, IDC_DELETE);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnVer(); }, IDC_VER);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnCancel(); }, IDC_CLOSE);
    Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnWaitCheck(); }, IDC_WAIT);
    Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnNewsOnlyCheck(); }, IDC_NEWS_ONLY);
    Bind(wxEVT_LISTBOX, [this](wxCommandEvent&) { OnSelChangeList(); }, IDC_LIST);
    Bind(wxEVT_TIMER, [this](wxTimerEvent& e) { OnTimer(e.GetId()); }, kRunTimerId);
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) { FollowBlogFile(); }, kFileWatchTimerId);
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) { CountDown(); }, kCountdownTimerId);
    // The close box, and the session ending (which may be refused, so asks too).
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& e) {
        if (e.CanVeto() && !MayQuit()) {
            e.Veto();
            return;
        }
        Quit();
    });
    // Esc is not 「終了」 while a dialog of the window is open (see OnEscape).
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& e) {
        if (e.GetKeyCode() == WXK_ESCAPE && e.GetModifiers() == wxMOD_NONE)
            OnEscape();
        else
            e.Skip();
    });
    Bind(wxEVT_CONTEXT_MENU, [this](wxContextMenuEvent&) { ShowContextMenu(); });
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { OnSysCommand(IDM_ABOUTBOX); }, IDM_ABOUTBOX);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnResults(); }, IDC_RESULTS);
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { OnResults(); }, IDM_RESULTS);
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { OnServers(); }, IDM_SERVERS);
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { OnAccounts(); }, IDM_ACCOUNTS);
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { OnBlogSettings(m_list->caret()); }, IDM_SETTINGS);
    Bind(wxEVT_LISTBOX_DCLICK, [this](wxCommandEvent& e) { OnBlogSettings(e.GetInt()); }, IDC_LIST);
    // Back in front after another window covered it: the page is drawn again.
    Bind(wxEVT_ACTIVATE, [this](wxActivateEvent& e) {
        e.Skip();
        // After the activation has run its course: a repaint inside it made a dialog
        // shown just then (「送信結果」 without a window manager) come out taller.
        if (e.GetActive()) CallAfter([this] { m_browser.Repaint(); });
    });
}

void CMainDlg::RepaintPageWhenGone(wxWindow& dialog) {
    // Without a window manager the main window is not activated again when a dialog
    // closes, and under one WebKit may leave what the dialog covered blank.
    dialog.Bind(wxEVT_DESTROY, [this, &dialog](wxWindowDestroyEvent& e) {
        e.Skip();
        if (e.GetEventObject() == &dialog) CallAfter([this] { m_browser.Repaint(); });
    });
}

bool CMainDlg::Fail(StartupProblem problem) {
    // Name the folder it looked in: a desktop starts the program far from the user's files.
    std::error_code ec;
    ShowMessage(std::string(StartupMessage(problem)) + "\n\nフォルダ: " + std::filesystem::weakly_canonical(std::filesystem::absolute(m_folder.root(), ec), ec).string());
    m_nExitStatus = ExitStatusOf(problem);
    return false;
}

bool CMainDlg::OnInitDialog() {
    UpdateData(false);
    wxIconBundle icons;
    icons.AddIcon(m_hIcon);
    SetIcons(icons);
    EnableDelete(false);

    // Stored inputs: the blog file, the tool information, the server list. Each run reads
    // the server list anew; here it is only checked, so that a broken one is told early.
    LoadBlogs();
    auto loaded = LoadToolInfo(m_folder.toolInfo());
    if (!loaded) return Fail(loaded.error());
    m_toolInfo = *loaded;
    std::vector<std::string> servers;
    if (auto read = LoadPingServers(servers, m_folder.servers()); !read)
        ShowMessage(FileFailureMessage(run_text::kServerFileUnreadable, read.error()));
    UpdateData(false);

    if (m_toolInfo.nMessageFlag != 0) ShowMessage(Cp932ToUtf8(ToolInfoMessage(m_toolInfo)));
    SetTitle(wxString::FromUTF8(Cp932ToUtf8(ToolInfoTitle(m_toolInfo))));
    m_nInterval = 60;
    m_bWait = 0;
    Control(IDC_INTERVAL)->Enable(false);
    // Only 「新着があるときだけ送信」 is kept from one start to the next.
    if (auto announce = AnnounceFile::Read(m_folder.announce()))
        Ctrl<wxCheckBox>(*this, IDC_NEWS_ONLY).SetValue(announce->Settings().windowNewsOnly);
    if (auto problem = CheckStartPage(m_toolInfo)) return Fail(*problem);
    // The web view comes once the window is shown, before its first paint.
    m_browser.Navigate(wxString::FromUTF8(Cp932ToUtf8(ToolInfoStartPage(m_toolInfo))));
    UpdateData(false);
    m_fileWatch.Start(1000);
    return true;
}

void CMainDlg::ReadFieldsBeforeTheInterval() {
    m_strUrl = Edit(IDC_URL)->GetValue();
    m_strTitle = Edit(IDC_TITLE)->GetValue();
    m_strStatus = Edit(IDC_STATUS)->GetValue();
    m_bWait = Ctrl<wxCheckBox>(*this, IDC_WAIT).GetValue() ? 1 : 0;
}

void CMainDlg::ReadFieldsQuietly() {
    ReadFieldsBeforeTheInterval();
    std::optional<int> number = ParseWholeNumber(Edit(IDC_INTERVAL)->GetValue());
    if (number && *number >= 1 && *number <= 300) m_nInterval = *number;
}

void CMainDlg::ReadControlsQuietly() { ReadFieldsQuietly(); }

bool CMainDlg::UpdateData(bool bSaveAndValidate) {
    wxTextCtrl* interval = Edit(IDC_INTERVAL);
    auto* check = &Ctrl<wxCheckBox>(*this, IDC_WAIT);
    if (!bSaveAndValidate) {
        Edit(IDC_URL)->ChangeValue(m_strUrl);
        Edit(IDC_TITLE)->ChangeValue(m_strTitle);
        Edit(IDC_STATUS)->ChangeValue(m_strStatus);
        TipWhenCut(*Edit(IDC_STATUS));
        check->SetValue(m_bWait != 0);
        interval->ChangeValue(wxString::Format("%d", m_nInterval));
        return true;
    }
    ReadFieldsBeforeTheInterval();
    std::optional<int> number = ParseWholeNumber(interval->GetValue());
    if (!number) {
        ShowMessage(kIntervalNotANumber);
        interval->SetFocus();
        return false;
    }
    m_nInterval = *number;
    if (m_nInterval < 1 || m_nInterval > 300) {
        ShowMessage(kIntervalOutOfRange);
        interval->SetFocus();
        return false;
    }
    return true;
}

void CMainDlg::LoadBlogs() {
    if (auto loaded = m_blogs.Load(m_folder.blogs()); !loaded)
        ShowMessage(FileFailureMessage(kBlogFileUnreadable, loaded.error()));
    m_base = m_blogs;
    m_blogStamp = StampOf(m_folder.blogs());
    ShowBlogs(m_blogs);
}

void CMainDlg::ShowBlogs(const BlogList& shown) {
    const std::vector<int> newIndex = MatchRecords(shown, m_blogs);
    std::vector<int> selected;
    for (int i = 0, n = std::min(ItemCount(), static_cast<int>(shown.size())); i < n; ++i)
        if (IsSelected(i)) selected.push_back(i);
    const int oldCaret = m_list->caret();
    const int caret = oldCaret >= 0 && static_cast<std::size_t>(oldCaret) < newIndex.size()
                          ? newIndex[static_cast<std::size_t>(oldCaret)]
                          : -1;

    wxArrayString titles;
    titles.reserve(m_blogs.size());
    for (std::size_t i = 0; i < m_blogs.size(); ++i) titles.push_back(wxString::FromUTF8(Cp932ToUtf8(m_blogs.Title(i))));
    m_list->Set(titles);
    for (int i : selected)
        if (newIndex[static_cast<std::size_t>(i)] >= 0) SetSelected(newIndex[static_cast<std::size_t>(i)], true);
    // A caret whose record is gone stays where it was, as far as the list reaches.
    m_list->SetCaret(caret >= 0 ? caret : oldCaret);
    m_run.ItemsMoved(newIndex);
    if (m_settingsIndex >= 0)
        m_settingsIndex = static_cast<std::size_t>(m_settingsIndex) < newIndex.size()
                              ? newIndex[static_cast<std::size_t>(m_settingsIndex)]
                              : -1;
}

bool CMainDlg::SaveBlogs() {
    BlogList base = m_base, mine = m_blogs;
    if (auto saved = SaveBlogListMerged(m_folder.blogs(), base, mine, m_edits); !saved) {
        ShowMessage(FileFailureMessage(kSaveFailed, saved.error()));
        return false;
    }
    m_edits.clear();
    // The file as written is the base of the next merge, and its stamp is ours: our own
    // write is never taken for another program's change.
    const BlogList shown = std::exchange(m_blogs, std::move(mine));
    m_base = std::move(base);
    m_blogStamp = StampOf(m_folder.blogs());
    if (!SameRecords(m_blogs, shown)) ShowBlogs(shown);
    return true;
}

void CMainDlg::FollowBlogFile() {
    const FileStamp now = StampOf(m_folder.blogs());
    if (now == m_blogStamp) return;
    BlogList disk;
    if (!disk.Load(m_folder.blogs())) return;  // not readable now: keep what is shown and look again later
    m_blogStamp = now;
    // Changes of ours that could not be saved yet stay on top of the file's new state.
    const BlogList shown = std::exchange(m_blogs, MergeBlogLists(m_base, m_blogs, disk, m_edits));
    m_base = std::move(disk);
    ShowBlogs(shown);
}

std::optional<std::pair<std::string, int>> CMainDlg::AddRefusal(const std::string& url, const std::string& title) {
    auto blank = [](const std::string& text) {
        wxString rest = wxString::FromUTF8(text);
        rest.Replace(wxString::FromUTF8("　"), " ");
        return rest.Trim().empty();
    };
    // A blog with neither would be an empty line in the list that no run can send.
    if (blank(url) && blank(title)) return std::pair{std::string(kAddNothing), IDC_URL};
    // The checks of 「ブログの設定」: no control characters, and a site URL that can be
    // announced (or none).
    if (HasControlCharacter(url)) return std::pair{FieldNameJapanese(BlogField::Url) + std::string(kSettingsControlChar), IDC_URL};
    if (HasControlCharacter(title))
        return std::pair{FieldNameJapanese(BlogField::Title) + std::string(kSettingsControlChar), IDC_TITLE};
    if (!url.empty() && !IsAbsoluteHttpUrl(url)) return std::pair{std::string(kSettingsUrlNotHttp), IDC_URL};
    return std::nullopt;
}

bool CMainDlg::AddBlog(const wxString& url, const wxString& title) {
    const std::string typed = ToUtf8(url);
    if (const auto refusal = AddRefusal(typed, ToUtf8(title))) {
        ShowMessage(refusal->first);
        Edit(refusal->second)->SetFocus();
        return false;
    }
    bool known = false;
    for (std::size_t i = 0; i < m_blogs.size() && !typed.empty(); ++i) known = known || Cp932ToUtf8(m_blogs.Url(i)) == typed;
    if (auto refusal = m_blogs.AddTyped(typed, ToUtf8(title))) {
        ShowMessage(RefusalJapanese(*refusal));
        return false;
    }
    m_list->Append(title);
    SaveBlogs();
    if (known) ShowMessage(kSameSiteUrl);  // the file allows it; a run sends that site once
    // Its feed is looked for at once, as `corvalle-cli blogs add` does; the window does
    // not wait for it. A site URL that cannot be announced gets no entry.
    const std::string site = ToUtf8(url);
    if (IsAbsoluteHttpUrl(site)) FindFeedOfNewBlog(site);
    return true;
}

void CMainDlg::FindFeedOfNewBlog(const std::string& siteUtf8) {
    ++m_looks;
    using Recorded = std::optional<AnnounceBlog>;
    m_finder.RunFor<Recorded>(
        [siteUtf8, file = m_folder.announce()](const std::atomic<bool>* cancel) -> Recorded {
            FeedFinding finding = FindBlogFeed(siteUtf8, cancel);
            // A look cut short says nothing of the page: the next run looks again.
            if (finding.discovery.transfer == TransferError::Cancelled) return std::nullopt;
            AnnounceFile announce;
            AnnounceRecords records;
            records.AddFinding(siteUtf8, finding, std::time(nullptr));
            if (!records.Write(file, &announce)) return std::nullopt;  // a run looks again and says why
            return announce.Blog(siteUtf8);
        },
        [this, siteUtf8](Recorded recorded) {
            --m_looks;
            if (recorded && m_settings) m_settings->FeedRecorded(siteUtf8, *recorded);
        });
}

void CMainDlg::RemoveBlog(int index) {
    if (!m_blogs.Remove(index)) return;
    if (m_settingsIndex == index)
        m_settingsIndex = -1;
    else if (m_settingsIndex > index)
        --m_settingsIndex;
    // The remaining items keep their selection (the list does so).
    m_list->Delete(static_cast<unsigned>(index));
    SaveBlogs();
}

void CMainDlg::OnAdd() {
    UpdateData(true);
    // A refused blog keeps the typed text so it can be corrected.
    if (!AddBlog(m_strUrl, m_strTitle)) return;
    m_strUrl.clear();
    m_strTitle.clear();
    UpdateData(false);
}

void CMainDlg::OnDelete() {
    if (m_list->GetCount() == 0) return;
    RemoveBlog(m_list->caret());
    UpdateData(false);
}

void CMainDlg::OnSelChangeList() {
    if (m_run.idle()) EnableDelete(true);
}

void CMainDlg::OnWaitCheck() {
    UpdateData(true);
    Control(IDC_INTERVAL)->Enable(m_bWait != 0);
}

void CMainDlg::OnVer() { RunAboutBox(this); }

void CMainDlg::OnResults() {
    if (!m_results) {
        m_results = new CResultsDlg(
            this, m_folder, [this] { return m_run.logError(); }, [this] { OnServers(); },
            [this]() -> const SkippedRows& { return m_skipped; });
        RepaintPageWhenGone(*m_results);
    }
    m_results->Show();
    m_results->Raise();
}

void CMainDlg::OnServers() {
    // 「テスト送信」 sends the caret's blog: the one the list frames, as 「削除」 takes it.
    if (!m_servers) {
        m_servers = new CServersDlg(this, m_folder, [this]() -> std::optional<BlogToSend> {
            const int caret = m_list->caret();
            if (caret < 0 || static_cast<std::size_t>(caret) >= m_blogs.size()) return std::nullopt;
            const auto i = static_cast<std::size_t>(caret);
            return Blog(m_blogs.Url(i), m_blogs.Title(i));
        });
        RepaintPageWhenGone(*m_servers);
    }
    m_servers->Show();
    m_servers->Raise();
}

void CMainDlg::OnAccounts() {
    if (!m_accounts) {
        // Where secrets live is decided when the dialog opens, as a CLI command decides it.
        m_accounts = new CAccountsDlg(this, m_folder, CredentialStore::FromEnvironment(),
                                      [](const wxString& url) { return wxLaunchDefaultBrowser(url); });
        RepaintPageWhenGone(*m_accounts);
    }
    m_accounts->Show();
    m_accounts->Raise();
}

void CMainDlg::OnBlogSettings(int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= m_blogs.size()) return;
    if (m_settings) {
        if (m_settingsIndex == index || m_settings->modified()) {
            m_settings->Show();
            m_settings->Raise();
            return;
        }
        m_settings->Destroy();  // holds no change: gives way to this blog
        m_settings = nullptr;
    }
    const auto i = static_cast<std::size_t>(index);
    const std::string site = Cp932ToUtf8(m_blogs.Url(i));
    // The dialog shows defaults when the file cannot be read.
    const auto read = AnnounceFile::Read(m_folder.announce());
    if (!read) ShowMessage(FileFailureMessage(kSettingsAnnounceUnreadable, read.error().failure));
    const AnnounceFile announce = read.value_or(AnnounceFile{});
    m_settingsIndex = index;
    m_settings = new CBlogSettingsDlg(this, site, Cp932ToUtf8(m_blogs.Title(i)), announce.Blog(site),
                                      announce.Accounts(), read.has_value(),
                                      [this](const BlogSettingsEdit& edit) { return SaveBlogSettings(edit); });
    RepaintPageWhenGone(*m_settings);
    m_settings->Show();
    m_settings->Raise();
}

bool CMainDlg::SaveBlogSettings(const BlogSettingsEdit& edit) {
    const int index = m_settingsIndex;
    if (index < 0 || static_cast<std::size_t>(index) >= m_blogs.size()) {
        ShowMessage(kSettingsBlogGone);
        return false;
    }
    // What a send reads and records of the blog must not change under it.
    if (m_run.inTick() && m_run.m_nCurrent == index) {
        ShowMessage(kSettingsBlogInFlight);
        return false;
    }
    const auto i = static_cast<std::size_t>(index);
    const std::string oldSite = Cp932ToUtf8(m_blogs.Url(i));
    // announce.json first: a crash before the blog file is saved leaves at worst an
    // entry that no blog uses yet.
    // The 「SNS」 part's change goes in the same write; an account attached now takes its
    // baseline from the feed as the dialog read it, else from the items known.
    AnnounceFile announce;
    const std::int64_t now = std::time(nullptr);
    std::optional<std::string> missing;
    std::function<bool(AnnounceFile&)> post;
    if (edit.post.any())
        post = [&](AnnounceFile& a) {
            missing = ApplyPostChange(a, edit.siteUtf8, edit.post, edit.baselineRead ? &*edit.baselineRead : nullptr, now);
            return !missing;
        };
    const auto written = WriteSettingsChange(m_folder.announce(), oldSite, edit.siteUtf8, edit.change, now, announce, post);
    if (missing) {
        ShowMessage(std::string("「") + *missing + kSettingsAccountGone);
        return false;
    }
    if (!written) {
        ShowMessage(FileFailureMessage(kSettingsAnnounceFailed, written.error().failure));
        return false;
    }
    if (m_blogs.Url(i) == edit.siteCp932 && m_blogs.Title(i) == edit.titleCp932) return true;
    const BLOGINFO was = m_blogs.records()[i];
    if (m_blogs.Url(i) != edit.siteCp932) (void)m_blogs.SetUrl(i, edit.siteCp932);  // checked to fit
    if (m_blogs.Title(i) != edit.titleCp932) (void)m_blogs.SetTitle(i, edit.titleCp932);
    NoteRecordEdit(m_edits, was, m_blogs.records()[i]);
    m_list->SetString(static_cast<unsigned>(index), wxString::FromUTF8(edit.titleUtf8));
    // A blog file that cannot be saved now keeps the change in the list, as an added
    // blog is kept; the old site's entry stays until the file names the new one.
    if (!SaveBlogs()) return true;
    if (oldSite != edit.siteUtf8 && !SiteInUse(m_blogs, oldSite))
        (void)ForgetSiteEntry(m_folder.announce(), oldSite);  // an orphan entry harms nothing
    return true;
}

void CMainDlg::OnSysCommand(int id) {
    if ((id & ~0xF) == IDM_ABOUTBOX) RunAboutBox(this);
}

void CMainDlg::ShowContextMenu() {
    wxMenu menu;
    menu.Append(IDM_RESULTS, wxString::FromUTF8(kResultsMenuText));
    menu.Append(IDM_SERVERS, wxString::FromUTF8(kServersMenuText));
    menu.Append(IDM_SETTINGS, wxString::FromUTF8(kSettingsMenuText));
    menu.Enable(IDM_SETTINGS, !m_blogs.empty());
    menu.Append(IDM_ACCOUNTS, wxString::FromUTF8(kAccountsMenuText));
    menu.Append(IDM_ABOUTBOX, wxString::FromUTF8(kAboutMenuText));
    PopupMenu(&menu);
}

std::vector<std::pair<wxDialog*, const char*>> CMainDlg::UnsavedDialogs() const {
    std::vector<std::pair<wxDialog*, const char*>> unsaved;
    if (m_servers && m_servers->modified()) unsaved.emplace_back(m_servers.get(), kServersTitle);
    if (m_settings && m_settings->modified()) unsaved.emplace_back(m_settings.get(), kSettingsTitle);
    return unsaved;
}

bool CMainDlg::MayQuit() {
    if (m_bClosed || m_bClosing) return true;
    const auto unsaved = UnsavedDialogs();
    if (unsaved.empty()) return true;
    std::string names;
    for (const auto& [dialog, title] : unsaved) names += (names.empty() ? "「" : "と「") + std::string(title) + "」";
    if (ShowMessage(names + kQuitUnsaved, MsgButtons::YesNo) == MsgAnswer::Yes) return true;
    // Kept open: the dialog comes to the front, where its changes can be saved (looked up
    // again, since timers ran while the question was open).
    if (const auto still = UnsavedDialogs(); !still.empty()) {
        still.front().first->Show();
        still.front().first->Raise();
    }
    return false;
}

void CMainDlg::OnEscape() {
    if (m_bClosed || m_bClosing) return;
    // The dialog with changes not saved first, else any dialog of the window that is open.
    std::vector<wxDialog*> open;
    for (const auto& [dialog, title] : UnsavedDialogs()) open.push_back(dialog);
    for (wxDialog* dialog : {static_cast<wxDialog*>(m_settings.get()), static_cast<wxDialog*>(m_servers.get()),
                             static_cast<wxDialog*>(m_accounts.get()), static_cast<wxDialog*>(m_results.get())})
        if (dialog && dialog->IsShown()) open.push_back(dialog);
    if (open.empty()) return Quit();
    open.front()->Show();
    open.front()->Raise();
}

void CMainDlg::OnCancel() {
    if (MayQuit()) Quit();
}

void CMainDlg::OnQueryEndSession(wxCloseEvent& e) {
    e.Skip();  // every window of the program may have its say
    if (m_bClosing || m_bClosed) return;
    if (e.CanVeto() && !MayQuit()) {
        e.Veto();
        return;
    }
    Quit();
}

void CMainDlg::Quit() {
    if (m_bClosed || m_bClosing) return;
    // Pings in flight are cancelled; the window's thread does not wait for them but goes
    // on with their end event (within a second), which finishes the close.
    m_bClosing = true;
    m_timer.Stop();
    m_run.Stop();
}

void CMainDlg::SendsEnded() {
    if (m_bClosing && !m_bClosed) FinishClosing();
}

void CMainDlg::RunEnded(const std::string& utf8) {
    // Behind other windows the end message would go unseen until the user came back.
    if (!IsActive() && m_notify) m_notify(wxString::FromUTF8(utf8));
}

void CMainDlg::FinishClosing() {
    UpdateData(true);
    SaveBlogs();
    m_bClosed = true;
    m_fileWatch.Stop();
    m_finder.Cancel();  // a look for a feed does not hold the window
    if (m_results) m_results->Destroy();
    if (m_servers) m_servers->Destroy();
    if (m_accounts) m_accounts->Destroy();
    if (m_settings) m_settings->Destroy();
    Hide();
    if (m_onClosed) m_onClosed();
}

namespace {
std::string LocalNow() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}
}  // namespace

void CMainDlg::OnPing() {
    const bool wasIdle = m_run.idle();
    m_run.OnPing();
    // A run began: the blogs it sends nothing for are shown with its results.
    if (wasIdle && !m_run.idle()) m_skipped = SkippedRows{m_run.runId(), LocalNow(), {}};
}

bool CMainDlg::NewsOnly() const { return Ctrl<wxCheckBox>(*this, IDC_NEWS_ONLY).GetValue(); }

void CMainDlg::OnNewsOnlyCheck() {
    const bool on = NewsOnly();
    AnnounceFile after;
    auto written = ChangeAnnounceFile(m_folder.announce(), after, [on](AnnounceFile& announce) {
        if (announce.Settings().windowNewsOnly == on) return false;
        announce.SetSetting(kWindowNewsOnlyKey, on);
        return true;
    });
    // The choice holds for this session all the same.
    if (!written) ShowMessage(FileFailureMessage(kNewsOnlyNotKept, written.error().failure));
}

void CMainDlg::BlogSkipped(int index, const BlogSkip& skip) {
    if (index < 0 || static_cast<std::size_t>(index) >= m_blogs.size()) return;
    const auto i = static_cast<std::size_t>(index);
    const bool news = skip.why != BlogSkip::Why::NoSiteUrl && skip.why != BlogSkip::Why::SameSiteUrl;
    m_skipped.rows.push_back(ReportRow{LocalNow(), Cp932ToUtf8(m_blogs.Title(i)), "-", news ? "フィード" : "-",
                                       SkipResult(skip), SkipDetail(skip, m_blogs), false, {}});
    if (m_results) m_results->Reload();
}
void CMainDlg::OnTimer(int id) { m_run.OnTimer(id); }

void CMainDlg::WaitUntil(std::optional<std::chrono::steady_clock::time_point> end) {
    if (!end) return m_countdown.Stop();
    CountDown();
}

void CMainDlg::CountDown() {
    const std::optional<std::chrono::steady_clock::time_point> end = m_run.waitEnd();
    if (!end) return m_countdown.Stop();
    const auto now = std::chrono::steady_clock::now();
    SetStatus(m_run.WaitingStatus(now));
    PushStatus();
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*end - now).count();
    if (left <= 0) return m_countdown.Stop();
    // The shown second ends when the time left reaches the whole second below it.
    const long long untilNext = left % 1000 == 0 ? 1000 : left % 1000;
    m_countdown.StartOnce(static_cast<int>(untilNext) + 5);
}

void CMainDlg::ClickItem(int index) { m_list->ClickItem(index); }

int CMainDlg::caret() const { return m_list->caret(); }

// RunView and RunTimer

void CMainDlg::SetStatus(const std::string& utf8) { m_strStatus = wxString::FromUTF8(utf8); }
void CMainDlg::PushStatus() {
    Edit(IDC_STATUS)->ChangeValue(m_strStatus);
    TipWhenCut(*Edit(IDC_STATUS));  // a long status is read whole from its tooltip
}
MsgAnswer CMainDlg::Ask(const std::string& utf8, MsgButtons buttons) { return ShowMessage(utf8, buttons); }
int CMainDlg::ItemCount() const { return static_cast<int>(m_list->GetCount()); }
bool CMainDlg::IsSelected(int index) const { return index >= 0 && m_list->IsSelected(static_cast<size_t>(index)); }
void CMainDlg::SetSelected(int index, bool selected) { m_list->SetSelected(index, selected); }
bool CMainDlg::HasCaretItem() const { return m_list->GetCount() > 0; }
void CMainDlg::SetPingButtonText(const std::string& utf8) { m_btnPing->SetLabel(wxString::FromUTF8(utf8)); }
void CMainDlg::EnableAdd(bool enable) { EnableKeepingFocus(IDC_ADD, enable); }
void CMainDlg::EnableDelete(bool enable) { EnableKeepingFocus(IDC_DELETE, enable); }

void CMainDlg::EnableKeepingFocus(int id, bool enable) {
    wxWindow* const focus = FindFocus();
    Control(id)->Enable(enable);
    KeepFocusAfterDisabling(focus);
}
// The pointer with a small hourglass: work goes on, and the window still takes input.
void CMainDlg::BeginBusy() {
    static const wxCursor working(wxCURSOR_ARROWWAIT);
    m_busy.emplace(&working);
}
void CMainDlg::EndBusy() { m_busy.reset(); }
void CMainDlg::Arm(int, int milliseconds) { m_timer.StartOnce(milliseconds); }
void CMainDlg::Stop(int) { m_timer.Stop(); }

}  // namespace corvalle
