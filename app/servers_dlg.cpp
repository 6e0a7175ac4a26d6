/*
 * Edits the ping server list, held as CP932 strings in m_servers and compared with m_base, the
 * list as last read or saved. Reload reads ping.txt, the whole run log and its key. ShowServers
 * converts each server to UTF-8, works out its health from the log and refills the list;
 * OnSelected then brings the URL field and the buttons in line with the selection. Add, Change and
 * Remove touch only m_servers, and Save writes it out. TestSend sends the caret blog to one server
 * on m_sender's worker and reports back through CallAfter.
 */
#include "servers_dlg.h"

#include "announce_file.h"

#include "codepage.h"
#include "control_ids.h"
#include "file_failure_text.h"
#include "result_japanese.h"
#include "keep_focus.h"
#include "message_box.h"
#include "ranking_site_dlg.h"
#include "run_report.h"
#include "private_url.h"
#include "server_list.h"
#include "wx_text.h"

#include <wx/button.h>
#include <wx/listctrl.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <limits>

#include <ctime>

namespace corvalle {

namespace {

// The long reason, for a single refused line. NotHttpUrl, and any value not listed here, falls to
// kServerNotHttp.
const char* Refusal(ServerLineError error) {
    switch (error) {
        case ServerLineError::NotCp932: return kServerNotCp932;
        case ServerLineError::TooLong: return kServerTooLong;
        case ServerLineError::Listed: return kServerListed;
        case ServerLineError::NotHttpUrl: break;
    }
    return kServerNotHttp;
}

// The reason, short, for a line of a list of refused lines.
const char* ShortRefusal(ServerLineError error) {
    switch (error) {
        case ServerLineError::NotCp932: return "Shift_JISで表せない文字があります";
        case ServerLineError::TooLong: return "長すぎます（1023バイトまで）";
        case ServerLineError::Listed: return "すでに一覧にあります";
        case ServerLineError::NotHttpUrl: break;
    }
    return "http:// か https:// のURLではありません";
}
}  // namespace

CServersDlg::CServersDlg(wxWindow* parent, Folder folder, std::function<std::optional<BlogToSend>()> blogToTest)
    : wxDialog(parent, wxID_ANY, U(kServersTitle), wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      m_folder(std::move(folder)),
      m_blogToTest(std::move(blogToTest)),
      m_sender([this](std::function<void()> f) { CallAfter(std::move(f)); }, 1) {
    if (parent) SetFont(parent->GetFont());
    const int gap = FromDIP(6), border = FromDIP(8);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(new wxStaticText(this, wxID_ANY, U("ping.txt のサーバー。送信記録（pinglog.jsonl）から見た様子を添えています。")),
               0, wxALL, border);
    m_rows = new wxListCtrl(this, IDC_SERVER_LIST, wxDefaultPosition, FromDIP(wxSize(700, 220)),
                            wxLC_REPORT | wxLC_SINGLE_SEL | wxLC_HRULES | wxLC_VRULES);
    const struct {
        const char* name;
        int width;
    } columns[] = {{"サーバー", 250}, {"最後の成功", 140}, {"続けて不成功", 90}, {"状態", 80}, {"最後の詳細", 140}};
    for (const auto& c : columns) m_rows->AppendColumn(U(c.name), wxLIST_FORMAT_LEFT, FromDIP(c.width));
    sizer->Add(m_rows, 1, wxEXPAND | wxLEFT | wxRIGHT, border);

    auto* edit = new wxBoxSizer(wxHORIZONTAL);
    edit->Add(new wxStaticText(this, wxID_ANY, U("URL")), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, gap);
    m_line = new wxTextCtrl(this, IDC_SERVER_URL, wxString(), wxDefaultPosition, wxDefaultSize, wxTE_PROCESS_ENTER);
    edit->Add(m_line, 1, wxALIGN_CENTER_VERTICAL | wxRIGHT, gap);
    edit->Add(new wxButton(this, IDC_SERVER_ADD, U("追加")), 0, wxRIGHT, gap);
    edit->Add(new wxButton(this, IDC_SERVER_CHANGE, U("変更")), 0, wxRIGHT, gap);
    edit->Add(new wxButton(this, IDC_SERVER_REMOVE, U("削除")), 0, wxRIGHT, gap);
    edit->Add(new wxButton(this, IDC_SERVER_TEST, U("テスト送信")));
    sizer->Add(edit, 0, wxEXPAND | wxALL, border);
    m_verdict = new wxStaticText(this, IDC_SERVER_VERDICT, wxString(), wxDefaultPosition, wxDefaultSize,
                                 wxST_NO_AUTORESIZE | wxST_ELLIPSIZE_END);
    // A minimum height of one and a half lines keeps the verdict row from collapsing while it is
    // empty.
    m_verdict->SetMinSize(wxSize(-1, GetCharHeight() * 3 / 2));
    sizer->Add(m_verdict, 0, wxEXPAND | wxLEFT | wxRIGHT, border);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(new wxButton(this, IDC_SERVER_RANKING, U("ランキングサイト...")));
    buttons->AddStretchSpacer();
    buttons->Add(new wxButton(this, IDC_SERVER_SAVE, U("保存")), 0, wxRIGHT, gap);
    buttons->Add(new wxButton(this, wxID_CLOSE, U("閉じる")));
    sizer->Add(buttons, 0, wxEXPAND | wxALL, border);
    SetSizerAndFit(sizer);
    // Esc ends up at the 閉じる handler, so it asks about unsaved changes too.
    SetEscapeId(wxID_CLOSE);

    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Add(); }, IDC_SERVER_ADD);
    Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) { Add(); }, IDC_SERVER_URL);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { AddRankingSite(); }, IDC_SERVER_RANKING);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Change(); }, IDC_SERVER_CHANGE);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Remove(); }, IDC_SERVER_REMOVE);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { TestSend(); }, IDC_SERVER_TEST);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Save(); }, IDC_SERVER_SAVE);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { CloseAsked(); }, wxID_CLOSE);
    // The close box and Esc ask as 閉じる does.
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& e) {
        // A close that cannot be vetoed destroys the dialog without asking, and unsaved changes
        // are lost.
        if (e.CanVeto())
            CloseAsked();
        else
            Destroy();
    });
    Bind(wxEVT_LIST_ITEM_SELECTED, [this](wxListEvent&) { OnSelected(); }, IDC_SERVER_LIST);
    Bind(wxEVT_LIST_ITEM_DESELECTED, [this](wxListEvent&) { OnSelected(); }, IDC_SERVER_LIST);
    Reload();
}

