/*
 * Edits one blog's settings in a dialog: its title and site URL, how its feed is found (looked up
 * from the site, typed by the user, or none), its IndexNow key and key file location, and, through
 * PostSettingsPart, its social posting. The stored values given to the constructor are the
 * baseline: the controls are filled from them, and Change and modified compare against them so
 * only differences reach the save callback. Feed looks and reads run on m_feedWorker and key
 * checks on m_keyWorker, while m_looking, m_reading, m_baselineReading and m_checking record what
 * is in flight so EnableParts can disable the buttons that would start a clash. Saving goes
 * SaveAsked, then an optional read of a typed feed, then Finish, which may read the feed once more
 * for a baseline before calling the save callback and closing.
 */
#include "blog_settings_dlg.h"

#include "blog_field_text.h"

#include "codepage.h"
#include "control_ids.h"
#include "failure_from.h"
#include "keep_focus.h"
#include "indexnow_key.h"
#include "key_coverage.h"
#include "result_japanese.h"
#include "message_box.h"
#include "post_settings_part.h"
#include "url_resolve.h"
#include "text_fit.h"
#include "wx_text.h"

#include <wx/button.h>
#include <wx/listbox.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace corvalle {

namespace {


// Why no feed was found in a site page, in words.
std::string DiscoveryWords(const Discovery& found) {
    // DiscoveryError::None breaks out to the empty string below. Each other error gets its own
    // sentence; an HttpStatus of 404, for example, gives kFeedPageFailed followed by "（HTTP 404
    // が返りました）。".
    switch (found.error) {
        case DiscoveryError::None: break;
        case DiscoveryError::NoFeedLink: return kFeedNotNamed;
        case DiscoveryError::HttpStatus:
            return std::string(kFeedPageFailed) + "（HTTP " + std::to_string(found.httpStatus) + " が返りました）。";
        case DiscoveryError::NotHtml: return std::string(kFeedPageFailed) + "（HTML のページではありません）。";
        case DiscoveryError::Transfer:
            // A transfer failure is put into words by JapaneseFailure, as a failure of a feed
            // target.
            return std::string(kFeedPageFailed) + "（" + JapaneseFailure(PageFailure(found), TargetKind::Feed) + "）。";
    }
    // Reached for None and for any error value the switch does not list.
    return {};
}

// Why a feed could not be read, in words.
std::string FeedWords(const FeedFetch& read) {
    // Returns a bare phrase with no brackets or closing period; ShowFeed wraps it in "（…）。". None
    // gives the empty string.
    switch (read.error) {
        case FeedError::None: return {};
        case FeedError::Transfer: return JapaneseFailure(FeedFailure(read), TargetKind::Feed);
        case FeedError::HttpStatus: return "HTTP " + std::to_string(read.httpStatus) + " が返りました";
        case FeedError::NotXml:
        case FeedError::NotAFeed:
        case FeedError::UnknownEncoding: break;
    }
    // NotXml, NotAFeed and UnknownEncoding all share this one phrase.
    return "RSS や Atom のフィードとして読めません";
}

}  // namespace

