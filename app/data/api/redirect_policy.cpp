/*
 * Decides, one answer at a time, whether a request follows a redirect and what the next request
 * is. follow() checks the count, lets target() vet the Location, and compares origins to refuse
 * the hop or drop credentials. Only then does it update the method, URL and count.
 */
#include "data/api/redirect_policy.h"

namespace {
// The port assumed when a URL names none: 443 for https, 80 for anything else.
int defaultPort(const QUrl& url) {
    return url.scheme().compare(u"https", Qt::CaseInsensitive) == 0 ? 443 : 80;
}
} // namespace

RedirectPolicy::RedirectPolicy(QUrl url, QByteArray method, Reach reach)
    : url_(std::move(url)), method_(std::move(method)), reach_(reach) {}

bool RedirectPolicy::follow(int status, const QByteArray& location) {
    // Cleared first so that refused() describes only the latest answer.
    refused_.reset();
    // Once kMaxRedirects hops have been followed, a further redirect answer is final and is not
    // marked refused.
    if (redirects_ >= kMaxRedirects)
        return false;
    const std::optional<QUrl> next = target(url_, status, location);
    if (!next)
        return false;
    // 303, and 301/302 after anything but a GET, continue as a GET without body, as browsers do;
    // 307 and 308 repeat the request as it was.
    const bool becomesGet = status == 303 || ((status == 301 || status == 302) &&
                                              method_ != "GET" && method_ != "HEAD");
    if (!sameOrigin(url_, *next)) {
        // What was sent for one host (an e-mail address and password) goes to no other.
        const bool carriesBody = sendsBody_ && !becomesGet && method_ != "GET" && method_ != "HEAD";
        if (reach_ == Reach::SameOrigin || carriesBody) {
            refused_ = *next;
            return false;
        }
        // Nor does a login.
        sendsCredentials_ = false;
    }
    if (becomesGet) {
        method_ = "GET";
        sendsBody_ = false;
    }
    url_ = *next;
    ++redirects_;
    return true;
}

std::optional<QUrl> RedirectPolicy::target(const QUrl& from, int status,
                                           const QByteArray& location) {
    const bool redirect =
        status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
    if (!redirect || location.isEmpty())
        return std::nullopt;
    const QUrl target = from.resolved(QUrl::fromEncoded(location));
    const QString scheme = target.scheme().toLower();
    if (!target.isValid() || (scheme != u"http" && scheme != u"https"))
        return std::nullopt;
    // A downgrade from https to http is refused; a move from http to https is allowed.
    if (from.scheme().compare(u"https", Qt::CaseInsensitive) == 0 && scheme == u"http")
        return std::nullopt;
    return target;
}

bool RedirectPolicy::sameOrigin(const QUrl& a, const QUrl& b) {
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0 &&
           a.host().compare(b.host(), Qt::CaseInsensitive) == 0 &&
           a.port(defaultPort(a)) == b.port(defaultPort(b));
}
