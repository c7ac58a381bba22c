#include "recording_file.h"

#include "comparable_text.h"
#include "frame_cutter.h"

#include <veracomms/veracomms.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>

namespace recordings {

const char* directionName(Direction direction)
{
    return direction == Direction::Sent ? "sent" : "received";
}

RecordingFile::RecordingFile(const QString& path)
    : output(path, FileAccess::OwnerOnly, ReaderWait::Refuse)
{
}

bool RecordingFile::open(Header header, QString* problem)
{
    std::lock_guard<std::mutex> lock(mutex);
    if (header.payloadLimit > MaxPayloadLimit) {
        *problem = QCoreApplication::translate(
            "RecordingFile", "A recording keeps payloads of at most %1 bytes whole; choose a smaller limit.")
                       .arg(MaxPayloadLimit);
        return false;
    }
    if (!output.openToWriteAsItGoes(problem))
        return false;
    limit = header.payloadLimit;
    clock.start();
    const QJsonObject line { { "format", FormatName }, { "version", FormatVersion },
        { "program", header.program }, { "library", QString::fromUtf8(Kestrum::libraryVersion()) },
        { "transport", header.transport }, { "printer", header.printer },
        { "started", QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs) },
        { "payload-limit", double(limit) } };
    const QByteArray headerLine = QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n';
    open_ = output.append(headerLine.constData(), headerLine.size(), problem);
    return open_;
}

void RecordingFile::frame(Direction direction, const CutFrame& frame)
{
    QJsonObject line { { "frame", directionName(direction) },
        { "text", QString::fromStdString(recordedText(frame.text)) } };
    if (frame.payloadSeen > 0) {
        QJsonObject payload { { "size", double(frame.payloadSeen) },
            { "crc32", QString::asprintf("%08X", frame.payloadCrc) } };
        if (frame.payloadSeen <= limit && frame.payloadStart.size() == frame.payloadSeen)
            payload.insert("base64",
                QString::fromLatin1(QByteArray::fromRawData(
                    reinterpret_cast<const char*>(frame.payloadStart.data()), int(frame.payloadStart.size()))
                                        .toBase64()));
        line.insert("payload", payload);
    }
    if (!frame.checksumMatches())
        line.insert("checksum-matched", false);
    std::lock_guard<std::mutex> lock(mutex);
    writeLine(line);
}

void RecordingFile::event(
    const QString& kind, const QString& direction, const QString& detail, const QString& transport)
{
    QJsonObject line { { "event", kind } };
    if (!transport.isEmpty())
        line.insert("transport", transport);
    if (!direction.isEmpty())
        line.insert("direction", direction);
    if (!detail.isEmpty())
        line.insert("detail", detail);
    std::lock_guard<std::mutex> lock(mutex);
    writeLine(line);
}

void RecordingFile::writeLine(QJsonObject line)
{
    if (!open_ || !failure.isEmpty())
        return;
    // Stamped under the lock, so that times never go back from line to line.
    line.insert("ms", double(clock.elapsed()));
    const QByteArray withEnd = QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n';
    QString problem;
    if (!output.append(withEnd.constData(), withEnd.size(), &problem))
        failure = problem;
}

bool RecordingFile::finish(QString* problem)
{
    std::lock_guard<std::mutex> lock(mutex);
    if (!open_)
        return true;
    open_ = false;
    if (!failure.isEmpty()) {
        output.commit(nullptr, 0, problem);
        *problem = failure;
        return false;
    }
    return output.commit(nullptr, 0, problem);
}

} // namespace recordings