// Both workers are given a function that posts work to the dialog with CallAfter. m_site, m_title
// and m_entry keep the stored values that modified and Change compare against.
CBlogSettingsDlg::CBlogSettingsDlg(wxWindow* parent, const std::string& siteUtf8, const std::string& titleUtf8,
                                   AnnounceBlog entry, std::vector<SocialAccount> accounts, bool announceReadable,
                                   Save save)
    : wxDialog(parent, wxID_ANY, U(kSettingsTitle), wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      m_site(siteUtf8),
      m_title(titleUtf8),
      m_entry(std::move(entry)),
      m_announceReadable(announceReadable),
      m_save(std::move(save)),
      m_feedWorker([this](std::function<void()> f) { CallAfter(std::move(f)); }, 1),
      m_keyWorker([this](std::function<void()> f) { CallAfter(std::move(f)); }, 1) {
    // Without a parent the dialog keeps its default font.
    if (parent) SetFont(parent->GetFont());  // the main window's Japanese face
    // Build must run first: ShowStored finds every control by its id, and ShowPostSample needs
    // m_post, which Build creates.
    Build(std::move(accounts));
    ShowStored();
}

CBlogSettingsDlg::~CBlogSettingsDlg() {
    // Looks and checks in flight end within a second; their results are not taken.
    m_feedWorker.Cancel();
    m_keyWorker.Cancel();
}

// Lays out the controls and binds their handlers; every later method finds a control by its id
// through Ctrl, so each id is used once.
void CBlogSettingsDlg::Build(std::vector<SocialAccount> accounts) {
    const int gap = FromDIP(6), border = FromDIP(8);
    auto label = [&](wxWindow* parent, const char* text) { return new wxStaticText(parent, wxID_ANY, U(text)); };
    // The 380 DIP width of each text field is what sets the width of the boxes and columns around
    // it.
    auto field = [&](wxWindow* parent, int id) {
        auto* text = new wxTextCtrl(parent, id, wxString(), wxDefaultPosition, FromDIP(wxSize(380, -1)));
        return text;
    };
    auto* sizer = new wxBoxSizer(wxVERTICAL);

    // Two columns, label and field; only the field column grows when the dialog is resized.
    auto* blog = new wxFlexGridSizer(2, gap, gap);
    blog->AddGrowableCol(1);
    blog->Add(label(this, "タイトル"), 0, wxALIGN_CENTER_VERTICAL);
    blog->Add(field(this, IDC_BLOG_TITLE), 1, wxEXPAND);
    blog->Add(label(this, "サイトURL"), 0, wxALIGN_CENTER_VERTICAL);
    blog->Add(field(this, IDC_BLOG_URL), 1, wxEXPAND);
    sizer->Add(blog, 0, wxEXPAND | wxALL, border);

    auto* feedBox = new wxStaticBoxSizer(wxVERTICAL, this, U("フィード"));
    wxWindow* feed = feedBox->GetStaticBox();
    auto* modes = new wxBoxSizer(wxHORIZONTAL);
    // wxRB_GROUP on the first button starts the group, so the three feed modes exclude one
    // another.
    modes->Add(new wxRadioButton(feed, IDC_FEED_AUTO, U("サイトのページから探す"), wxDefaultPosition, wxDefaultSize,
                                 wxRB_GROUP),
               0, wxRIGHT, border);
    modes->Add(new wxRadioButton(feed, IDC_FEED_SET, U("URLを指定する")), 0, wxRIGHT, border);
    modes->Add(new wxRadioButton(feed, IDC_FEED_NONE, U("フィードなし")));
    feedBox->Add(modes, 0, wxALL, gap);
    auto* feedRow = new wxBoxSizer(wxHORIZONTAL);
    feedRow->Add(label(feed, "URL"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, gap);
    feedRow->Add(field(feed, IDC_FEED_URL), 1, wxALIGN_CENTER_VERTICAL | wxRIGHT, gap);
    feedRow->Add(new wxButton(feed, IDC_FEED_FIND, U("再検出")), 0, wxALIGN_CENTER_VERTICAL);
    feedBox->Add(feedRow, 0, wxEXPAND | wxLEFT | wxRIGHT, gap);
    // Statuses wrap (ShowWrapped) and are never cut; the box's width is the fields'.
    auto* feedStatus = new wxStaticText(feed, IDC_FEED_STATUS, wxString(), wxDefaultPosition, wxDefaultSize,
                                        wxST_NO_AUTORESIZE);
    // The 40 DIP width is kept small so a long status never widens the box; the height holds
    // kStatusLines lines of text.
    feedStatus->SetMinSize(wxSize(FromDIP(40), GetCharHeight() * kStatusLines));
    feedBox->Add(feedStatus, 0, wxEXPAND | wxALL, gap);
    feedBox->Add(label(feed, "フィードが知らせるハブ（WebSub）"), 0, wxLEFT | wxRIGHT, gap);
    feedBox->Add(new wxListBox(feed, IDC_FEED_HUBS, wxDefaultPosition, wxSize(-1, GetCharHeight() * 4)), 0,
                 wxEXPAND | wxALL, gap);
    // The feed and IndexNow on the left, SNS on the right: one column would be taller
    // than a small screen.
    auto* columns = new wxBoxSizer(wxHORIZONTAL);
    auto* left = new wxBoxSizer(wxVERTICAL);
    left->Add(feedBox, 0, wxEXPAND | wxLEFT | wxRIGHT, border);

    auto* keyBox = new wxStaticBoxSizer(wxVERTICAL, this, U("IndexNow"));
    wxWindow* key = keyBox->GetStaticBox();
    // Three columns per row: label, field and the button acting on that field.
    auto* keyRows = new wxFlexGridSizer(3, gap, gap);
    keyRows->AddGrowableCol(1);
    keyRows->Add(label(key, "キー"), 0, wxALIGN_CENTER_VERTICAL);
    keyRows->Add(field(key, IDC_KEY), 1, wxEXPAND);
    keyRows->Add(new wxButton(key, IDC_KEY_NEW, U("キーを作成")), 0, wxEXPAND);
    keyRows->Add(label(key, "キーの場所"), 0, wxALIGN_CENTER_VERTICAL);
    keyRows->Add(field(key, IDC_KEY_LOCATION), 1, wxEXPAND);
    keyRows->Add(new wxButton(key, IDC_KEY_CHECK, U("確認")), 0, wxEXPAND);
    keyBox->Add(keyRows, 0, wxEXPAND | wxALL, gap);
    // Statuses wrap (ShowWrapped) and are never cut; the box's width is the fields'.
    auto* keyStatus = new wxStaticText(key, IDC_KEY_STATUS, wxString(), wxDefaultPosition, wxDefaultSize,
                                       wxST_NO_AUTORESIZE);
    keyStatus->SetMinSize(wxSize(FromDIP(40), GetCharHeight() * kStatusLines));
    keyBox->Add(keyStatus, 0, wxEXPAND | wxLEFT | wxRIGHT, gap);
    // Read-only and multiline: it only shows ShowKey's publishing instructions, six lines tall
    // plus 8 DIP.
    auto* publish = new wxTextCtrl(key, IDC_KEY_PUBLISH, wxString(), wxDefaultPosition,
                                   wxSize(-1, GetCharHeight() * 6 + FromDIP(8)), wxTE_MULTILINE | wxTE_READONLY);
    keyBox->Add(publish, 0, wxEXPAND | wxALL, gap);
    left->Add(keyBox, 0, wxEXPAND | wxALL, border);
    columns->Add(left, 1, wxEXPAND);
    auto* right = new wxBoxSizer(wxVERTICAL);
    // The part adds its own controls to `right`; it is created before SetSizerAndFit so the fitted
    // size includes them.
    m_post = std::make_unique<PostSettingsPart>(*this, *right, std::move(accounts), m_entry);
    columns->Add(right, 1, wxEXPAND | wxRIGHT, border);
    sizer->Add(columns, 1, wxEXPAND);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(new wxButton(this, IDC_BLOG_SAVE, U("保存")), 0, wxRIGHT, gap);
    buttons->Add(new wxButton(this, wxID_CANCEL, U("キャンセル")));
    sizer->Add(buttons, 0, wxALIGN_RIGHT | wxLEFT | wxRIGHT | wxBOTTOM, border);
    SetSizerAndFit(sizer);
    // Esc now presses the キャンセル button, whose handler below is CloseAsked.
    SetEscapeId(wxID_CANCEL);

    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { SaveAsked(); }, IDC_BLOG_SAVE);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { CloseAsked(); }, wxID_CANCEL);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Rediscover(); }, IDC_FEED_FIND);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { MakeNewKey(); }, IDC_KEY_NEW);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { CheckKey(); }, IDC_KEY_CHECK);
    // A mode picked by the user sets m_feedTouched, so FeedRecorded no longer overwrites the feed
    // shown, and clears m_saveUnread, so the next save reads a typed feed again.
    for (int id : {IDC_FEED_AUTO, IDC_FEED_SET, IDC_FEED_NONE})
        Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) {
            m_feedTouched = true;
            m_saveUnread = false;
            ShowMode(ModeShown());
        }, id);
    Bind(wxEVT_TEXT, [this](wxCommandEvent&) {
        // A look was for the site as it was typed then.
        m_finding.reset();
        EnableParts();
        ShowFeed();
        ShowKey();
        ShowPostSample();
    }, IDC_BLOG_URL);
    Bind(wxEVT_TEXT, [this](wxCommandEvent&) {
        // Only text typed in Set mode is the user's own feed; in the other modes ShowFeed writes
        // this field with ChangeValue, which sends no text event.
        if (ModeShown() != Mode::Set) return;
        m_feedTouched = true;
        m_saveUnread = false;
        ShowFeed();
    }, IDC_FEED_URL);
    // The key text and its location both feed ShowKey's instructions and hint.
    for (int id : {IDC_KEY, IDC_KEY_LOCATION})
        Bind(wxEVT_TEXT, [this](wxCommandEvent&) { ShowKey(); }, id);
    // Both the title and the post template appear in the sample post, so either change redraws it.
    for (int id : {IDC_BLOG_TITLE, IDC_POST_TEMPLATE})
        Bind(wxEVT_TEXT, [this](wxCommandEvent&) { ShowPostSample(); }, id);
    // The close box and Esc ask as キャンセル does.
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& e) {
        // When the close cannot be vetoed, the dialog is destroyed without asking about unsaved
        // edits.
        if (e.CanVeto())
            CloseAsked();
        else
            Destroy();
    });
}

