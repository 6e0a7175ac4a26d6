// The ids of the windows' controls, shared by the dialogs and their tests.
#pragma once

#include <wx/window.h>

#include <stdexcept>
#include <string>

namespace corvalle {

enum ControlId : int {
    IDOK = 1,       // the About box's OK
    IDC_CLOSE = 2,  // 「終了」: also what Esc presses
    IDC_PING = 1000,
    IDC_STATUS = 1002,
    IDC_LIST = 1005,
    IDC_ADD = 1006,
    IDC_DELETE = 1007,
    IDC_URL = 1008,
    IDC_TITLE = 1009,
    IDC_VER = 1015,
    IDC_WAIT = 1017,
    IDC_INTERVAL = 1018,
    IDC_BROWSER = 1019,
    IDC_RESULTS = 1020,  // 「送信結果」
    // 「送信結果」's own buttons
    IDC_COPY = 1021,
    IDC_SERVERS = 1022,  // opens 送信先サーバー
    IDC_NEWS_ONLY = 1023,  // 「新着があるときだけ送信」
    // 送信先サーバー
    IDC_SERVER_LIST = 1101,
    IDC_SERVER_URL = 1102,
    IDC_SERVER_ADD = 1103,
    IDC_SERVER_CHANGE = 1104,
    IDC_SERVER_REMOVE = 1105,
    IDC_SERVER_TEST = 1106,
    IDC_SERVER_SAVE = 1107,
    IDC_SERVER_VERDICT = 1108,
    IDC_SERVER_RANKING = 1109,  // 「ランキングサイト」
    // ランキングサイト
    IDC_RANKING_SITE = 1151,
    IDC_RANKING_ID = 1152,
    IDC_RANKING_KEY = 1153,
    IDC_RANKING_FORM = 1154,  // the form of the address the site takes
    // ブログの設定
    IDC_BLOG_TITLE = 1201,
    IDC_BLOG_URL = 1202,
    IDC_FEED_AUTO = 1203,   // found in the site page
    IDC_FEED_SET = 1204,    // set by the user
    IDC_FEED_NONE = 1205,   // none
    IDC_FEED_URL = 1206,
    IDC_FEED_FIND = 1207,   // 再検出
    IDC_FEED_STATUS = 1208,
    IDC_FEED_HUBS = 1209,
    IDC_KEY = 1210,
    IDC_KEY_NEW = 1211,     // キーを作成
    IDC_KEY_LOCATION = 1212,
    IDC_KEY_CHECK = 1213,   // 確認
    IDC_KEY_STATUS = 1214,
    IDC_KEY_PUBLISH = 1215,  // the file to publish, in words
    IDC_BLOG_SAVE = 1216,
    IDC_POST_ACCOUNTS = 1217,  // SNS: the accounts to post to
    IDC_POST_TEMPLATE = 1218,
    IDC_POST_PREVIEW = 1219,
    IDC_POST_COUNTS = 1220,
    // SNSアカウント
    IDC_ACCOUNT_LIST = 1301,
    IDC_ACCOUNT_ADD = 1302,
    IDC_ACCOUNT_TEST = 1303,
    IDC_ACCOUNT_REMOVE = 1304,
    IDC_ACCOUNT_VERDICT = 1305,
    // アカウントの追加
    IDC_ACCOUNT_KIND = 1351,
    IDC_ACCOUNT_NAME = 1352,
    IDC_ACCOUNT_INSTANCE = 1353,
    IDC_ACCOUNT_HANDLE = 1354,
    IDC_ACCOUNT_PDS = 1355,
    IDC_ACCOUNT_SECRET = 1356,
    IDC_ACCOUNT_AUTHORIZE = 1357,  // 「ブラウザで認証」
    IDC_ACCOUNT_CODE = 1358,       // the code the authorize page shows
    IDC_ACCOUNT_TOKEN = 1359,      // 「トークンを取得」
    IDC_ACCOUNT_STATUS = 1360,
    IDR_MAINFRAME = 128,  // the icon
    IDD_ABOUTBOX = 100,
    IDD_CORVALLE_DIALOG = 102,
};

// The names the XRC files give the dialogs and controls, with their ids.
struct NamedId {
    const char* name;
    int id;
};
inline constexpr NamedId kNamedIds[] = {
    {"IDOK", IDOK},         {"IDC_CLOSE", IDC_CLOSE},       {"IDC_PING", IDC_PING},
    {"IDC_STATUS", IDC_STATUS}, {"IDC_LIST", IDC_LIST},     {"IDC_ADD", IDC_ADD},
    {"IDC_DELETE", IDC_DELETE}, {"IDC_URL", IDC_URL},       {"IDC_TITLE", IDC_TITLE},
    {"IDC_VER", IDC_VER},       {"IDC_WAIT", IDC_WAIT},     {"IDC_INTERVAL", IDC_INTERVAL},
    {"IDC_BROWSER", IDC_BROWSER}, {"IDC_RESULTS", IDC_RESULTS}, {"IDC_NEWS_ONLY", IDC_NEWS_ONLY}, {"IDR_MAINFRAME", IDR_MAINFRAME},
    {"IDD_ABOUTBOX", IDD_ABOUTBOX}, {"IDD_CORVALLE_DIALOG", IDD_CORVALLE_DIALOG},
};

// The control `id` of `parent` as a `T`; a missing id or another type fails loudly.
template <typename T>
T& Ctrl(const wxWindow& parent, int id) {
    T* control = dynamic_cast<T*>(parent.FindWindow(id));
    if (!control) throw std::logic_error("no control of the expected type with id " + std::to_string(id));
    return *control;
}

}  // namespace corvalle
