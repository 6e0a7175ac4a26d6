/*
 * Builds the text an account would post for a link without posting it. It picks Bluesky's length
 * rules or the Mastodon instance's own limits. The page must answer 200, and its card gives the
 * title and description. ComposePost then fits them into the template, and any step that fails
 * fills `problem` and leaves `text` empty.
 */
#include "post_preview.h"

#include "discovery.h"
#include "http_headers.h"
#include "link_card.h"
#include "mastodon.h"
#include "post_text.h"

namespace corvalle {

PostPreview PreviewPost(const SocialAccount& account, const std::string& postTemplate, const std::string& blogUtf8,
                        const std::string& link, const RunTimeLimit& limit, std::int64_t now) {
    PostPreview preview;
    NetworkLength length = BlueskyLength();
    if (account.kind == AccountKind::Mastodon) {
        // Fetching the limits needs the instance to answer; a failure stops the preview here.
        auto limits = MastodonClient(account.instance, limit).Limits(static_cast<std::time_t>(now));
        if (!limits) {
            preview.problem = "the instance's limits cannot be read: " + ApiFailureText(limits.error());
            return preview;
        }
        length = MastodonLength(limits->maxCharacters, limits->charactersPerUrl);
    }
    HttpRequest request = MakePageRequest(link);
    limit.Bound(request);
    const ExchangeResult page = ExchangeInMemory(request);
    // A transfer that did not complete reports its message, and a completed one reports its HTTP
    // status.
    if (!page.outcome.completed() || page.outcome.status != 200) {
        preview.problem = "its page does not answer 200 yet (" +
                          (page.outcome.completed() ? "HTTP " + std::to_string(page.outcome.status) : page.outcome.message) + ")";
        return preview;
    }
    // The URL after redirects, when known, is the base for reading the card, and the charset comes
    // from the Content-Type header.
    const LinkCard card = ReadLinkCard(page.body, page.outcome.finalUrl.empty() ? link : page.outcome.finalUrl,
                                       MediaTypeParameter(page.outcome.contentType, "charset"));
    // An empty template means the default, the same way a blog's entry stores it.
    auto post = ComposePost(postTemplate.empty() ? kDefaultPostTemplate : postTemplate,
                            {card.title, link, blogUtf8, card.description}, length);
    // ComposePost gives nothing when the text cannot fit even with the title dropped.
    if (!post) {
        preview.problem = "the post does not fit even without the title: the link or the template is too long";
        return preview;
    }
    preview.text = post->text;
    return preview;
}

}  // namespace corvalle
