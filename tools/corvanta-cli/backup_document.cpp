/*
 * Turns the bytes of a backup file into settings plus the model and serial they came from. Checks
 * run from the document's kind to its version to each value, and the first failure throws, so a
 * caller gets a complete backup or none.
 */
#include "backup_document.h"

#include "exit_status.h"
#include "output.h"

#include <QJsonDocument>
#include <QJsonObject>

BackupDocument parseBackup(const QByteArray& bytes, const std::string& path)
{
    QJsonParseError parseError {};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    // Invalid JSON gives an empty object, so the lookups below can run before the parse error is
    // considered.
    const QJsonObject root = document.object();
    if (parseError.error != QJsonParseError::NoError || root.value("kind").toString() != BackupKind
        || !root.value("settings").isObject())
        throw UsageError("\"" + path + "\" is not a settings backup made with \"corvanta-cli backup\".");
    // A missing or non-numeric version reads as 0. Older versions are accepted.
    if (root.value("version").toInt() > BackupVersion)
        throw UsageError("\"" + path + "\" was written by a newer corvanta-cli (backup version "
            + std::to_string(root.value("version").toInt()) + ").");
    BackupDocument backup;
    Kestrum::KeyValStore& settings = backup.settings;
    const QJsonObject values = root.value("settings").toObject();
    for (auto it = values.begin(); it != values.end(); ++it) {
        // One value of another type rejects the whole file instead of being converted or dropped.
        if (!it.value().isString())
            throw UsageError("\"" + path + "\": the setting " + fromQString(it.key()) + " is not a text.");
        settings.emplace(fromQString(it.key()), fromQString(it.value().toString()));
    }
    // The identity fields beside the settings name the printer; the identity
    // settings inside say the same in a backup that was not edited by hand.
    const auto identity = [&](const char* field, const char* key) {
        // A missing, empty or non-text field falls back to the setting, and then to an empty
        // string. The settings must therefore be filled before this is called.
        const QString named = root.value(field).toString();
        if (!named.isEmpty())
            return fromQString(named);
        const auto found = settings.find(key);
        return found == settings.end() ? std::string() : found->second;
    };
    backup.model = identity("model", "id-model-name");
    backup.serial = identity("serial", "id-printer-serial");
    return backup;
}
