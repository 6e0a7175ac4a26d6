#include "main_app.h"

#include "feed_search.h"
#include "main_dlg.h"
#include "message_box.h"
#include "resources.h"
#include "wx_message_box.h"

#include <wx/image.h>

#include <cstdio>
#include <exception>

namespace corvalle {

// The collector instance the application holds for its whole life.
CFeedSearch g_feedSearch;

bool CMainApp::OnInit() {
    wxInitAllImageHandlers();
    ScopedMessageBoxHandler messages(&ShowWxMessageBox);
    if (!LoadDialogTemplates()) {
        ShowMessage("画面の定義ファイルが見つかりません: " + std::string(ResourceDir().utf8_str()));
        m_nExitStatus = 1;
        return false;
    }
    try {
        CMainDlg dialog;
        SetTopWindow(&dialog);
        if (dialog.OnInitDialog()) {
            dialog.Centre();
            dialog.ShowModal();
        } else {
            m_nExitStatus = dialog.exitStatus();
        }
        SetTopWindow(nullptr);
    } catch (const std::exception& e) {
        SetTopWindow(nullptr);
        ShowMessage(e.what());
        m_nExitStatus = 1;
    }
    // The process ends with the dialog: no message loop of the application's own.
    return false;
}

}  // namespace corvalle

int main(int argc, char** argv) {
    auto* app = new corvalle::CMainApp;  // wx owns the application object
    wxApp::SetInstance(app);
    if (!wxEntryStart(argc, argv)) {
        std::fputs("corvalle: cannot open a display (set DISPLAY, or run under Xvfb)\n", stderr);
        return 1;
    }
    app->CallOnInit();
    const int status = app->exitStatus();
    wxEntryCleanup();
    return status;
}
