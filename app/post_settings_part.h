// The 「SNS」 part of 「ブログの設定」: which of the folder's accounts the blog posts to,
// the posts' template, and a preview of the text with its length as each network counts
// it. The preview is made from the blog's own title and site URL, since no item is at
// hand; nothing is fetched for it, so a Mastodon instance's length is its usual 500
// characters with 23 for each URL.
#pragma once

#include "announce_file.h"
#include "post_change.h"
#include "social_account.h"

#include <wx/string.h>

#include <optional>
#include <string>
#include <vector>

class wxCheckListBox;
class wxSizer;
class wxStaticText;
class wxTextCtrl;
class wxWindow;

namespace corvalle {

inline constexpr const char* kPostNoAccounts = "SNSアカウントがありません。メニューの「SNSアカウント」で追加できます。";
inline constexpr const char* kPostTemplateName = "投稿の文面";
inline constexpr const char* kPostPlaceholders = "{title} 記事のタイトル　{link} 記事のURL\n{blog} ブログ名　{summary} 記事の要約";
inline constexpr const char* kPostSampleSummary = "記事の要約";
inline constexpr const char* kPostTooLong = "タイトルなどを省いても長すぎるため投稿できません";
inline constexpr const char* kPostNoSite = "サイトURLが http:// か https:// で始まらないブログは SNS に投稿できません。";

// The refusal of an unknown placeholder, as the message says it.
std::string UnknownPlaceholderJapanese(const std::string& placeholder);

class PostSettingsPart {
public:
    // Adds the part's box to `sizer` of `dialog`, showing what `entry` stores.
    PostSettingsPart(wxWindow& dialog, wxSizer& sizer, std::vector<SocialAccount> accounts, const AnnounceBlog& entry);

    // Fills the preview with a sample item of the blog as typed.
    void ShowSample(const std::string& titleUtf8, const std::string& siteUtf8);
    void Enable(bool usable);

    // Why the template cannot be saved, in words; nothing when it can.
    std::optional<std::string> Refusal() const;
    // The change from what was stored; none when nothing changed.
    PostChange Change() const;
    // The change attaches an account that was not attached.
    bool AttachesNew() const;

    // For tests.
    wxString previewText() const;
    wxString countsText() const;

private:
    std::vector<std::string> Checked() const;
    std::string Template() const;  // as typed, the default when the field is empty

    std::vector<SocialAccount> m_accounts;  // in the checklist's order
    std::vector<std::string> m_storedTo;    // the stored accounts that are set up, in order
    std::string m_storedTemplate;
    wxCheckListBox* m_list = nullptr;  // owned by the dialog, as are the others
    wxTextCtrl* m_template = nullptr;
    wxTextCtrl* m_preview = nullptr;
    wxStaticText* m_counts = nullptr;
    wxString m_countsText;  // as said, before ShowWrapped breaks it into lines
    bool m_usable = true;
};

}  // namespace corvalle