CServersDlg::~CServersDlg() = default;

void CServersDlg::Reload() {
    m_servers.clear();
    const auto loaded = LoadPingServers(m_servers, m_folder.servers());
    // While the file cannot be read, OnSelected keeps 保存 disabled.
    m_readable = loaded.has_value();
    if (!loaded) ShowMessage(FileFailureMessage(kServerFileUnreadableHere, loaded.error()));
    // modified() compares against this copy, and Save passes it so a change made by another
    // program can be detected.
    m_base = m_servers;
    // A log that cannot be read shows as no log: the health column stays empty.
    m_log = ReadLastRuns(std::numeric_limits<int>::max(), m_folder.runLog()).value_or(std::vector<RunLogEntry>{});
    // Without a usable key, lines count by the URLs they hold (whole ones, written before masking).
    auto key = LoadRunLogKey(m_folder.runLogKey(), KeyUse::Read);
    // A failed load and a load that finds no key both leave m_key empty.
    m_key = key ? std::move(*key) : std::nullopt;
    ShowServers();
}

void CServersDlg::ShowServers(int select) {
    std::vector<std::string> names;
    for (const std::string& s : m_servers) names.push_back(Cp932ToUtf8(s));
    // health[i] is read for each name, so the result must line up with names one for one.
    const std::vector<ServerHealth> health = HealthOfServers(names, m_log, m_key ? &*m_key : nullptr);
    // Freeze and Thaw hold back redrawing while every row is rebuilt.
    m_rows->Freeze();
    m_rows->DeleteAllItems();
    for (std::size_t i = 0; i < names.size(); ++i) {
        const ServerHealth& h = health[i];
        // The row shows the masked URL; m_servers keeps the whole CP932 line.
        const long item = m_rows->InsertItem(static_cast<long>(i), U(MaskedUrl(names[i])));
        m_rows->SetItem(item, 1, h.lastOk ? U(LocalTime(*h.lastOk)) : U("なし"));
        m_rows->SetItem(item, 2, U(std::to_string(h.runsNotOk) + " 回"));
        m_rows->SetItem(item, 3, h.dead() ? U("停止の疑い") : wxString());
        m_rows->SetItem(item, 4, U(OneLine(JapaneseDetail(MaskedResult(h.last)))));
        if (h.dead()) m_rows->SetItemTextColour(item, wxColour(0xB0, 0x00, 0x20));
    }
    m_rows->Thaw();
    // A select of -1, or one past the end, leaves nothing selected.
    if (select >= 0 && select < m_rows->GetItemCount()) {
        m_rows->SetItemState(select, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                             wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
        m_rows->EnsureVisible(select);
    }
    OnSelected();
}

int CServersDlg::Selected() const {
    return static_cast<int>(m_rows->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED));
}

