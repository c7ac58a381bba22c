#include "recording_reader.h"

#include "frame_cutter.h"

#include <veracomms/veracomms.h>

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>
#include <set>

namespace recordings {

namespace {

// The header holds a few names and versions.
constexpr qint64 MaxHeaderLine = 64 * 1024;

QString tr(const char* text)
{
    return QCoreApplication::translate("RecordingReader", text);
}

bool wholeNumber(const QJsonValue& value, double most, std::uint64_t& out)
{
    if (!value.isDouble())
        return false;
    const double number = value.toDouble();
    if (!(number >= 0 && number <= most) || std::floor(number) != number)
        return false;
    out = std::uint64_t(number);
    return true;
}

class LineReader {
public:
    LineReader(QIODevice& in, Recording& recording)
        : in(in)
        , recording(recording)
    {
    }

    bool read(QString* problem)
    {
        QByteArray line;
        if (!nextLine(MaxHeaderLine, line, problem))
            return false;
        if (line.isEmpty())
            return fail(problem, tr("the file is empty; a recording starts with its header line"));
        if (!header(line, problem))
            return false;
        const qint64 most = maxLineLength(recording.header.payloadLimit);
        while (nextLine(most, line, problem)) {
            if (line.isEmpty())
                return true;
            if (!entry(line, problem))
                return false;
        }
        return false;
    }

private:
    bool fail(QString* problem, const QString& what)
    {
        *problem = tr("Line %1: %2.").arg(number).arg(what);
        return false;
    }

    // An empty `line` at the end of the file.
    bool nextLine(qint64 most, QByteArray& line, QString* problem)
    {
        ++number;
        line.clear();
        if (in.atEnd())
            return true;
        // Read in pieces: readLine(n) sets n bytes aside first, and the most a
        // line may hold runs to tens of MiB while most lines hold a few hundred.
        constexpr qint64 Piece = 64 * 1024;
        while (!line.endsWith('\n') && line.size() <= most && !in.atEnd()) {
            const QByteArray piece = in.readLine(std::min(Piece, most + 2 - line.size()));
            if (piece.isEmpty())
                return fail(problem, tr("cannot be read: %1").arg(in.errorString()));
            line += piece;
        }
        if (!line.endsWith('\n')) {
            if (line.size() > most)
                return fail(problem,
                    tr("longer than %1 bytes, more than any line of a recording with its "
                       "payload limit holds")
                        .arg(most));
            return fail(problem, tr("cut off before its end; the recording was not written to its end"));
        }
        line.chop(1);
        if (line.size() > most)
            return fail(problem,
                tr("longer than %1 bytes, more than any line of a recording with its payload limit holds")
                    .arg(most));
        if (line.isEmpty())
            return fail(problem, tr("is empty; every line of a recording holds one JSON object"));
        return true;
    }

    bool object(const QByteArray& line, QJsonObject& out, QString* problem)
    {
        QJsonParseError error {};
        const QJsonDocument document = QJsonDocument::fromJson(line, &error);
        if (error.error != QJsonParseError::NoError || !document.isObject())
            return fail(problem, tr("not a JSON object (%1)").arg(error.errorString()));
        out = document.object();
        return true;
    }

    bool header(const QByteArray& line, QString* problem)
    {
        QJsonObject object;
        if (!this->object(line, object, problem))
            return false;
        if (object.value("format").toString() != QLatin1String(FormatName))
            return fail(
                problem, tr("not the header of a field recording (no \"format\": \"%1\")").arg(FormatName));
        std::uint64_t version = 0;
        if (!wholeNumber(object.value("version"), 1e9, version) || version != FormatVersion)
            return fail(problem,
                tr("a recording of format version %1; this program reads version %2")
                    .arg(object.value("version").toVariant().toString())
                    .arg(FormatVersion));
        Header& h = recording.header;
        if (!wholeNumber(object.value("payload-limit"), double(MaxPayloadLimit), h.payloadLimit))
            return fail(
                problem, tr("the payload limit is no number of bytes from 0 to %1").arg(MaxPayloadLimit));
        h.program = object.value("program").toString();
        h.library = object.value("library").toString();
        h.transport = object.value("transport").toString();
        h.printer = object.value("printer").toString();
        h.started = object.value("started").toString();
        return true;
    }

    bool milliseconds(const QJsonObject& object, std::int64_t& ms, QString* problem)
    {
        std::uint64_t value = 0;
        if (!wholeNumber(object.value("ms"), 1e15, value))
            return fail(problem, tr("\"ms\" is no number of milliseconds"));
        if (std::int64_t(value) < lastMs)
            return fail(problem, tr("its time, %1 ms, comes before the line above it").arg(value));
        ms = lastMs = std::int64_t(value);
        return true;
    }

