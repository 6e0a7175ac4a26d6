/*
 * Shows the latest run from the folder's run log in a list, together with the rows reported as
 * skipped. A one-second timer calls Reload. Reload always refreshes the log-error notice, but
 * rebuilds the rows only when the log's file stamp or the skipped rows' run and count have
 * changed. Moving the pointer over the list finds the cell beneath it and shows a tooltip only
 * when that cell's text is cut. Activating a row opens its post or a detail box; コピー puts the
 * report text on both clipboards, and closing destroys the dialog.
 */
#include "results_dlg.h"

#include "control_ids.h"
#include "detail_box.h"
#include "text_fit.h"
#include "web_browser.h"
#include "wx_text.h"

#include <wx/button.h>
#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/listctrl.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

namespace corvalle {

// logError, openServers and skipped may each be empty, and every use checks for that. m_refresh is
// created with this dialog as its owner, so its ticks arrive as wxEVT_TIMER here.
CResultsDlg::CResultsDlg(wxWindow* parent, Folder folder, std::function<std::optional<std::string>()> logError,
                         std::function<void()> openServers, std::function<const SkippedRows&()> skipped)
    : wxDialog(parent, wxID_ANY, U(kResultsTitle), wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      m_folder(std::move(folder)),
      m_logError(std::move(logError)),
      m_skipped(std::move(skipped)),
      m_refresh(this) {
    if (parent) SetFont(parent->GetFont());  // the main window's Japanese face
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    m_heading = new wxStaticText(this, wxID_ANY, wxString());
    m_notice = new wxStaticText(this, wxID_ANY, wxString());
    m_notice->SetForegroundColour(*wxRED);
    m_rows = new wxListCtrl(this, wxID_ANY, wxDefaultPosition, FromDIP(wxSize(810, 280)),
                            wxLC_REPORT | wxLC_HRULES | wxLC_VRULES);
    const struct {
        const char* name;
        int width;
    } columns[] = {{"時刻", 150}, {"ブログ", 120}, {"サーバー", 180}, {"種類", 90}, {"結果", 50}, {"詳細", 210}};
    for (const auto& c : columns) m_rows->AppendColumn(U(c.name), wxLIST_FORMAT_LEFT, FromDIP(c.width));
    m_summary = new wxStaticText(this, wxID_ANY, wxString());
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    // The 送信先サーバー button exists only when a callback is given; the callback is moved into its
    // handler.
    if (openServers) {
        buttons->Add(new wxButton(this, IDC_SERVERS, U("送信先サーバー")), 0, wxRIGHT, FromDIP(6));
        Bind(wxEVT_BUTTON, [open = std::move(openServers)](wxCommandEvent&) { open(); }, IDC_SERVERS);
    }
    buttons->Add(new wxButton(this, IDC_COPY, U("コピー")), 0, wxRIGHT, FromDIP(6));
    buttons->Add(new wxButton(this, wxID_CLOSE, U("閉じる")));
    sizer->Add(m_heading, 0, wxALL, FromDIP(8));
    sizer->Add(m_notice, 0, wxLEFT | wxRIGHT, FromDIP(8));
    sizer->Add(m_rows, 1, wxEXPAND | wxALL, FromDIP(8));
    sizer->Add(m_summary, 0, wxLEFT | wxRIGHT, FromDIP(8));
    sizer->Add(buttons, 0, wxALIGN_RIGHT | wxALL, FromDIP(8));
    SetSizerAndFit(sizer);
    SetEscapeId(wxID_CLOSE);

    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { CopyToClipboard(); }, IDC_COPY);
    // 閉じる, Esc (which clicks 閉じる) and the close box end the dialog. wxDialog's own
    // close handling would click the escape button again, whose Close() it then ignores
    // as a loop: the dialog stayed open whichever way the user tried.
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Close(); }, wxID_CLOSE);
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { Destroy(); });
    // Timer ticks reload without forcing, so an unchanged log costs only a stamp check.
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Reload(); });
    Bind(wxEVT_LIST_ITEM_ACTIVATED, [this](wxListEvent& e) { ShowDetail(e.GetIndex()); });
    // The list draws its rows in a child window of its own (the largest, below the
    // column headings), which gets the pointer's moves.
    m_rowsArea = m_rows;
    for (wxWindow* child : m_rows->GetChildren()) {
        // best starts as a zero size while no child has been chosen, so the first child with any
        // area replaces the list. If there is none, motion is bound on the list itself.
        const wxSize size = child->GetSize(), best = m_rowsArea == m_rows ? wxSize() : m_rowsArea->GetSize();
        if (size.x * size.y > best.x * best.y) m_rowsArea = child;
    }
    m_rowsArea->Bind(wxEVT_MOTION, [this](wxMouseEvent& e) {
        e.Skip();
        const auto [item, column] = CellAt(e.GetPosition());
        // Moving within the same cell does nothing, so the tooltip is not reset on every pixel.
        if (std::pair(item, column) == m_tipCell) return;
        m_tipCell = {item, column};
        const wxString text = item >= 0 ? m_rows->GetItemText(item, column) : wxString();
        // The tooltip appears only when CellCutsText says the column is too narrow for the text.
        if (!text.empty() && CellCutsText(*m_rows, column, text))
            m_rowsArea->SetToolTip(text);
        else
            m_rowsArea->UnsetToolTip();
    });
    // The first load is forced so the rows appear even if the stamp matches m_stamp's starting
    // value.
    Reload(true);
    // wxTimer counts in milliseconds, so this reloads once a second.
    m_refresh.Start(1000);
}