void CServersDlg::OnSelected() {
    // The focus is taken before any button is disabled, so KeepFocusAfterDisabling knows which
    // control held it.
    wxWindow* const focus = FindFocus();
    const int row = Selected();
    // ChangeValue sets the field without sending a text event. With no row selected, the field
    // keeps what it holds.
    if (row >= 0) m_line->ChangeValue(U(Cp932ToUtf8(m_servers[static_cast<std::size_t>(row)])));
    for (int id : {IDC_SERVER_CHANGE, IDC_SERVER_REMOVE}) Ctrl<wxButton>(*this, id).Enable(row >= 0);
    // Only one test can run at a time, so テスト送信 stays off while a test runs.
    Ctrl<wxButton>(*this, IDC_SERVER_TEST).Enable(row >= 0 && !m_testing);
    Ctrl<wxButton>(*this, IDC_SERVER_SAVE).Enable(m_readable);
    KeepFocusAfterDisabling(focus);
}

std::optional<std::string> CServersDlg::Checked() {
    // The check gives either an error or the line converted to CP932.
    ServerLineCheck check = CheckServerLine(ToUtf8(m_line->GetValue()));
    if (check.error) {
        ShowMessage(Refusal(*check.error));
        m_line->SetFocus();
        return std::nullopt;
    }
    return std::move(check.cp932);
}

void CServersDlg::Add() { AddLines(m_line->GetValue()); }

void CServersDlg::AddLines(const wxString& text) {
    const std::vector<std::string> typed = TypedLines(ToUtf8(text));
    // When TypedLines yields no line at all, the not-http message is shown.
    if (typed.empty()) {
        ShowMessage(kServerNotHttp);
        m_line->SetFocus();
        return;
    }
    const ServerAdditions got = Append(typed);
    wxString rest;
    // Refused lines stay in the field, joined by newlines, for correcting; accepted lines leave
    // it.
    for (const RefusedServerLine& r : got.refused) rest += (rest.empty() ? "" : "\n") + U(r.typed);
    m_line->ChangeValue(rest);
    // A single refused line gets the long reason. Example: three pasted lines, two accepted and
    // one already listed, give "2 件を追加しました。次の行は追加していません：" followed by that line, masked, with
    // （すでに一覧にあります）.
    if (typed.size() == 1 && !got.refused.empty()) {
        ShowMessage(Refusal(got.refused.front().error));
    } else if (!got.refused.empty()) {
        std::string message;
        if (!got.accepted.empty()) message = std::to_string(got.accepted.size()) + " 件を追加しました。";
        message += kServerLinesRefused;
        // Masked as every display is: the refused lines stay whole in the field below.
        for (const RefusedServerLine& r : got.refused)
            message += "\n・" + RefusedLineShown(r.typed) + "（" + ShortRefusal(r.error) + "）";
        ShowMessage(message);
    }
    m_line->SetFocus();
    m_line->SetInsertionPointEnd();
}

ServerAdditions CServersDlg::Append(const std::vector<std::string>& typed) {
    // Lines are checked against the list as it stands, so a URL already listed is refused.
    ServerAdditions got = CheckServerLines(typed, m_servers);
    m_servers.insert(m_servers.end(), got.accepted.begin(), got.accepted.end());
    // Nothing is selected after an add, so the field is free for the next server: a
    // selected row would fill it with its own URL.
    if (!got.accepted.empty()) {
        ShowServers();
        // Scrolls to the last row, where the new servers were appended.
        m_rows->EnsureVisible(static_cast<long>(m_servers.size()) - 1);
    }
    return got;
}

void CServersDlg::AddRankingSite() {
    CRankingSiteDlg ranking(this);
    if (ranking.ShowModal() != wxID_OK) return;
    // What the URL field holds is the user's and stays.
    const ServerAdditions got = Append({ranking.url()});
    // Only one URL was offered, so at most one refusal can come back.
    if (!got.refused.empty()) ShowMessage(Refusal(got.refused.front().error));
}