// Reads a text control's current value as UTF-8, the form every comparison in this file uses.
std::string CBlogSettingsDlg::Typed(int id) const { return ToUtf8(Ctrl<wxTextCtrl>(*this, id).GetValue()); }

// The feed, key and posting controls are usable only when announce data could be read and the
// typed site URL is an absolute HTTP URL.
bool CBlogSettingsDlg::SiteUsable() const { return m_announceReadable && IsAbsoluteHttpUrl(Typed(IDC_BLOG_URL)); }

// The key file location as it will be used, worked out from the site, the key and whatever
// location the user typed.
std::string CBlogSettingsDlg::KeyLocationShown() const {
    return IndexNowKeyLocation(Typed(IDC_BLOG_URL), Typed(IDC_KEY), Typed(IDC_KEY_LOCATION));
}

// ChangeValue fills the fields without sending wxEVT_TEXT, so filling them neither marks the feed
// touched nor drops a finding.
void CBlogSettingsDlg::ShowStored() {
    Ctrl<wxTextCtrl>(*this, IDC_BLOG_TITLE).ChangeValue(U(m_title));
    Ctrl<wxTextCtrl>(*this, IDC_BLOG_URL).ChangeValue(U(m_site));
    Ctrl<wxTextCtrl>(*this, IDC_KEY).ChangeValue(U(m_entry.indexNowKey));
    Ctrl<wxTextCtrl>(*this, IDC_KEY_LOCATION).ChangeValue(U(m_entry.indexNowKeyLocation));
    // A stored source of Found or Unknown shows as the Auto mode.
    const Mode mode = m_entry.feedSource == FeedSource::Set    ? Mode::Set
                      : m_entry.feedSource == FeedSource::None ? Mode::None
                                                               : Mode::Auto;
    // Setting a radio button from code sends no event, so ShowMode is called by hand after it.
    Ctrl<wxRadioButton>(*this, mode == Mode::Set ? IDC_FEED_SET : mode == Mode::None ? IDC_FEED_NONE : IDC_FEED_AUTO)
        .SetValue(true);
    ShowMode(mode);
    ShowKey();
    ShowPostSample();
}

