/*
 * Turns a printer's settings into an indented JSON text and reads such a text back. Writing masks
 * each value on its way in and repeats model and serial beside the settings. Reading checks the
 * kind, the version and then each value, and stops at the first problem, so a document is accepted
 * only when every setting is a string. Texts cross between std::string and QString as UTF-8 in
 * both directions.
 */
#include "backup_document.h"

#include "secret_values.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("Backup", text);
}

QString fromStd(const std::string& text)
{
    return QString::fromUtf8(text.data(), int(text.size()));
}

std::string toStd(const QString& text)
{
    return text.toUtf8().toStdString();
}

// A missing key gives an empty string, so callers cannot tell it from a setting that is present
// but empty.
std::string valueOf(const Kestrum::KeyValStore& settings, const char* key)
{
    const auto found = settings.find(key);
    return found == settings.end() ? std::string() : found->second;
}

} // namespace

QByteArray backupText(const Kestrum::KeyValStore& settings)
{
    // The printer's texts as they were read, so a restore writes back exactly those.
    QJsonObject values;
    for (const auto& [key, value] : settings)
        values.insert(fromStd(key), fromStd(maskSecretValue(key, value)));
    const QJsonObject backup {
        { "kind", BackupKind },
        { "version", BackupVersion },
        { "created", QDateTime::currentDateTimeUtc().toString(Qt::ISODate) },
        { "model", fromStd(valueOf(settings, "id-model-name")) },
        { "serial", fromStd(valueOf(settings, "id-printer-serial")) },
        { "settings", values },
    };
    return QJsonDocument(backup).toJson(QJsonDocument::Indented);
}

Prepared<BackupDocument> parseBackup(const QByteArray& bytes, const QString& path)
{
    using Result = Prepared<BackupDocument>;
    QJsonParseError parseError {};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    // After a failed parse, or with an array at the top level, this is an empty object, so the
    // lookups below find nothing instead of needing checks of their own.
    const QJsonObject root = document.object();
    if (parseError.error != QJsonParseError::NoError || root.value("kind").toString() != BackupKind
        || !root.value("settings").isObject())
        return Result::refused(
            tr("\"%1\" is not a settings backup made with \"corvanta-cli backup\".").arg(path));
    // Only a version above BackupVersion is refused: while that is 1, a 2 is turned away. A
    // version that is missing or not a number reads as 0 and passes.
    if (root.value("version").toInt() > BackupVersion)
        return Result::refused(tr("\"%1\" was written by a newer corvanta-cli (backup version %2).")
                                   .arg(path, QString::number(root.value("version").toInt())));
    BackupDocument backup;
    Kestrum::KeyValStore& settings = backup.settings;
    const QJsonObject values = root.value("settings").toObject();
    for (auto it = values.begin(); it != values.end(); ++it) {
        // Nothing is converted: an unquoted 300 refuses the whole file and names its key.
        if (!it.value().isString())
            return Result::refused(tr("\"%1\": the setting %2 is not a text.").arg(path, it.key()));
        settings.emplace(toStd(it.key()), toStd(it.value().toString()));
    }
    // The identity fields beside the settings name the printer; the identity
    // settings inside say the same in a backup that was not edited by hand.
    const auto identity = [&](const char* field, const char* key) {
        // A field that is missing, not a string or empty reads as empty here and falls back to the
        // setting.
        const QString named = root.value(field).toString();
        return named.isEmpty() ? valueOf(settings, key) : toStd(named);
    };
    // This has to follow the loop, because the fallback searches the settings the loop fills.
    backup.model = identity("model", "id-model-name");
    backup.serial = identity("serial", "id-printer-serial");
    return Result::accepted(std::move(backup));
}
