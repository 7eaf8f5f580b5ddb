#pragma once

#include <QByteArray>
#include <QUrl>

#include <optional>

// The redirects one request follows, the same for the platform service's API and for package
// downloads: 301, 302, 303, 307 and 308 whose Location resolves to an http(s) URL, never from
// https back to http, at most kMaxRedirects of them. The answer to a redirect that is not followed
// is the final answer.
class RedirectPolicy {
public:
    // Redirects followed for one request; the answer after that many is taken as it is.
    static constexpr int kMaxRedirects = 20;

    RedirectPolicy(QUrl url, QByteArray method);

    // The request to send now.
    const QUrl& url() const { return url_; }
    const QByteArray& method() const { return method_; }
    // Whether the original body goes along (not once a redirect turned the request into a GET).
    bool sendsBody() const { return sendsBody_; }
    // Whether credentials go along: only while every hop stayed at the origin they were meant for.
    bool sendsCredentials() const { return sendsCredentials_; }
    int redirects() const { return redirects_; }

    // Takes the answer to the current request. True when it is a redirect to follow; url(),
    // method() and the rest then describe the next request. False when the answer is final.
    bool follow(int status, const QByteArray& location);

    // Where a redirect answer from `from` points, when it is one that may be followed.
    static std::optional<QUrl> target(const QUrl& from, int status, const QByteArray& location);
    // Same scheme, host and port (default ports filled in).
    static bool sameOrigin(const QUrl& a, const QUrl& b);

private:
    QUrl url_;
    QByteArray method_;
    bool sendsBody_ = true;
    bool sendsCredentials_ = true;
    int redirects_ = 0;
};