void CBlogSettingsDlg::ShowPostSample() { m_post->ShowSample(Typed(IDC_BLOG_TITLE), Typed(IDC_BLOG_URL)); }

// Auto is the answer whenever neither Set nor None is checked.
CBlogSettingsDlg::Mode CBlogSettingsDlg::ModeShown() const {
    if (Ctrl<wxRadioButton>(*this, IDC_FEED_SET).GetValue()) return Mode::Set;
    if (Ctrl<wxRadioButton>(*this, IDC_FEED_NONE).GetValue()) return Mode::None;
    return Mode::Auto;
}

void CBlogSettingsDlg::ShowMode(Mode mode) {
    auto& url = Ctrl<wxTextCtrl>(*this, IDC_FEED_URL);
    // A feed of the user's own starts from the one known, so a small fix is quick.
    if (mode == Mode::Set) {
        // A read-only field means the mode was not Set before, so its text was ShowFeed's and not
        // the user's. A feed found in this session is preferred over the stored one.
        if (url.GetValue().empty() || !url.IsEditable()) url.ChangeValue(U(m_finding && m_finding->discovery
                                                                                 ? m_finding->discovery.feed.url
                                                                                 : m_entry.feed));
    }
    // Outside Set mode the field only shows what was found or stored.
    url.SetEditable(mode == Mode::Set);
    EnableParts();
    ShowFeed();
}

// The focused control is remembered before anything is disabled, so KeepFocusAfterDisabling can
// move focus away from a control that was just disabled.
void CBlogSettingsDlg::EnableParts() {
    wxWindow* const focus = FindFocus();
    const bool usable = SiteUsable();
    const Mode mode = ModeShown();
    for (int id : {IDC_FEED_AUTO, IDC_FEED_SET, IDC_FEED_NONE, IDC_FEED_HUBS, IDC_KEY, IDC_KEY_LOCATION, IDC_KEY_NEW})
        Ctrl<wxWindow>(*this, id).Enable(usable);
    Ctrl<wxWindow>(*this, IDC_FEED_URL).Enable(usable && mode != Mode::None);
    // 再検出 works only in Auto mode and only while no look is running.
    Ctrl<wxWindow>(*this, IDC_FEED_FIND).Enable(usable && mode == Mode::Auto && !m_looking);
    Ctrl<wxWindow>(*this, IDC_KEY_CHECK).Enable(usable && !m_checking);
    // Saving waits for every feed fetch; a key check in flight does not block it.
    Ctrl<wxWindow>(*this, IDC_BLOG_SAVE).Enable(!m_looking && !m_reading && !m_baselineReading);
    m_post->Enable(usable);
    KeepFocusAfterDisabling(focus);
}

// The full text is kept in m_feedStatus, so feedStatus returns it unchanged however ShowWrapped
// lays it out.
void CBlogSettingsDlg::SetFeedStatus(const wxString& text) {
    m_feedStatus = text;
    ShowWrapped(Ctrl<wxStaticText>(*this, IDC_FEED_STATUS), text, kStatusLines);
}

void CBlogSettingsDlg::SetKeyStatus(const wxString& text) {
    m_keyStatus = text;
    auto& status = Ctrl<wxStaticText>(*this, IDC_KEY_STATUS);
    ShowWrapped(status, text, kStatusLines);
    status.UnsetToolTip();  // a check's details, once the status is another
}

