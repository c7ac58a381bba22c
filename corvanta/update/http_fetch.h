// One GET against the update server, with everything a hostile or broken
// server could do to it bounded: only a 200 answer is taken; a redirect is
// followed only to HTTPS, or within the configured server's own origin when
// that server is plain HTTP, and only a few times; the body goes to the sink
// as it arrives (never held whole in memory), is cut off beyond `maxBytes`,
// and must be exactly as long as the server announced (and as `exactBytes`,
// when the caller knows the length from signed metadata).
#pragma once

#include <QString>
#include <QUrl>

class QIODevice;

struct FetchLimits {
    qint64 maxBytes = 0;
    qint64 exactBytes = -1; // -1: any length up to maxBytes
    int stallTimeoutMs = 30000; // a transfer that makes no progress for this long is cancelled
};

// Runs a nested event loop until the transfer ends. Returns the complete
// message for the user when it failed, an empty text when the whole body is
// in the sink. Nothing the server says is copied into the message.
QString httpFetch(const QUrl& url, QIODevice& sink, const FetchLimits& limits);

constexpr int maxRedirects = 3;
