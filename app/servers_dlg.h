// 送信先サーバー: the ping servers of "ping.txt" with what the run log knows of each,
// to add, change and remove, test one by sending it a blog, and save. The window writes
// "ping.txt" only here, in the bytes it is read in.
#pragma once

#include "folder.h"

#include "blog_sender.h"
#include "server_health.h"
#include "server_list.h"
#include "tick_sender.h"

#include <wx/dialog.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class wxListCtrl;
class wxListEvent;
class wxStaticText;
class wxTextCtrl;

namespace corvalle {

inline constexpr const char* kServersTitle = "送信先サーバー";
inline constexpr const char* kServersMenuText = "送信先サーバー(&S)...";
inline constexpr const char* kServerNotHttp =
    "http:// または https:// で始まるURLを入力してください（空白や制御文字は使えません）。";
inline constexpr const char* kServerNotCp932 = "Shift_JISで表せない文字が含まれています。";
inline constexpr const char* kServerTooLong = "URLが長すぎます（Shift_JISで1023バイトまで）。";
inline constexpr const char* kServerListed = "このURLはすでに一覧にあります。";
// Several lines pasted at once: the lines refused are listed, one per line, after this.
inline constexpr const char* kServerLinesRefused = "次の行は追加していません：";
inline constexpr const char* kServerFileUnreadableHere = "ping.txt を読み込めません。このままでは保存できません。";
inline constexpr const char* kServerChanged = "ping.txt は開いた後にほかのプログラムで変更されています。上書きしますか？";
inline constexpr const char* kServerSaveFailed = "ping.txt を保存できませんでした。";
inline constexpr const char* kServerUnsaved = "保存していない変更があります。保存せずに閉じますか？";
inline constexpr const char* kServerNoBlog = "テスト送信するブログがありません。ブログを登録してください。";
inline constexpr const char* kServerSaved = "保存しました。次の送信からこの一覧を使います。";

class CServersDlg : public wxDialog {
public:
    // `blogToTest` names the blog 「テスト送信」 sends: the main window's caret blog.
    // It reads and saves the server list of `folder`.
    CServersDlg(wxWindow* parent, Folder folder, std::function<std::optional<BlogToSend>()> blogToTest);
    ~CServersDlg() override;

    // Reads "ping.txt" and the run log again; unsaved changes are dropped.
    void Reload();
    // Adds each line of `utf8` that ping.txt can take and that is not listed yet; says
    // which lines it refused, and why, in one message. The URL field is left holding
    // only the refused lines, to be corrected (empty when every line was added).
    void AddLines(const wxString& utf8);
    bool Save();
    // Closes unless unsaved changes are kept by the user's answer.
    void CloseAsked();

    const std::vector<std::string>& servers() const { return m_servers; }  // CP932
    bool modified() const { return m_servers != m_base; }
    wxListCtrl* rows() const { return m_rows; }
    wxString verdict() const;
    bool testing() const { return m_testing; }

private:
    void ShowServers(int select = -1);
    int Selected() const;
    void OnSelected();
    void Add();
    // 「ランキングサイト」: a ranking site's address, from its id (and key).
    void AddRankingSite();
    // Appends the lines of `typed` that CheckServerLines accepts and shows them.
    ServerAdditions Append(const std::vector<std::string>& typed);
    void Change();
    void Remove();
    void TestSend();
    std::optional<std::string> Checked();  // the typed line, or nothing after a message

    Folder m_folder;
    std::function<std::optional<BlogToSend>()> m_blogToTest;
    std::vector<std::string> m_servers, m_base;  // shown, and as last read or saved
    bool m_readable = true;
    std::vector<RunLogEntry> m_log;
    std::optional<RunLogKey> m_key;  // the log's, when there is one
    wxListCtrl* m_rows = nullptr;
    wxTextCtrl* m_line = nullptr;
    wxStaticText* m_verdict = nullptr;
    bool m_testing = false;
    ThreadTickSender m_sender;  // last: its worker ends before the controls it reports to
};

}  // namespace corvalle