// Picks the feed status, URL and hubs in a fixed order: announce data unreadable, no usable site,
// then the current mode. In Auto mode a running look comes first, then this session's finding,
// then a stored Found or Unknown feed, and last the "look later" text.
void CBlogSettingsDlg::ShowFeed() {
    const Mode mode = ModeShown();
    // Only feeds that came from a look, or whose source is unknown, are shown in Auto mode; a
    // stored Set or None feed is not.
    const bool stored = m_entry.feedSource == FeedSource::Found || m_entry.feedSource == FeedSource::Unknown;
    std::vector<std::string> hubs;
    std::string status;
    auto& url = Ctrl<wxTextCtrl>(*this, IDC_FEED_URL);
    if (!m_announceReadable) {
        status = kFeedAnnounceUnreadable;
    } else if (!IsAbsoluteHttpUrl(Typed(IDC_BLOG_URL))) {
        status = kFeedNoSite;
        // In Set mode the user's typed URL stays even while the site is unusable.
        if (mode != Mode::Set) url.ChangeValue(wxString());
    } else if (mode == Mode::Auto) {
        if (m_looking) {
            status = kFeedLooking;
        } else if (m_finding) {
            const Discovery& found = m_finding->discovery;
            url.ChangeValue(found ? U(found.feed.url) : wxString());
            if (!found) {
                status = DiscoveryWords(found);
            } else if (m_finding->feed && !*m_finding->feed) {
                status = std::string(kFeedFoundUnread) + "（" + FeedWords(*m_finding->feed) + "）。";
            } else {
                status = kFeedFoundNow;
                if (m_finding->feed) hubs = m_finding->feed->feed.hubs;
            }
        } else if (stored) {
            url.ChangeValue(U(m_entry.feed));
            hubs = m_entry.hubs;
            status = m_entry.feedSource == FeedSource::Found ? kFeedFoundStored : kFeedUnknown;
        } else {
            url.ChangeValue(wxString());
            status = kFeedLookLater;
        }
    } else if (mode == Mode::Set) {
        const std::string typed = Typed(IDC_FEED_URL);
        if (m_reading) {
            status = kFeedReading;
        } else if (m_read && m_readUrl == typed) {
            if (*m_read) hubs = m_read->feed.hubs;
            status = *m_read ? std::string(kFeedReadNow)
                             : std::string(kFeedUnreadable) + "（" + FeedWords(*m_read) + "）。" + kFeedSaveAnyway;
        } else if (m_entry.feedSource == FeedSource::Set && typed == m_entry.feed) {
            hubs = m_entry.hubs;
            status = kFeedSetStored;
        } else {
            status = kFeedSetNew;
        }
    } else {
        url.ChangeValue(wxString());
        status = kFeedNoneStored;
    }
    // The hub list is rebuilt on every call, so it never keeps hubs from an earlier source.
    auto& list = Ctrl<wxListBox>(*this, IDC_FEED_HUBS);
    list.Clear();
    for (const std::string& hub : hubs) list.Append(U(hub));
    SetFeedStatus(U(status));
}

void CBlogSettingsDlg::ShowKey() {
    const std::string key = Typed(IDC_KEY), location = KeyLocationShown();
    auto& where = Ctrl<wxTextCtrl>(*this, IDC_KEY_LOCATION);
    // The default place shows where no place of the user's is written.
    where.SetHint(key.empty() || !IsIndexNowKey(key) ? wxString() : U(IndexNowKeyLocation(Typed(IDC_BLOG_URL), key, "")));
    std::string text;
    if (!SiteUsable()) {
        text = m_announceReadable ? kFeedNoSite : kFeedAnnounceUnreadable;
    } else if (key.empty()) {
        text = "キーがないブログは IndexNow に送りません。\n"
               "使うときは「キーを作成」を押して「保存」し、ここに出るファイルをサイトに公開してから「確認」を押してください。";
    } else if (!IsIndexNowKey(key)) {
        text = kKeyBadForm;
    } else {
        const std::string folder = location.substr(0, location.rfind('/') + 1);
        const std::string name = location.substr(location.rfind('/') + 1);
        text = "IndexNow に送るには、次のファイルがサイトに公開されている必要があります。\n"
               "ファイル名: " + name + "\n"
               "中身: " + key + "（キーだけを1行で。ほかには何も書きません）\n"
               "場所: " + location + " で開けるところ\n"
               "IndexNow には " + folder + " より下のページだけを送ります。";
        // The feed's entries as last read here, else as announce.json knows them.
        if (KeyLocationCoverage(location, KnownItemLinks(m_entry, m_read ? &*m_read : nullptr)) == KeyCoverage::None)
            text += std::string("\n") + kKeyCoversNoItem;
    }
    Ctrl<wxTextCtrl>(*this, IDC_KEY_PUBLISH).ChangeValue(U(text));
    // While a check runs, its "checking" status stays; otherwise the status is cleared, or tells
    // that there is no key.
    if (!m_checking) SetKeyStatus(key.empty() ? U(kKeyNone) : wxString());
}