void CResultsDlg::Reload(bool force) {
    const FileStamp stamp = StampOf(m_folder.runLog());
    // The notice is set before the early return, so a log error appears or clears on the next tick
    // even while the rows stay as they are.
    const std::optional<std::string> logError = m_logError ? m_logError() : std::nullopt;
    m_notice->SetLabel(logError ? U(kResultsLogFailed + *logError) : wxString());
    m_notice->Show(logError.has_value());
    static const SkippedRows kNone;
    const SkippedRows& skipped = m_skipped ? m_skipped() : kNone;
    // A change in the skipped run or in its row count forces a rebuild even when the log file is
    // untouched.
    std::pair<std::string, std::size_t> skippedNow{skipped.run, skipped.rows.size()};
    if (!force && stamp == m_stamp && skippedNow == m_skippedShown) return;
    m_stamp = stamp;
    m_skippedShown = std::move(skippedNow);
    m_report = WithSkipped(LatestRunReport(m_folder.runLog()), skipped);

    // Freeze and Thaw group the rebuild into a single repaint.
    m_rows->Freeze();
    m_rows->DeleteAllItems();
    // Resetting the cell makes the next pointer move re-check the tooltip against the new rows.
    m_tipCell = {-1, -1};
    for (const ReportRow& row : m_report.rows) {
        const long item = m_rows->InsertItem(m_rows->GetItemCount(), U(row.time));
        m_rows->SetItem(item, 1, U(row.title));
        m_rows->SetItem(item, 2, U(row.server));
        m_rows->SetItem(item, 3, U(row.kind));
        m_rows->SetItem(item, 4, U(row.result));
        m_rows->SetItem(item, 5, U(row.detail));
        if (row.failed) {
            // Failures stand out: red text on a pale red row.
            m_rows->SetItemTextColour(item, wxColour(0xB0, 0x00, 0x20));
            m_rows->SetItemBackgroundColour(item, wxColour(0xFF, 0xEC, 0xEC));
        }
    }
    m_rows->Thaw();
    if (m_report.rows.empty()) {
        m_heading->SetLabel(U(kResultsNoRun));
    } else {
        // Any value of via other than "cli" is shown as the window.
        const std::string who = m_report.via == "cli" ? "コマンドライン" : "ウィンドウ";
        // The heading takes its time from the first row.
        m_heading->SetLabel(U(m_report.rows.front().time + " からの送信（" + who + "）"));
    }
    m_summary->SetLabel(summary());
    // The notice can appear or vanish and the labels can change length, so the sizer is laid out
    // again.
    Layout();
}

std::pair<long, int> CResultsDlg::CellAt(wxPoint inRowsArea) const {
    int flags = 0;
    const long item = m_rows->HitTest(inRowsArea, flags);
    // No row under the pointer gives {-1, -1}, which the motion handler treats as a cell with no
    // text.
    if (item < 0) return {-1, -1};
    // The list's hit test names no column here; its cell rectangles are in its own
    // coordinates, below the headings.
    const wxPoint inList = m_rows->ScreenToClient(m_rowsArea->ClientToScreen(inRowsArea));
    for (int column = 0; column < m_rows->GetColumnCount(); ++column) {
        wxRect cell;
        // GetRight is x + width - 1, so the +1 makes the end exclusive. For example, x 150 and
        // width 120 accept 150 to 269.
        if (m_rows->GetSubItemRect(item, column, cell) && cell.x <= inList.x && inList.x < cell.GetRight() + 1)
            return {item, column};
    }
    return {-1, -1};
}

void CResultsDlg::ShowDetail(long item) {
    if (item < 0 || item >= m_rows->GetItemCount()) return;
    // An account's ok line opens its new post in the browser.
    if (static_cast<std::size_t>(item) < m_report.rows.size() && !m_report.rows[static_cast<std::size_t>(item)].postUrl.empty()) {
        CWebBrowser2::OpenExternal(U(m_report.rows[static_cast<std::size_t>(item)].postUrl));
        return;
    }
    // The cells as the list shows them, each under its column's name.
    wxString text;
    wxListItem heading;
    // The text mask is needed for GetColumn to fill in the heading's text.
    heading.SetMask(wxLIST_MASK_TEXT);
    for (int column = 0; column < m_rows->GetColumnCount(); ++column) {
        m_rows->GetColumn(column, heading);
        text << heading.GetText() << U("：") << m_rows->GetItemText(item, column) << '\n';
    }
    // Removes the newline left after the last column.
    text.RemoveLast();
    // The detail box is created once, on first use, and reused for every later row.
    if (!m_detail) m_detail = new CDetailBox(this);
    m_detail->ShowText(text);
    m_detail->Show();
    m_detail->Raise();
}

wxString CResultsDlg::summary() const { return U(ReportSummary(m_report)); }
wxString CResultsDlg::notice() const { return m_notice->GetLabel(); }

void CResultsDlg::CopyToClipboard() {
    const wxString text = U(ReportText(m_report));
    // Both the clipboard (Ctrl+V) and the primary selection (the middle button).
    for (bool primary : {false, true}) {
        wxTheClipboard->UsePrimarySelection(primary);
        wxClipboardLocker lock;
        // If the clipboard cannot be opened, that target is skipped and the other one is still
        // tried.
        if (!!lock) wxTheClipboard->SetData(new wxTextDataObject(text));
    }
    // Switches back to the ordinary clipboard, so later clipboard use is not left on the primary
    // selection.
    wxTheClipboard->UsePrimarySelection(false);
}

}  // namespace corvalle
