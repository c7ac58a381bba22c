/*
 * Downloads the body of one GET into the caller's device and reports a failure as text.
 * httpFetch() builds a Transfer, whose run() sends the request and waits in a local event loop
 * while the reply's signals drive the work: redirects are judged, arriving bytes go to receive(),
 * and a timer watches for silence. Once the loop ends, finish() takes what is left and compares
 * lengths. The handlers share one failure text: the first message put there stands, and receive()
 * and finish() do nothing more once it is set.
 */
#include "http_fetch.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

namespace {

// Transfer is no QObject and has no tr() of its own, so the messages share this fixed translation
// context.
QString tr(const char* text)
{
    return QCoreApplication::translate("HttpFetch", text);
}

// An error page is only read to let the reply finish with Qt's error code.
constexpr qint64 maxErrorPageBytes = 64 * 1024;

// URLs in messages are shown fully encoded, so a hostile path cannot carry
// markup into a dialog.
QString shown(const QUrl& url)
{
    return url.toString(QUrl::FullyEncoded | QUrl::RemoveUserInfo);
}

QString origin(const QUrl& url)
{
    return url.scheme() + QLatin1String("://") + url.host() + QLatin1Char(':')
        + QString::number(url.port(url.scheme() == QLatin1String("https") ? 443 : 80));
}

bool mayRedirect(const QUrl& configured, const QUrl& target)
{
    if (target.scheme() == QLatin1String("https"))
        return true;
    return configured.scheme() == QLatin1String("http") && origin(target) == origin(configured);
}

// The state of one transfer, driven by the reply's signals.
class Transfer {
public:
    Transfer(const QUrl& url, QIODevice& sink, const FetchLimits& limits)
        : url(url)
        , sink(sink)
        , limits(limits)
    {
    }

    QString run();

private:
    void fail(const QString& message);
    QString statusMessage(QNetworkReply::NetworkError code) const;
    bool lengthAcceptable();
    void receive();
    void finish();
    qint64 announcedLength() const;
    int status() const;
    // Zero is a known length too: exactBytes 0 allows an empty body only, whatever maxBytes says.
    qint64 allowed() const { return limits.exactBytes >= 0 ? limits.exactBytes : limits.maxBytes; }

