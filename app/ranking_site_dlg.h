// 「ランキングサイト」: adds a blog ranking site's ping address to 送信先サーバー. The user
// picks the site and types only the member id (and key) the site gave; the address is
// built by the same presets `corvalle-cli servers add --preset` uses.
#pragma once

#include "ranking_sites.h"

#include <wx/dialog.h>

#include <string>

class wxRadioBox;

namespace corvalle {

inline constexpr const char* kRankingTitle = "ランキングサイト";
inline constexpr const char* kRankingIdMissing = "IDを入力してください。";
inline constexpr const char* kRankingKeyMissing = "キーを入力してください。";
inline constexpr const char* kRankingIdNotUrlSafe = "IDに使えるのは半角の英数字と - . _ ~ だけです。";
inline constexpr const char* kRankingKeyNotUrlSafe = "キーに使えるのは半角の英数字と - . _ ~ だけです。";

// The site's name as the window shows it.
const char* RankingSiteName(RankingSite site);

class CRankingSiteDlg : public wxDialog {
public:
    explicit CRankingSiteDlg(wxWindow* parent);

    // 追加: builds the address, or says what is wrong with the id or the key and keeps
    // the dialog open. True when the address is built (the modal dialog then ends).
    bool AddAsked();
    // The address built by the last AddAsked that succeeded (ASCII).
    const std::string& url() const { return m_url; }

    RankingSite site() const;
    void ChooseSite(RankingSite site);

private:
    void ShowSite();  // enables what the chosen site takes and shows its address's form

    wxRadioBox* m_sites = nullptr;
    std::string m_url;
};

}  // namespace corvalle