// The site is copied into m_lookingFor before the look starts, so the result can be matched
// against the field when it arrives.
void CBlogSettingsDlg::Rediscover() {
    if (m_looking || !SiteUsable() || ModeShown() != Mode::Auto) return;
    m_lookingFor = Typed(IDC_BLOG_URL);
    m_looking = true;
    // A look the user asked for counts as touching the feed, so FeedRecorded will not replace its
    // result.
    m_feedTouched = true;
    m_finding.reset();
    EnableParts();
    ShowFeed();
    m_feedWorker.RunFor<FeedFinding>(
        [site = m_lookingFor](const std::atomic<bool>* cancel) { return FindBlogFeed(site, cancel); },
        [this](FeedFinding finding) {
            m_looking = false;
            // The site URL changed meanwhile: the look was for another site.
            if (Typed(IDC_BLOG_URL) == m_lookingFor) {
                m_finding = std::move(finding);
                // m_findingSite lets Change use the finding only while the site field still holds
                // this URL.
                m_findingSite = m_lookingFor;
            }
            EnableParts();
            ShowFeed();
        });
}

void CBlogSettingsDlg::MakeNewKey() {
    // An empty key is replaced without asking; an existing one only after a Yes.
    if (!Typed(IDC_KEY).empty() && ShowMessage(kSettingsReplaceKey, MsgButtons::YesNo) != MsgAnswer::Yes) return;
    std::optional<std::string> key = NewIndexNowKey();
    if (!key) {
        ShowMessage(kSettingsNoRandom);
        return;
    }
    // ChangeValue sends no wxEVT_TEXT, so ShowKey is called by hand.
    Ctrl<wxTextCtrl>(*this, IDC_KEY).ChangeValue(U(*key));
    ShowKey();
}

// Local checks come first, and each one ends by setting a status, with no request sent: an empty
// key, a badly formed key, or a location that is not an absolute HTTP URL.
void CBlogSettingsDlg::CheckKey() {
    if (m_checking || !SiteUsable()) return;
    const std::string key = Typed(IDC_KEY), location = KeyLocationShown();
    if (key.empty() || !IsIndexNowKey(key)) {
        SetKeyStatus(U(key.empty() ? kKeyNone : kKeyBadForm));
        return;
    }
    if (!IsAbsoluteHttpUrl(location)) {
        SetKeyStatus(U(kSettingsKeyLocationNotHttp));
        return;
    }
    m_checking = true;
    SetKeyStatus(U(kKeyChecking));
    EnableParts();
    m_keyWorker.RunFor<KeyCheck>(
        [key, location, site = Typed(IDC_BLOG_URL)](const std::atomic<bool>* cancel) {
            HttpRequest request = MakeKeyCheckRequest(location);
            request.cancel = cancel;
            const ExchangeResult answer = ExchangeInMemory(request);
            return JudgeKeyFile(answer.outcome, answer.body, key, location, PingSubject{location, site, ""});
        },
        [this, location](KeyCheck check) {
            m_checking = false;
            EnableParts();
            std::string text;
            // Each problem becomes one status sentence; a missing file also names the HTTP status
            // that was returned.
            switch (check.problem) {
                case KeyFileProblem::None: text = kKeyGood; break;
                case KeyFileProblem::Missing:
                    text = std::string(kKeyMissing) + "（HTTP " + std::to_string(check.result.httpStatus) +
                           "）。下のとおり公開してください。";
                    break;
                case KeyFileProblem::WrongContent: text = kKeyWrong; break;
                case KeyFileProblem::Unreachable: {
                    Failure fetch = *check.result.failure;
                    fetch.step = FailureStep::Exchange;  // the key file's part is told around it
                    text = std::string(kKeyUnreachable) + "（" + JapaneseFailure(fetch, TargetKind::IndexNow) +
                           "）。場所のURLを確かめてください。";
                    break;
                }
            }
            // What was checked is named, since the fields may have changed meanwhile.
            SetKeyStatus(U(text));
            // Set after SetKeyStatus, which clears any tooltip; it holds the checked location, the
            // status and the details of the exchange.
            Ctrl<wxStaticText>(*this, IDC_KEY_STATUS).SetToolTip(U(location + "\n" + text + "\n" + JapaneseDetail(check.result)));
        });
}

// Takes a feed recorded elsewhere for this blog. It is ignored when it is for another site or when
// the user has touched the feed here. Only the feed fields are copied, never the key.
void CBlogSettingsDlg::FeedRecorded(const std::string& siteUtf8, const AnnounceBlog& entry) {
    if (siteUtf8 != m_site || m_feedTouched) return;
    m_entry.feed = entry.feed;
    m_entry.feedSource = entry.feedSource;
    m_entry.hubs = entry.hubs;
    m_entry.self = entry.self;
    ShowFeed();
}