    bool payload(const QJsonObject& object, Direction direction, Payload& out, QString* problem)
    {
        const double most = double(direction == Direction::Sent ? MaxSentPayload : MaxReceivedPayload);
        if (!wholeNumber(object.value("size"), most, out.size))
            return fail(problem,
                tr("the payload size is no number of bytes from 0 to %1, the most a frame in this direction "
                   "carries")
                    .arg(qint64(most)));
        const QString crc = object.value("crc32").toString();
        bool hex = crc.size() == 8;
        out.crc = hex ? crc.toUInt(&hex, 16) : 0;
        if (!hex)
            return fail(problem, tr("the payload's \"crc32\" is not 8 hexadecimal digits"));
        if (!object.contains("base64"))
            return true;
        if (out.size > recording.header.payloadLimit)
            return fail(problem,
                tr("a payload of %1 bytes is kept whole, over the recording's limit of %2")
                    .arg(out.size)
                    .arg(recording.header.payloadLimit));
        const QByteArray base64 = object.value("base64").toString().toLatin1();
        if (std::uint64_t(base64.size()) != (out.size + 2) / 3 * 4)
            return fail(
                problem, tr("the payload's base64 does not match its size of %1 bytes").arg(out.size));
        const auto decoded = QByteArray::fromBase64Encoding(base64, QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded || std::uint64_t(decoded.decoded.size()) != out.size)
            return fail(
                problem, tr("the payload's base64 does not match its size of %1 bytes").arg(out.size));
        if (Kestrum::crc32(decoded.decoded.constData(), std::size_t(decoded.decoded.size())) != out.crc)
            return fail(problem, tr("the payload does not match its checksum %1").arg(crc));
        out.bytes = decoded.decoded;
        out.kept = true;
        return true;
    }

    bool entry(const QByteArray& line, QString* problem)
    {
        QJsonObject object;
        if (!this->object(line, object, problem))
            return false;
        Entry entry;
        entry.line = number;
        if (object.contains("frame")) {
            Frame& frame = entry.frame;
            const QString direction = object.value("frame").toString();
            if (direction != QLatin1String("sent") && direction != QLatin1String("received"))
                return fail(problem, tr("a frame is \"sent\" or \"received\""));
            frame.direction = direction == QLatin1String("sent") ? Direction::Sent : Direction::Received;
            if (!milliseconds(object, frame.ms, problem))
                return false;
            if (!object.value("text").isString())
                return fail(problem, tr("the frame has no text"));
            frame.text = object.value("text").toString().toStdString();
            if (frame.text.size() > MaxFrameText)
                return fail(problem, tr("the frame's text is longer than %1 bytes").arg(MaxFrameText));
            if (object.contains("payload")
                && !(object.value("payload").isObject()
                    && payload(object.value("payload").toObject(), frame.direction, frame.payload, problem)))
                return problem->isEmpty() ? fail(problem, tr("the payload is no object")) : false;
            frame.checksumMatched = object.value("checksum-matched").toBool(true);
        } else if (object.contains("event")) {
            static const std::set<QString> kinds { "session-opened", "session-closed", "transfer-failed",
                "frame-cut-off", "bytes-skipped" };
            entry.isFrame = false;
            Event& event = entry.event;
            event.kind = object.value("event").toString();
            if (!kinds.count(event.kind))
                return fail(problem, tr("\"%1\" is no event of a recording").arg(event.kind.left(40)));
            if (!milliseconds(object, event.ms, problem))
                return false;
            event.direction = object.value("direction").toString();
            event.detail = object.value("detail").toString();
            event.transport = object.value("transport").toString();
        } else {
            return fail(problem, tr("neither a frame nor an event"));
        }
        recording.entries.push_back(std::move(entry));
        return true;
    }

    QIODevice& in;
    Recording& recording;
    int number = 0;
    std::int64_t lastMs = 0;
};

} // namespace

qint64 maxLineLength(std::uint64_t payloadLimit)
{
    // A text escaped as JSON at worst (\u00XX for each byte), the payload's
    // base64, and room for the names and numbers around them.
    return qint64(6 * MaxFrameText + (payloadLimit + 2) / 3 * 4 + 4096);
}

bool readRecording(QIODevice& in, Recording& recording, QString* problem)
{
    recording = Recording();
    problem->clear();
    return LineReader(in, recording).read(problem);
}

bool readRecordingFile(const QString& path, Recording& recording, QString* problem)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *problem = tr("Cannot read \"%1\": %2.").arg(path, file.errorString());
        return false;
    }
    return readRecording(file, recording, problem);
}

} // namespace recordings
