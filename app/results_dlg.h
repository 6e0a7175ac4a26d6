// 「送信結果」: the latest run from the run log, whether the window or the command line
// made it, kept up to date while a run goes on.
#pragma once

#include "blog_file.h"
#include "folder.h"
#include "run_report.h"

#include <wx/dialog.h>
#include <wx/timer.h>
#include <wx/weakref.h>

#include <functional>
#include <optional>
#include <string>

class wxListCtrl;
class wxStaticText;

namespace corvalle {

class CDetailBox;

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

    // Opens the small box with row `item` whole (a double click or Enter on the row).
    void ShowDetail(long item);

    const RunReport& report() const { return m_report; }
    wxListCtrl* rows() const { return m_rows; }
    // The part of the list the rows are drawn in, which shows a cut cell's whole text
    // as its tooltip while the pointer is on that cell.
    wxWindow* rowsArea() const { return m_rowsArea; }
    CDetailBox* detail() const { return m_detail.get(); }
    wxString summary() const;
    wxString notice() const;

private:
    // The row and column at a point of rowsArea(); {-1, -1} off the rows.
    std::pair<long, int> CellAt(wxPoint inRowsArea) const;

    Folder m_folder;
    std::function<std::optional<std::string>()> m_logError;
    std::function<const SkippedRows&()> m_skipped;
    RunReport m_report;
    FileStamp m_stamp;
    std::pair<std::string, std::size_t> m_skippedShown;  // the skipped rows' run and count
    wxListCtrl* m_rows = nullptr;
    wxWindow* m_rowsArea = nullptr;
    std::pair<long, int> m_tipCell{-1, -1};  // the row and column the tooltip is for
    wxWeakRef<CDetailBox> m_detail;
    wxStaticText* m_heading = nullptr;
    wxStaticText* m_notice = nullptr;
    wxStaticText* m_summary = nullptr;
    wxTimer m_refresh;
};

}  // namespace corvalle
