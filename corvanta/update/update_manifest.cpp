/*
 * Turns the manifest text into an UpdateManifest, or into nothing at all. The total length is
 * checked first, then the form of the lines, then the set of keys and last each value, and the
 * first failure ends the parse, so a caller never sees a half-filled manifest.
 */
#include "update_manifest.h"

#include "versions_file.h"

#include <QHash>
#include <QList>
#include <QRegularExpression>

#include <algorithm>

namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isLowerHex(const QByteArray& text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return isDigit(c) || (c >= 'a' && c <= 'f'); });
}

} // namespace

std::optional<UpdateManifest> UpdateManifest::parse(const QByteArray& text)
{
    if (text.size() > maxBytes)
        return std::nullopt;
    QList<QByteArray> lines = text.split('\n');
    // split() returns at least one element even for empty text, so last() is valid.
    if (lines.last().isEmpty())
        lines.removeLast();
    QHash<QByteArray, QByteArray> fields;
    for (const QByteArray& line : lines) {
        const int equals = line.indexOf('=');
        // Refuses a line without "=", an empty key and a repeated key. Any further "=" belongs to
        // the value.
        if (equals <= 0 || fields.contains(line.left(equals)))
            return std::nullopt;
        fields.insert(line.left(equals), line.mid(equals + 1));
    }
    static const QList<QByteArray> keys { "package", "version", "size", "sha256" };
    // An equal count together with the presence of every key below leaves no room for unknown
    // fields.
    if (fields.size() != keys.size())
        return std::nullopt;
    for (const QByteArray& key : keys)
        if (!fields.contains(key))
            return std::nullopt;

    UpdateManifest manifest;
    manifest.package = QString::fromUtf8(fields.value("package"));
    // With no slash allowed and a letter or digit required first, the name cannot be a path such
    // as "../corvanta.deb".
    static const QRegularExpression packageName(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9][A-Za-z0-9._+-]{0,63}")));
    if (!packageName.match(manifest.package).hasMatch())
        return std::nullopt;

    manifest.version = QString::fromUtf8(fields.value("version"));
    if (!VersionsFile::isVersionText(manifest.version))
        return std::nullopt;

    const QByteArray size = fields.value("size");
    // Digits alone exclude signs and blanks, and twelve of them always fit a qint64, so the
    // conversion cannot overflow.
    if (size.isEmpty() || size.size() > 12 || !std::all_of(size.begin(), size.end(), isDigit))
        return std::nullopt;
    manifest.size = size.toLongLong();
    if (manifest.size <= 0 || manifest.size > maxPackageBytes)
        return std::nullopt;

    const QByteArray digest = fields.value("sha256");
    if (digest.size() != 64 || !isLowerHex(digest))
        return std::nullopt;
    manifest.sha256 = QByteArray::fromHex(digest);
    return manifest;
}