// A read is needed only for a typed feed in Set mode that differs from a stored Set feed, has no
// read for this exact URL, and has not already failed a read the user chose to save past.
bool CBlogSettingsDlg::NeedsRead() const {
    if (ModeShown() != Mode::Set || !SiteUsable()) return false;
    const std::string typed = Typed(IDC_FEED_URL);
    if (m_entry.feedSource == FeedSource::Set && typed == m_entry.feed) return false;
    return !(m_read && m_readUrl == typed) && !m_saveUnread;
}

// Returns only what differs from the stored entry; with an unusable site it returns no change at
// all.
SettingsChange CBlogSettingsDlg::Change() const {
    SettingsChange change;
    if (!SiteUsable()) return change;
    FeedChange& feed = change.feed;
    const FeedSource source = m_entry.feedSource;
    switch (ModeShown()) {
        case Mode::Auto:
            // A finding for another site than the one now typed is not used.
            if (m_finding && m_findingSite == Typed(IDC_BLOG_URL)) {
                feed.kind = FeedChange::Kind::Found;
                feed.finding = *m_finding;
            } else if (source == FeedSource::Set || source == FeedSource::None) {
                feed.kind = FeedChange::Kind::Unknown;
            }
            break;
        case Mode::Set: {
            const std::string typed = Typed(IDC_FEED_URL);
            if (source == FeedSource::Set && typed == m_entry.feed) break;
            feed.kind = FeedChange::Kind::Set;
            feed.url = typed;
            // A read result is passed along only when it was made for this URL.
            if (m_read && m_readUrl == typed) feed.read = m_read;
            break;
        }
        case Mode::None:
            if (source != FeedSource::None) feed.kind = FeedChange::Kind::None;
            break;
    }
    // Compared as raw text, so an emptied field becomes an empty key or location in the change.
    const std::string key = Typed(IDC_KEY), location = Typed(IDC_KEY_LOCATION);
    if (key != m_entry.indexNowKey) change.key = key;
    if (location != m_entry.indexNowKeyLocation) change.keyLocation = location;
    return change;
}

bool CBlogSettingsDlg::modified() const {
    return Typed(IDC_BLOG_TITLE) != m_title || Typed(IDC_BLOG_URL) != m_site || Change().any() ||
           m_post->Change().any();
}

// Checks the fields in order and stops at the first problem, showing its message and focusing its
// field. On success the title and site also come back converted by CheckBlogField into the cp932
// fields.
std::optional<BlogSettingsEdit> CBlogSettingsDlg::Checked() {
    auto refuse = [this](const std::string& message, int id) -> std::optional<BlogSettingsEdit> {
        ShowMessage(message);
        Ctrl<wxWindow>(*this, id).SetFocus();
        return std::nullopt;
    };
    BlogSettingsEdit edit;
    edit.titleUtf8 = Typed(IDC_BLOG_TITLE);
    edit.siteUtf8 = Typed(IDC_BLOG_URL);
    struct Field {
        const std::string& text;
        BlogField field;
        int id;
        std::string& cp932;
    } fields[] = {{edit.titleUtf8, BlogField::Title, IDC_BLOG_TITLE, edit.titleCp932},
                  {edit.siteUtf8, BlogField::Url, IDC_BLOG_URL, edit.siteCp932}};
    for (Field& f : fields) {
        if (HasControlCharacter(f.text)) return refuse(FieldNameJapanese(f.field) + std::string(kSettingsControlChar), f.id);
        auto check = CheckBlogField(f.text, f.field);
        if (!check) return refuse(RefusalJapanese(check.error()), f.id);
        f.cp932 = std::move(*check);
    }
    // A new site URL must be one that can be announced, as `blogs add` has it; one
    // stored before (made on Windows, say) may stay as it is.
    if (edit.siteUtf8 != m_site && !edit.siteUtf8.empty() && !IsAbsoluteHttpUrl(edit.siteUtf8))
        return refuse(kSettingsUrlNotHttp, IDC_BLOG_URL);
    // With an unusable site these controls are disabled, so their contents are not checked.
    if (SiteUsable()) {
        if (ModeShown() == Mode::Set && !IsAbsoluteHttpUrl(Typed(IDC_FEED_URL)))
            return refuse(kSettingsFeedNotHttp, IDC_FEED_URL);
        const std::string key = Typed(IDC_KEY), location = Typed(IDC_KEY_LOCATION);
        if (!key.empty() && !IsIndexNowKey(key)) return refuse(kSettingsKeyBad, IDC_KEY);
        if (!location.empty() && !IsAbsoluteHttpUrl(location)) return refuse(kSettingsKeyLocationNotHttp, IDC_KEY_LOCATION);
        if (auto refusal = m_post->Refusal()) return refuse(*refusal, IDC_POST_TEMPLATE);
    }
    edit.change = Change();
    edit.post = m_post->Change();
    return edit;
}