void CServersDlg::Change() {
    const int row = Selected();
    if (row < 0) return;
    auto line = Checked();
    if (!line) return;
    // Replaces the line in place; ShowServers(row) selects the changed row again.
    m_servers[static_cast<std::size_t>(row)] = std::move(*line);
    ShowServers(row);
}

void CServersDlg::Remove() {
    const int row = Selected();
    if (row < 0) return;
    m_servers.erase(m_servers.begin() + row);
    m_line->Clear();
    // Selects the row now at the same index, or the new last row. An emptied list gives -1, which
    // selects nothing.
    ShowServers(std::min(row, static_cast<int>(m_servers.size()) - 1));
}

bool CServersDlg::Save() {
    auto saved = SavePingServers(m_folder.servers(), m_servers, &m_base);
    auto changed = [&] { return !saved && saved.error().problem == FileProblem::ChangedMeanwhile; };
    // On Yes, the retry passes no base, so it overwrites the file.
    if (changed() && ShowMessage(kServerChanged, MsgButtons::YesNo) == MsgAnswer::Yes)
        saved = SavePingServers(m_folder.servers(), m_servers);
    if (!saved) {
        // A ChangedMeanwhile failure gets no second message, since the question about it has
        // already been asked.
        if (!changed()) ShowMessage(FileFailureMessage(kServerSaveFailed, saved.error()));
        return false;
    }
    // After a save, modified() is false until the next edit.
    m_base = m_servers;
    m_verdict->SetLabel(U(kServerSaved));
    return true;
}

void CServersDlg::CloseAsked() {
    // An unmodified list closes at once; a modified one closes only on Yes, and its changes are
    // dropped.
    if (modified() && ShowMessage(kServerUnsaved, MsgButtons::YesNo) != MsgAnswer::Yes) return;
    Destroy();
}

void CServersDlg::TestSend() {
    const int row = Selected();
    if (row < 0 || m_testing) return;
    const std::optional<BlogToSend> blog = m_blogToTest ? m_blogToTest() : std::nullopt;
    if (!blog) {
        ShowMessage(kServerNoBlog);
        return;
    }
    // Copied by value, because the worker keeps it while rows may be edited or removed.
    const std::string server = m_servers[static_cast<std::size_t>(row)];
    const std::string about = "「" + Cp932ToUtf8(blog->title) + "」を " + MaskedUrl(Cp932ToUtf8(server)) + " へ";
    m_verdict->SetLabel(U(about + "送信中…"));
    m_testing = true;
    OnSelected();
    // A test is no run: the blog goes to that server alone (with its feed, as a run would
    // send it), to no run log, and leaves the servers' health and the blog's record as
    // they were.
    BlogToSend test = *blog;
    const std::string site = Cp932ToUtf8(test.site);
    // The announce file's entry and settings replace the blog's own only when the file reads and
    // the site is not empty.
    if (auto announce = AnnounceFile::Read(m_folder.announce()); announce && !site.empty()) {
        test.entry = announce->Blog(site);
        test.settings = announce->Settings();
    }
    test.now = std::time(nullptr);
    test.readFeed = false;
    const TargetKey target = XmlRpcTarget(Cp932ToUtf8(server));
    // The filter lets through only the TargetKey of this server's XML-RPC target.
    test.wanted = [target](const TargetKey& t) { return t == target; };
    // Runs on the worker thread; it owns its copy of the blog and the server, with nothing
    // pointing back into the dialog.
    auto work = [test = std::move(test), server](BlogSender& sender, const std::atomic<bool>* cancel) {
        return sender.Send(PingServers({server}), test, SendOptions{{}, cancel}, nullptr);
    };
    m_sender.Run(std::move(work), [this, about](BlogReport report) {
        m_testing = false;
        const PingResult& r = report.results.front();
        std::string text = about + "送信: " + ResultName(r.status);
        if (const std::string detail = JapaneseDetail(MaskedResult(r)); !detail.empty()) text += "（" + OneLine(detail) + "）";
        m_verdict->SetLabel(U(text));
        // The label is cut at its end, so the tooltip carries the whole text.
        m_verdict->SetToolTip(U(text));
        // Turns テスト送信 back on now that m_testing is false.
        OnSelected();
    });
}

wxString CServersDlg::verdict() const { return m_verdict->GetLabel(); }

}  // namespace corvalle
