// 「送信結果」: the latest run from the run log, whether the window or the command line
// made it, kept up to date while a run goes on.
#pragma once

#include "blog_file.h"
#include "folder.h"
#include "run_report.h"

#include <wx/dialog.h>
#include <wx/timer.h>

#include <functional>
#include <optional>
#include <string>

class wxListCtrl;
class wxStaticText;

namespace corvalle {

inline constexpr const char* kResultsTitle = "送信結果";
inline constexpr const char* kResultsNoRun = "まだ送信していません。";
inline constexpr const char* kResultsLogFailed = "送信記録（pinglog.jsonl）に書き込めませんでした: ";

class CResultsDlg : public wxDialog {
public:
    // `logError` tells why the window's latest run could not be logged, if it could not;
    // `openServers` opens 送信先サーバー; `skipped` gives the blogs the window's latest
    // run sent nothing for.
    CResultsDlg(wxWindow* parent, Folder folder, std::function<std::optional<std::string>()> logError,
                std::function<void()> openServers = {}, std::function<const SkippedRows&()> skipped = {});

    // Reads the log again when it changed (the timer does this every second).
    void Reload(bool force = false);
    // Puts the report on the clipboard and in the primary selection, as tab-separated text.
    void CopyToClipboard();

    const RunReport& report() const { return m_report; }
    wxListCtrl* rows() const { return m_rows; }
    wxString summary() const;
    wxString notice() const;

private:
    Folder m_folder;
    std::function<std::optional<std::string>()> m_logError;
    std::function<const SkippedRows&()> m_skipped;
    RunReport m_report;
    FileStamp m_stamp;
    std::pair<std::string, std::size_t> m_skippedShown;  // the skipped rows' run and count
    wxListCtrl* m_rows = nullptr;
    wxStaticText* m_heading = nullptr;
    wxStaticText* m_notice = nullptr;
    wxStaticText* m_summary = nullptr;
    wxTimer m_refresh;
};

}  // namespace corvalle