// Checked runs before any read, so a feed is never read for input that would be refused anyway.
void CBlogSettingsDlg::SaveAsked() {
    if (m_looking || m_reading || m_baselineReading) return;
    if (!Checked()) return;
    if (NeedsRead()) {
        // A feed of the user's is read first, as `blogs set --feed` does, for its hubs.
        m_readUrl = Typed(IDC_FEED_URL);
        m_read.reset();
        m_reading = true;
        EnableParts();
        ShowFeed();
        m_feedWorker.RunFor<FeedFetch>(
            [url = m_readUrl](const std::atomic<bool>* cancel) { return FetchFeed(url, {}, cancel); },
            [this](FeedFetch read) {
                m_reading = false;
                const bool ok = static_cast<bool>(read);
                m_read = std::move(read);
                EnableParts();
                ShowFeed();
                // One that could not be read is saved only when asked again.
                if (ok) {
                    Finish();
                } else {
                    m_saveUnread = true;
                }
            });
        return;
    }
    Finish();
}

// A baseline is read only when an account is being attached and the feed stays as stored; a stored
// None source or an empty feed URL gives none.
std::optional<std::string> CBlogSettingsDlg::BaselineFeed() const {
    // A feed found or set here was read here, if at all; an unknown one has no items yet.
    if (!m_post->AttachesNew() || Change().feed.kind != FeedChange::Kind::Keep) return std::nullopt;
    if (m_entry.feedSource == FeedSource::None || m_entry.feed.empty()) return std::nullopt;
    return m_entry.feed;
}

// In order: the read of a typed feed, then the feed read during a look, then a baseline fetch made
// for the same URL.
std::optional<FeedFetch> CBlogSettingsDlg::BaselineRead() const {
    if (!m_post->AttachesNew()) return std::nullopt;
    const FeedChange feed = Change().feed;
    if (feed.kind == FeedChange::Kind::Set) return feed.read;
    if (feed.kind == FeedChange::Kind::Found) return feed.finding.feed;
    if (m_baselineRead && BaselineFeed() == m_baselineUrl) return m_baselineRead;
    return std::nullopt;
}

// Finish is entered again after the async reads, so Checked runs again on the fields as they are
// now. An unchanged dialog closes without calling save.
void CBlogSettingsDlg::Finish() {
    std::optional<BlogSettingsEdit> edit = Checked();
    if (!edit) return;
    if (!modified()) {
        Destroy();
        return;
    }
    // An account attached now takes the feed's items at this moment as its baseline, as
    // `blogs set --post-to` does; one that cannot be read leaves the items known.
    if (auto feed = BaselineFeed(); feed && !(m_baselineRead && m_baselineUrl == *feed)) {
        m_baselineUrl = *feed;
        m_baselineReading = true;
        EnableParts();
        m_feedWorker.RunFor<FeedFetch>(
            [url = *feed](const std::atomic<bool>* cancel) { return FetchFeed(url, {}, cancel); },
            [this](FeedFetch read) {
                m_baselineReading = false;
                m_baselineRead = std::move(read);
                EnableParts();
                Finish();
            });
        return;
    }
    edit->baselineRead = BaselineRead();
    // The dialog closes only when a save callback exists and it returns true; otherwise it stays
    // open with its edits.
    if (m_save && m_save(*edit)) Destroy();
}

// Closing asks for confirmation only when something differs from what was stored.
void CBlogSettingsDlg::CloseAsked() {
    if (modified() && ShowMessage(kSettingsUnsaved, MsgButtons::YesNo) != MsgAnswer::Yes) return;
    Destroy();
}

// These accessors return what the dialog shows now; feedStatus and keyStatus give the full text
// kept before wrapping.
wxString CBlogSettingsDlg::feedStatus() const { return m_feedStatus; }
wxString CBlogSettingsDlg::postPreview() const { return m_post->previewText(); }
wxString CBlogSettingsDlg::postCounts() const { return m_post->countsText(); }
wxString CBlogSettingsDlg::keyStatus() const { return m_keyStatus; }
wxString CBlogSettingsDlg::publishText() const { return Ctrl<wxTextCtrl>(*this, IDC_KEY_PUBLISH).GetValue(); }

// Copies the hubs as listed in the control, in the order ShowFeed added them.
std::vector<wxString> CBlogSettingsDlg::hubs() const {
    const auto& list = Ctrl<wxListBox>(*this, IDC_FEED_HUBS);
    std::vector<wxString> out;
    for (unsigned i = 0; i < list.GetCount(); ++i) out.push_back(list.GetString(i));
    return out;
}

}  // namespace corvalle
