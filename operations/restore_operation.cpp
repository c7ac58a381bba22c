/*
 * Turns a backup into the settings to write and the list of changes to show, and sends nothing
 * itself. prepareRestore() first matches the backup with the printer, then walks its settings
 * once: each one is left out, refuses the whole restore, or joins the request. Keys are not
 * checked against isRestorable() here, so the caller must hand over only restorable ones.
 */
#include "restore_operation.h"

#include "setting_change_operation.h"

#include <QCoreApplication>

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("Restore", text);
}

QString printerName(const std::string& model, const std::string& serial)
{
    return tr("%1 (serial %2)")
        .arg(QString::fromStdString(model.empty() ? std::string("?") : model),
            QString::fromStdString(serial.empty() ? std::string("?") : serial));
}

// Only what is known on both sides can differ.
bool differs(const std::string& backup, const std::string& printer)
{
    return !backup.empty() && !printer.empty() && backup != printer;
}

} // namespace

bool isNetworkIdentityKey(const std::string& key)
{
    // The counts are the lengths of the prefixes; a key shorter than its prefix simply compares
    // unequal.
    return key.compare(0, 11, "net-static-") == 0 || key.compare(0, 12, "wifi-static-") == 0
        || key == "net-use-dhcp" || key == "wifi-use-dhcp";
}

Prepared<RestoreRequest> prepareRestore(const BackupContents& backup, const Kestrum::KeyValStore& current,
    const PrinterFacts& facts, const RestoreOptions& options)
{
    using Result = Prepared<RestoreRequest>;
    // An unknown model or serial on either side never counts as a difference here; a backup
    // without a serial is left to the next check.
    if (!options.otherPrinter && (differs(backup.model, facts.model) || differs(backup.serial, facts.serial)))
        return Result::refused(
            tr("The backup was taken from %1, not from the connected %2; restoring it would copy that "
               "printer's settings onto this one. Add --other-printer if that is what you want.")
                .arg(printerName(backup.model, backup.serial), printerName(facts.model, facts.serial)));

    // A backup stripped of its printer's name cannot show that it belongs here.
    if (!options.otherPrinter && backup.serial.empty() && !facts.serial.empty())
        return Result::refused(
            tr("The backup does not name the printer it was taken from, so it cannot be matched with the "
               "connected %1. Add --other-printer to restore it anyway.")
                .arg(printerName(facts.model, facts.serial)));

    RestoreRequest request;
    for (const auto& [key, value] : backup.settings) {
        // Left out before its value is checked, so a bad address in the backup cannot refuse a
        // restore that does not touch the network.
        if (isNetworkIdentityKey(key) && !options.network) {
            request.networkLeftOut.push_back(key);
            continue;
        }
        const QString refusal = settingValueRefusal(key, value, facts.limits);
        if (!refusal.isEmpty())
            return Result::refused(tr("The backup cannot be restored: %1").arg(refusal));
        request.settings.emplace(key, value);
        const auto now = current.find(key);
        if (now == current.end() || now->second != value)
            request.changes.push_back({ key, now == current.end() ? std::string() : now->second, value });
    }
    // Reached also by a backup of nothing but network identity keys when options.network is false.
    if (request.settings.empty())
        return Result::refused(tr("The backup holds no setting to restore."));
    return Result::accepted(std::move(request));
}
