#pragma once

#include <QByteArray>
#include <QUrl>

#include <optional>

// The redirects one request follows, for the platform service's API and for package downloads:
// 301, 302, 303, 307 and 308 whose Location resolves to an http(s) URL, never from https back to
// http, at most kMaxRedirects of them, and only as far as the request's reach. The answer to a
// redirect that is not followed is the final answer, except for one refused for where it points:
// that request has no answer.
class RedirectPolicy {
public:
    // Redirects followed for one request; the answer after that many is taken as it is.
    static constexpr int kMaxRedirects = 20;

    // Where redirects may lead. Whatever the reach, a body goes to no other origin than the one
    // it was sent to.
    enum class Reach {
        // The origin of the first request only.
        SameOrigin,
        // Any http(s) origin; credentials are dropped on leaving the first.
        AnyOrigin,
    };

    RedirectPolicy(QUrl url, QByteArray method, Reach reach);

    // The request to send now.
    const QUrl& url() const { return url_; }
    const QByteArray& method() const { return method_; }
    // Whether the original body goes along (not once a redirect turned the request into a GET).
    bool sendsBody() const { return sendsBody_; }
    // Whether credentials go along: only while every hop stayed at the origin they were meant for.
    bool sendsCredentials() const { return sendsCredentials_; }
    int redirects() const { return redirects_; }

    // Takes the answer to the current request. True when it is a redirect to follow; url(),
    // method() and the rest then describe the next request. False when the answer is final or
    // refused().
    bool follow(int status, const QByteArray& location);
    // Where the answer last given to follow() pointed, when it was a redirect refused for leaving
    // the origin it may not leave; the request then failed.
    const std::optional<QUrl>& refused() const { return refused_; }

    // Where a redirect answer from `from` points, when it is one that may be followed.
    static std::optional<QUrl> target(const QUrl& from, int status, const QByteArray& location);
    // Same scheme, host and port (default ports filled in).
    static bool sameOrigin(const QUrl& a, const QUrl& b);

private:
    QUrl url_;
    QByteArray method_;
    Reach reach_;
    std::optional<QUrl> refused_;
    bool sendsBody_ = true;
    bool sendsCredentials_ = true;
    int redirects_ = 0;
};
