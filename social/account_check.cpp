/*
 * Checks a social account and opens Bluesky sessions synchronously, with blocking client calls.
 * OpenBlueskySession first refreshes the stored session. Only a refused refresh token leads to a
 * password login, and any session it gets is stored again. CheckAccount uses that for Bluesky; for
 * Mastodon it verifies the stored token with the instance. AccountProblemText turns either kind of
 * failure into text.
 */
#include "account_check.h"

#include "mastodon.h"

namespace corvalle {

std::string AccountProblemText(const AccountProblem& problem) {
    if (const auto* credential = std::get_if<CredentialFailure>(&problem)) return CredentialFailureText(*credential);
    return ApiFailureText(std::get<Failure>(problem));
}

tl::expected<BlueskySession, AccountProblem> OpenBlueskySession(const SocialAccount& account,
                                                                const CredentialStore& store,
                                                                const RunTimeLimit& limit, std::time_t now) {
    const BlueskyClient client(account.pds, limit);
    // Here, unlike during a run, a session that cannot be stored fails the call, even though the
    // network gave a valid one.
    auto keep = [&](const BlueskySession& session) -> tl::expected<BlueskySession, AccountProblem> {
        if (auto stored = store.Put(account.name, CredentialSlot::Session, session.ToText()); !stored)
            return tl::unexpected(AccountProblem(stored.error()));
        return session;
    };
    if (auto text = store.Get(account.name, CredentialSlot::Session))
        if (auto stored = BlueskySession::FromText(*text)) {
            auto refreshed = client.RefreshSession(*stored, now);
            if (refreshed) return keep(*refreshed);
            // Only a refused token calls for a new login; anything else would fail that too.
            const Failure& f = refreshed.error();
            // Unauthorized or HTTP 400 counts as a refused refresh token and falls through to a
            // login; any other failure is returned as it is.
            if (f.code != FailureCode::Unauthorized && !(f.code == FailureCode::HttpStatus && f.httpStatus == 400))
                return tl::unexpected(AccountProblem(f));
        }
    auto password = store.Get(account.name, CredentialSlot::Secret);
    if (!password) return tl::unexpected(AccountProblem(password.error()));
    auto created = client.CreateSession(account.handle, *password, now);
    if (!created) return tl::unexpected(AccountProblem(created.error()));
    return keep(*created);
}

tl::expected<std::string, AccountProblem> CheckAccount(const SocialAccount& account, const CredentialStore& store,
                                                       const RunTimeLimit& limit, std::time_t now) {
    if (account.kind == AccountKind::Bluesky) {
        auto session = OpenBlueskySession(account, store, limit, now);
        if (!session) return tl::unexpected(session.error());
        return "@" + session->handle + " (" + session->did + ")";
    }
    auto token = store.Get(account.name, CredentialSlot::Secret);
    if (!token) return tl::unexpected(AccountProblem(token.error()));
    auto who = MastodonClient(account.instance, limit).VerifyCredentials(*token, now);
    if (!who) return tl::unexpected(AccountProblem(who.error()));
    // The URL part is added only when the instance gave one.
    return "@" + who->acct + (who->url.empty() ? "" : " (" + who->url + ")");
}

}  // namespace corvalle
