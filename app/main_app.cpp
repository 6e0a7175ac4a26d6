#include "main_app.h"

#include "main_dlg.h"
#include "message_box.h"
#include "resources.h"
#include "work_folder.h"
#include "wx_message_box.h"

#include <glib.h>
#include <unistd.h>

#include <wx/image.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace corvalle {

bool CMainApp::OnInit() {
    wxInitAllImageHandlers();
    if (!LoadDialogTemplates()) {
        ShowMessage("画面の定義ファイルが見つかりません: " + std::string(ResourceDir().utf8_str()));
        m_nExitStatus = 1;
        return false;
    }
    std::error_code ec;
    WorkFolder work = ChooseWorkFolder(m_folderArgument, std::filesystem::current_path(ec), &std::getenv,
                                       std::string(SeedDir().utf8_str()));
    std::optional<std::string> problem;
    if (work.problem)
        problem = work.problem->kind == FolderProblem::Kind::Missing
                      ? "フォルダが見つかりません: " + work.folder.string()
                      : "フォルダを作れません: " + work.folder.string() + ": " + work.problem->detail;
    if (problem) {
        ShowMessage(*problem);
        m_nExitStatus = 1;
        return false;
    }
    try {
        // An ordinary top-level window under the application's main loop, not a modal
        // one: a modal window would take the input of every other window of the program
        // (「送信結果」 and the other dialogs). The program ends when it is destroyed.
        // Every file is named through the folder: the process stays where it was started.
        auto* dialog = new CMainDlg(Folder(work.folder));
        SetTopWindow(dialog);
        if (!dialog->OnInitDialog()) {
            m_nExitStatus = dialog->exitStatus();
            dialog->Destroy();
            return false;
        }
        dialog->SetOnClosed([dialog] { dialog->Destroy(); });
        dialog->Centre();
        dialog->Show();
        return true;
    } catch (const std::exception& e) {
        ShowMessage(e.what());
        m_nExitStatus = 1;
        return false;
    }
}

}  // namespace corvalle

namespace {

constexpr const char* kUsage =
    "Usage: corvalle [FOLDER]\n"
    "\n"
    "Corvalle announces blog updates where they are heard today: for each blog you\n"
    "select, every server of your ping server list gets weblogUpdates.extendedPing with\n"
    "the blog's feed (or the classic weblogUpdates.ping), the WebSub hubs its feed names\n"
    "hear that it changed, and IndexNow gets the URLs of new posts; with\n"
    "「新着があるときだけ送信」 ticked, only blogs whose feeds have news are sent.\n"
    "\n"
    "The window works in FOLDER when one is given; otherwise in the current folder when\n"
    "it holds toolinfo.dat (a folder copied from Windows, say); otherwise in the\n"
    "per-user folder $XDG_DATA_HOME/corvalle (~/.local/share/corvalle), which the first\n"
    "start makes. The distributor's toolinfo.dat and a starter ping.txt are copied into\n"
    "the per-user folder, and into a FOLDER that holds no toolinfo.dat yet, wherever\n"
    "they are missing; no file there is ever written over.\n"
    "\n"
    "Files of the working folder: rssdata.dat (your blogs), ping.txt (ping servers),\n"
    "toolinfo.dat (window title and start page), announce.json (each blog's feed, hubs\n"
    "and IndexNow key), pinglog.jsonl (every target's answer), TempHtml.txt (the last\n"
    "answer).\n"
    "\n"
    "  -h, --help     show this help and exit\n"
    "      --version  show the version and exit\n"
    "\n"
    "corvalle-cli does the same from scripts, cron and a systemd timer.\n";

// WebKit keeps its own files (an HSTS list, storage salts) in GLib's user data folder
// under the program's name, which is $XDG_DATA_HOME/corvalle: the per-user folder of the
// user's own files. GLib reads that folder once, on first use, and keeps it; so before
// anything asks, it is pointed into the cache folder for GLib alone, and the environment
// is restored for everything else (fontconfig, child processes). XDG_DATA_DIRS gets the
// real data folder in front, so the user's icons and themes are still found.
void KeepWebKitFilesInTheCache() {
    auto value = [](const char* name) -> std::optional<std::string> {
        const char* v = std::getenv(name);
        return v ? std::optional<std::string>(v) : std::nullopt;
    };
    auto folder = [&](const char* name, const char* underHome) {
        auto v = value(name);
        return v && v->starts_with('/') ? *v : std::string(g_get_home_dir()) + underHome;
    };
    const std::optional<std::string> dataHome = value("XDG_DATA_HOME"), dataDirs = value("XDG_DATA_DIRS");
    const std::string realDataHome = folder("XDG_DATA_HOME", "/.local/share");
    const std::string webkitData = folder("XDG_CACHE_HOME", "/.cache") + "/corvalle/webkit-data";
    ::setenv("XDG_DATA_HOME", webkitData.c_str(), 1);
    ::setenv("XDG_DATA_DIRS", (realDataHome + ":" + dataDirs.value_or("/usr/local/share/:/usr/share/")).c_str(), 1);
    (void)g_get_user_data_dir();  // GLib reads both now and keeps them
    (void)g_get_system_data_dirs();
    auto restore = [](const char* name, const std::optional<std::string>& old) {
        if (old)
            ::setenv(name, old->c_str(), 1);
        else
            ::unsetenv(name);
    };
    restore("XDG_DATA_HOME", dataHome);
    restore("XDG_DATA_DIRS", dataDirs);
}

}  // namespace

int main(int argc, char** argv) {
    std::optional<std::string> folder;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "-h" || arg == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (arg == "--version") {
            std::printf("corvalle %s\n", CORVALLE_VERSION);
            return 0;
        }
        if ((arg.starts_with("-") && arg != "-") || folder) {
            std::fputs(kUsage, stderr);
            return 2;
        }
        folder = std::string(arg);
    }
    KeepWebKitFilesInTheCache();
    auto* app = new corvalle::CMainApp;  // wx owns the application object
    app->SetFolderArgument(folder);
    wxApp::SetInstance(app);
    if (!wxEntryStart(argc, argv)) {
        std::fputs("corvalle: cannot open a display (set DISPLAY, or run under Xvfb)\n", stderr);
        return 1;
    }
    int status;
    {
        corvalle::ScopedMessageBoxHandler messages(&corvalle::ShowWxMessageBox);
        if (app->CallOnInit()) app->OnRun();
        status = app->exitStatus();
    }
    wxEntryCleanup();
    return status;
}