    const QUrl url;
    // Owned by the caller, who must have it open for writing before run() starts.
    QIODevice& sink;
    const FetchLimits limits;
    QNetworkReply* reply = nullptr;
    QTimer stallTimer;
    bool lengthChecked = false;
    // Bytes read from a 200 answer, counted before they are written to the sink.
    qint64 received = 0;
    qint64 discarded = 0;
    QString failure;
};

QString Transfer::run()
{
    auto* manager = new QNetworkAccessManager;
    QNetworkRequest request(url);
    // Under this policy Qt holds each redirect until redirectAllowed() is emitted, which gives the
    // handler below its chance to refuse.
    request.setAttribute(
        QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setMaximumRedirectsAllowed(maxRedirects);
    // Compressed answers would be inflated past every length we check.
    request.setRawHeader("Accept-Encoding", "identity");
    reply = manager->get(request);
    // The reply holds at most this much before we take it; the rest waits in the socket.
    reply->setReadBufferSize(64 * 1024);

    stallTimer.setSingleShot(true);
    QObject::connect(&stallTimer, &QTimer::timeout, reply, [this] {
        fail(tr("The update server sent nothing for %1 seconds, so the transfer of %2 was cancelled. Check "
                "the network connection and try again.")
                 .arg(limits.stallTimeoutMs / 1000.0)
                 .arg(shown(url)));
    });
    // Restarting the timer makes the limit one on silence, not on total time: with 30000 ms, a
    // server sending something every 20 seconds is never cut off.
    const auto progress = [this] { stallTimer.start(limits.stallTimeoutMs); };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, &stallTimer, progress);
    QObject::connect(reply, &QNetworkReply::redirected, reply, [this, progress](const QUrl& target) {
        progress();
        if (mayRedirect(url, target)) {
            emit reply->redirectAllowed();
            return;
        }
        fail(tr("Error - %1 - The update server redirected %2 to %3, which is not HTTPS, so the redirect was "
                "not followed. Ask the server's operator to serve updates over HTTPS.")
                 .arg(QNetworkReply::InsecureRedirectError)
                 .arg(shown(url), shown(target)));
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [this, progress] {
        progress();
        receive();
    });

    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    stallTimer.start(limits.stallTimeoutMs);
    // If the reply has already finished, its signal will not come again and the loop would never
    // quit.
    if (!reply->isFinished())
        loop.exec();
    stallTimer.stop();
    finish();
    reply->deleteLater();
    manager->deleteLater();
    return failure;
}

// Aborting makes the reply report an error and finish, which ends the loop in run(); the message
// is stored first, so finish() finds it and keeps it.
void Transfer::fail(const QString& message)
{
    if (failure.isEmpty())
        failure = message;
    reply->abort();
}

int Transfer::status() const
{
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

// Gives -1 when the server sent no usable Content-Length.
qint64 Transfer::announcedLength() const
{
    bool known = false;
    const qint64 length = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
    return known ? length : -1;
}

QString Transfer::statusMessage(QNetworkReply::NetworkError code) const
{
    return tr("Error - %1 - The update server answered %2 with HTTP status %3 instead of the file. Check the "
              "update server address, or try again later.")
        .arg(code)
        .arg(shown(url))
        .arg(status());
}

// Judges the announced length once, before the first byte is written. With exactBytes 1000, an
// announced 900 or 1001 is refused; an unknown length passes here and is left to the counting in
// receive() and finish().
bool Transfer::lengthAcceptable()
{
    if (lengthChecked)
        return true;
    lengthChecked = true;
    const qint64 announced = announcedLength();
    if (announced > allowed()
        || (limits.exactBytes >= 0 && announced >= 0 && announced != limits.exactBytes)) {
        fail(tr("The update server announced %1 bytes for %2, but %3 bytes were expected, so nothing was "
                "downloaded. Tell the server's operator.")
                 .arg(announced)
                 .arg(shown(url))
                 .arg(allowed()));
        return false;
    }
    return true;
}

// Runs on each readyRead and once more from finish(), so it must cope with having nothing to read.
void Transfer::receive()
{
    if (!failure.isEmpty())
        return;
    if (status() != 200) {
        // Qt names the error only once the answer has ended, so a short error
        // page is read to its end and dropped; a long one is cut off.
        discarded += reply->skip(reply->bytesAvailable());
        // Qt's own error code is not there yet, so one is chosen by status: 503 gives the server
        // error, 404 the content error.
        if (discarded > maxErrorPageBytes)
            fail(statusMessage(
                status() >= 500 ? QNetworkReply::UnknownServerError : QNetworkReply::UnknownContentError));
        return;
    }
    if (!lengthAcceptable())
        return;
    while (reply->bytesAvailable() > 0) {
        const QByteArray chunk = reply->read(64 * 1024);
        received += chunk.size();
        // Checked before the write, so the sink never gets more than allowed() bytes.
        if (received > allowed()) {
            fail(tr("The update server sent more than %1 bytes for %2, so the transfer was stopped. Tell the "
                    "server's operator.")
                     .arg(allowed())
                     .arg(shown(url)));
            return;
        }
        // A short write counts as a failure too, since the rest of the chunk would be lost.
        if (sink.write(chunk) != chunk.size()) {
            fail(tr("The download of %1 could not be written: %2. Free some disk space and try again.")
                     .arg(shown(url), sink.errorString()));
            return;
        }
    }
}

void Transfer::finish()
{
    if (!failure.isEmpty())
        return;
    if (!reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid()) {
        // No answer at all: the connection, the name lookup or TLS failed.
        failure = tr("Error - %1 - %2").arg(reply->error()).arg(reply->errorString());
        return;
    }
    // Takes bytes still buffered when the reply finished, and gives an empty body its length
    // check, as no readyRead may have come for it.
    receive();
    if (!failure.isEmpty())
        return;
    // A status such as 204 is no error to Qt, so a code is supplied for the message.
    if (status() != 200) {
        failure = statusMessage(
            reply->error() != QNetworkReply::NoError ? reply->error() : QNetworkReply::UnknownContentError);
        return;
    }
    // The status was 200, but the transfer broke off afterwards.
    if (reply->error() != QNetworkReply::NoError) {
        failure = tr("Error - %1 - %2").arg(reply->error()).arg(reply->errorString());
        return;
    }
    // With 1000 bytes announced and 600 received, the transfer fails. If neither length is known,
    // the end of the reply is taken as the end of the body.
    const qint64 announced = announcedLength();
    if ((announced >= 0 && received != announced)
        || (limits.exactBytes >= 0 && received != limits.exactBytes)) {
        failure = tr("The update server sent %1 bytes for %2 where %3 were announced. The transfer was "
                     "incomplete or damaged; try again.")
                      .arg(received)
                      .arg(shown(url))
                      .arg(announced >= 0 ? announced : limits.exactBytes);
    }
}

} // namespace

// After a failure the sink may hold part of the body; discarding it is up to the caller.
QString httpFetch(const QUrl& url, QIODevice& sink, const FetchLimits& limits)
{
    return Transfer(url, sink, limits).run();
}
