#include "backup_document.h"

#include "exit_status.h"
#include "output.h"

#include <QJsonDocument>
#include <QJsonObject>

Kestrum::KeyValStore parseBackup(const QByteArray& bytes, const std::string& path)
{
    QJsonParseError parseError {};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    const QJsonObject root = document.object();
    if (parseError.error != QJsonParseError::NoError || root.value("kind").toString() != BackupKind
        || !root.value("settings").isObject())
        throw UsageError("\"" + path + "\" is not a settings backup made with \"corvanta-cli backup\".");
    if (root.value("version").toInt() > BackupVersion)
        throw UsageError("\"" + path + "\" was written by a newer corvanta-cli (backup version "
            + std::to_string(root.value("version").toInt()) + ").");
    Kestrum::KeyValStore settings;
    const QJsonObject values = root.value("settings").toObject();
    for (auto it = values.begin(); it != values.end(); ++it) {
        if (!it.value().isString())
            throw UsageError("\"" + path + "\": the setting " + fromQString(it.key()) + " is not a text.");
        settings.emplace(fromQString(it.key()), fromQString(it.value().toString()));
    }
    return settings;
}
