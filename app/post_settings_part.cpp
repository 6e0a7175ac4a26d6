/*
 * Builds the SNS box of the blog settings dialog and turns its checklist and template field into a
 * PostChange measured against what the AnnounceBlog entry stored. The constructor keeps only those
 * stored account names that still match an account. It then creates the checklist, the template
 * field, the read-only preview and the counts label, all parented to the static box. ShowSample
 * fills the preview and the per-network counts, while Refusal, Change and AttachesNew read the
 * controls when the dialog is saved. Enable(false) clears m_usable, which blanks the sample and
 * makes Refusal and Change report nothing.
 */
#include "post_settings_part.h"

#include "account_text.h"
#include "blog_list.h"
#include "control_ids.h"
#include "mastodon.h"
#include "post_text.h"
#include "text_fit.h"
#include "wx_text.h"

#include <wx/checklst.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <limits>

namespace corvalle {

namespace {

// Linear search over short lists of account names, used both for the stored names and for the
// names already collected.
bool Has(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// One network's count of the sample, with what becomes of a text too long for it.
std::string CountWords(const char* network, std::string_view templ, const PostFields& fields,
                       const NetworkLength& length) {
    std::string words = std::string(network) + ": ";
    // A nullopt from ComposePost means the text cannot fit even after cutting, so the line reports
    // the refusal instead of a count.
    auto post = ComposePost(templ, fields, length);
    if (!post) return words + kPostTooLong;
    NetworkLength uncut = length;
    // Composing again with unlimited lengths gives the length before cutting. For example, a
    // 620-character text against a limit of 500 shows "620 / 500" with the cut note, not the
    // length of the cut text.
    uncut.maxCount = uncut.maxBytes = std::numeric_limits<std::size_t>::max();
    const auto whole = ComposePost(templ, fields, uncut);
    // If the unlimited compose fails, the length of the cut post is shown instead.
    words += std::to_string(whole ? whole->length : post->length) + " / " + std::to_string(length.maxCount) + " 文字";
    if (post->cut) words += "（超える分は切って投稿します）";
    return words;
}

}  // namespace

// The four placeholders in this message are written out by hand and must stay in step with
// kPostPlaceholders.
std::string UnknownPlaceholderJapanese(const std::string& placeholder) {
    return std::string(kPostTemplateName) + "の " + placeholder +
           " は使えません。使えるのは {title}・{link}・{blog}・{summary} です。";
}

PostSettingsPart::PostSettingsPart(wxWindow& dialog, wxSizer& sizer, std::vector<SocialAccount> accounts,
                                   const AnnounceBlog& entry)
    : m_accounts(std::move(accounts)),
      m_storedTemplate(entry.postTemplate.empty() ? std::string(kDefaultPostTemplate) : entry.postTemplate) {
    const int gap = dialog.FromDIP(6), border = dialog.FromDIP(8);
    // Stored names with no matching account are dropped here. Because Change compares against this
    // filtered list, a dropped name alone never shows up as a change.
    for (const std::string& name : entry.postTo)
        if (std::any_of(m_accounts.begin(), m_accounts.end(), [&](const SocialAccount& a) { return a.name == name; }))
            m_storedTo.push_back(name);

    auto* box = new wxStaticBoxSizer(wxVERTICAL, &dialog, "SNS");
    // Every control is created as a child of the static box, as wxStaticBoxSizer expects.
    wxWindow* part = box->GetStaticBox();
    box->Add(new wxStaticText(part, wxID_ANY, U("投稿するアカウント")), 0, wxLEFT | wxRIGHT | wxTOP, gap);
    m_list = new wxCheckListBox(part, IDC_POST_ACCOUNTS, wxDefaultPosition,
                                wxSize(-1, dialog.GetCharHeight() * 4));
    for (std::size_t i = 0; i < m_accounts.size(); ++i) {
        const SocialAccount& a = m_accounts[i];
        m_list->Append(U(a.name + "（" + AccountKindLabel(a.kind) + "）"));
        // Checklist index i always stands for m_accounts[i]; Checked and the loops below rely on
        // this.
        m_list->Check(static_cast<unsigned>(i), Has(m_storedTo, a.name));
    }
    box->Add(m_list, 0, wxEXPAND | wxALL, gap);
    // The hint appears under the list only when there are no accounts at all.
    if (m_accounts.empty()) box->Add(new wxStaticText(part, wxID_ANY, U(kPostNoAccounts)), 0, wxLEFT | wxRIGHT, gap);

    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(new wxStaticText(part, wxID_ANY, U(kPostTemplateName)), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, gap);
    m_template = new wxTextCtrl(part, IDC_POST_TEMPLATE, U(m_storedTemplate));
    row->Add(m_template, 1, wxALIGN_CENTER_VERTICAL);
    box->Add(row, 0, wxEXPAND | wxALL, gap);
    box->Add(new wxStaticText(part, wxID_ANY, U(kPostPlaceholders)), 0, wxLEFT | wxRIGHT, gap);
    box->Add(new wxStaticText(part, wxID_ANY, U("見本（ブログのタイトルとサイトURLで）")), 0,
             wxLEFT | wxRIGHT | wxTOP, gap);
    m_preview = new wxTextCtrl(part, IDC_POST_PREVIEW, wxString(), wxDefaultPosition,
                               wxSize(-1, dialog.GetCharHeight() * 3 + dialog.FromDIP(8)),
                               wxTE_MULTILINE | wxTE_READONLY);
    box->Add(m_preview, 0, wxEXPAND | wxALL, gap);
    // One line for each network; a refusal wraps (ShowWrapped) and is never cut.
    m_counts = new wxStaticText(part, IDC_POST_COUNTS, wxString(), wxDefaultPosition, wxDefaultSize,
                                wxST_NO_AUTORESIZE);
    // With wxST_NO_AUTORESIZE the label keeps its size, so this minimum reserves the two lines
    // that ShowSample asks ShowWrapped for.
    m_counts->SetMinSize(wxSize(dialog.FromDIP(40), dialog.GetCharHeight() * 2));
    box->Add(m_counts, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, gap);
    sizer.Add(box, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, border);
}

std::string PostSettingsPart::Template() const {
    std::string typed = ToUtf8(m_template->GetValue());
    // Clearing the field therefore means the default template, not an empty post.
    return typed.empty() ? std::string(kDefaultPostTemplate) : typed;
}

std::vector<std::string> PostSettingsPart::Checked() const {
    std::vector<std::string> names;
    // Those kept stay in their order; newly checked ones follow in the list's.
    for (const std::string& name : m_storedTo)
        for (std::size_t i = 0; i < m_accounts.size(); ++i)
            if (m_accounts[i].name == name && m_list->IsChecked(static_cast<unsigned>(i))) names.push_back(name);
    // Second pass, for newly checked accounts. Example: stored [B, A] with A, B and C all checked
    // gives [B, A, C].
    for (std::size_t i = 0; i < m_accounts.size(); ++i)
        if (m_list->IsChecked(static_cast<unsigned>(i)) && !Has(names, m_accounts[i].name))
            names.push_back(m_accounts[i].name);
    return names;
}

void PostSettingsPart::ShowSample(const std::string& titleUtf8, const std::string& siteUtf8) {
    const std::string templ = Template();
    std::string counts;
    // Unusable means the blog's site URL cannot be posted from, so the preview is emptied and the
    // counts line explains why.
    if (!m_usable) {
        m_preview->ChangeValue(wxString());
        counts = kPostNoSite;
    } else if (auto unknown = UnknownPlaceholder(templ)) {
        m_preview->ChangeValue(wxString());
        counts = UnknownPlaceholderJapanese(*unknown);
    } else {
        // The blog's own title fills two of the fields and the site URL fills another, because no
        // item is available for the sample.
        const PostFields fields{titleUtf8, siteUtf8, titleUtf8, kPostSampleSummary};
        NetworkLength whole;
        // Unlimited lengths make the preview show the whole text, uncut, whatever the networks
        // allow.
        whole.maxCount = whole.maxBytes = std::numeric_limits<std::size_t>::max();
        const auto filled = ComposePost(templ, fields, whole);
        m_preview->ChangeValue(filled ? U(filled->text) : wxString());
        const InstanceLimits usual;
        counts = CountWords("Mastodon", templ, fields, MastodonLength(usual.maxCharacters, usual.charactersPerUrl)) +
                 "\n" + CountWords("Bluesky", templ, fields, BlueskyLength());
    }
    m_countsText = U(counts);
    // The 2 passed to ShowWrapped matches the two lines reserved for m_counts in the constructor.
    ShowWrapped(*m_counts, m_countsText, 2);
}

void PostSettingsPart::Enable(bool usable) {
    // Only the list and the template field are disabled. m_usable is what makes ShowSample,
    // Refusal and Change ignore the part.
    m_usable = usable;
    m_list->Enable(usable);
    m_template->Enable(usable);
}

std::optional<std::string> PostSettingsPart::Refusal() const {
    // An unusable part never blocks saving, since Change reports nothing for it either.
    if (!m_usable) return std::nullopt;
    const std::string templ = Template();
    // Control characters are checked first, so a template that has both faults reports this one.
    if (HasControlCharacter(templ)) return std::string(kPostTemplateName) + "にタブなどの制御文字は使えません。";
    if (auto unknown = UnknownPlaceholder(templ)) return UnknownPlaceholderJapanese(*unknown);
    return std::nullopt;
}

PostChange PostSettingsPart::Change() const {
    PostChange change;
    // When unusable, any edits are dropped and the empty change is returned.
    if (!m_usable) return change;
    std::vector<std::string> checked = Checked();
    // The comparison depends on order; Checked's stored-first order makes an untouched selection
    // equal m_storedTo.
    if (checked != m_storedTo) change.postTo = std::move(checked);
    const std::string templ = Template();
    if (templ != m_storedTemplate) change.postTemplate = templ;
    return change;
}

bool PostSettingsPart::AttachesNew() const {
    const PostChange change = Change();
    // Returns true only when the new list names an account missing from m_storedTo. Unchecking or
    // reordering alone returns false.
    if (!change.postTo) return false;
    for (const std::string& name : *change.postTo)
        if (!Has(m_storedTo, name)) return true;
    return false;
}

wxString PostSettingsPart::previewText() const { return m_preview->GetValue(); }
wxString PostSettingsPart::countsText() const { return m_countsText; }

}  // namespace corvalle
