#include "bundle_printer.h"

#include "secret_values.h"
#include "support_bundle.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace printersim {

namespace {

constexpr const char* BackupKind = "corvanta-cli settings backup";

bool jsonObject(const QByteArray& text, QJsonObject& object)
{
    QJsonParseError parseError {};
    const QJsonDocument document = QJsonDocument::fromJson(text, &parseError);
    object = document.object();
    return parseError.error == QJsonParseError::NoError && document.isObject();
}

bool isMasked(const std::string& value)
{
    return value.find(SecretMask) != std::string::npos;
}

} // namespace

bool readBundlePrinter(const QByteArray& archive, BundlePrinter& printer, std::string& error)
{
    const ReadBundle bundle = readSupportBundle(archive);
    if (!bundle.ok()) {
        error = bundle.refusal.toStdString();
        return false;
    }
    QJsonObject backup;
    if (!bundle.holds(BundleFile::SettingsBackup)
        || !jsonObject(bundle.file(BundleFile::SettingsBackup), backup)
        || backup.value("kind").toString() != QLatin1String(BackupKind)
        || !backup.value("settings").isObject()) {
        error = "The bundle holds no settings backup (settings-backup.json) to start the printer from.";
        return false;
    }
    QJsonObject identity;
    if (!bundle.holds(BundleFile::Printer) || !jsonObject(bundle.file(BundleFile::Printer), identity)) {
        error = "The bundle holds no printer.json with the printer's identity and status.";
        return false;
    }

    BundlePrinter read;
    const QJsonObject settings = backup.value("settings").toObject();
    for (auto it = settings.begin(); it != settings.end(); ++it) {
        const std::string key = it.key().toStdString();
        if (key.empty() || !it.value().isString()) {
            error = "The bundle's settings backup holds a setting \"" + key + "\" that is not a text.";
            return false;
        }
        std::string value = it.value().toString().toStdString();
        if (isSecretKey(key) && isMasked(value)) {
            value.clear();
            read.emptiedSecrets.push_back(key);
        }
        read.settings[key] = value;
    }
    const QJsonValue record = identity.value("status").toObject().value("printer-error");
    if (!record.isNull() && !record.isUndefined()) {
        if (!record.toObject().value("text").isString()) {
            error = "The bundle's printer.json holds an error record without its text.";
            return false;
        }
        read.errorRecord = record.toObject().value("text").toString().toStdString();
    }
    printer = std::move(read);
    return true;
}

bool readBundlePrinterFile(const std::string& path, BundlePrinter& printer, std::string& error)
{
    QFile file(QString::fromLocal8Bit(path.c_str()));
    if (!file.open(QIODevice::ReadOnly)) {
        error = "Cannot read \"" + path + "\": " + file.errorString().toStdString() + ".";
        return false;
    }
    // One byte over the bound tells a file that is too large from one that fits.
    const QByteArray bytes = file.read(MaxSupportBundleBytes + 1);
    if (!readBundlePrinter(bytes, printer, error)) {
        error = "cannot start from \"" + path + "\": " + error;
        return false;
    }
    return true;
}

void applyBundlePrinter(const BundlePrinter& printer, PrinterModel& model)
{
    for (const auto& [key, value] : printer.settings) {
        const bool known = model.settings.count(key) != 0;
        model.assign(key, value);
        if (!known)
            model.settings[key].readOnly = true;
    }
    model.errorRecord = printer.errorRecord;
}

} // namespace printersim
