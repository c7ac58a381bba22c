/*
 * Reads settings for a backup, writes settings and works out which of them the printer kept.
 * Stores go to the library with the keys to ask for or the values to write, and are then read as
 * the printer's answer. Both the normal write and the check after an interrupted one compare that
 * answer with the wanted values through sameValue, so they agree on what counts as written.
 */
#include "settings_backup.h"

#include "printer_commands.h"
#include "setting_catalogue.h"

#include <QCoreApplication>
#include <QStringList>

namespace {

QString text(const char* source)
{
    return QCoreApplication::translate("SettingsBackup", source);
}

constexpr unsigned NetworkTimeoutMs = 15000;

// A key shorter than the prefix is compared as far as it goes and does not match: "net" is no
// network key.
bool isNetworkKey(const std::string& key)
{
    return key.compare(0, 4, "net-") == 0 || key.compare(0, 5, "wifi-") == 0;
}

// Accepts a value only if all of it is a number: "12a" stops after 2 of 3 characters and is
// refused. Empty text and numbers too large for long long throw and end up as false. The number
// may be set even on false, so use it only after true.
bool wholeNumber(const std::string& value, long long& number)
{
    try {
        std::size_t used = 0;
        number = std::stoll(value, &used, 10);
        return used == value.size() && !value.empty() && value[0] != ' ';
    } catch (const std::exception&) {
        return false;
    }
}

// "+5" and "05" are the 5 the printer answers.
bool sameValue(const std::string& wanted, const std::string& kept)
{
    long long a = 0;
    long long b = 0;
    // The numbers are compared only once both texts have parsed; otherwise just identical text
    // matches, so "1.0" and "1" differ.
    return wanted == kept || (wholeNumber(wanted, a) && wholeNumber(kept, b) && a == b);
}

} // namespace

// One network key is enough to give the whole exchange the longer timeout.
unsigned settingsTimeout(const Kestrum::KeyValStore& settings)
{
    for (const auto& entry : settings)
        if (isNetworkKey(entry.first))
            return NetworkTimeoutMs;
    return 0;
}

// Reads the same keys back to learn how far a broken write got. The printer may be null, which
// ends like a failed read: known is false and both lists stay empty.
WriteCheck checkInterruptedWrite(Kestrum::Printer* printer, const Kestrum::KeyValStore& settings)
{
    WriteCheck check;
    Kestrum::KeyValStore now;
    for (const auto& entry : settings)
        if (entry.first != "wifi-network")
            now.emplace(entry.first, std::string());
    std::string error;
    check.known = printer && printer->readSettings(now, error, settingsTimeout(now));
    if (!check.known) {
        check.sentence = text("The write was cut off and the printer could not be asked what it holds: "
                              "any of the %1 settings may or may not be written. Read them again once it "
                              "answers.")
                             .arg(qulonglong(now.size()));
        return check;
    }
    QStringList holding;
    QStringList notHolding;
    for (const auto& [key, value] : now) {
        const bool written = sameValue(settings.at(key), value);
        (written ? check.holding : check.notHolding).push_back(key);
        (written ? holding : notHolding) << QString::fromStdString(key);
    }
    // With 3 of 5 values matching, the last branch applies and names both groups. Its two key
    // lists go into one arg call, so a percent sign in a key is not taken for a placeholder.
    if (notHolding.isEmpty())
        check.sentence = text("The write was cut off after the printer took it: all %1 settings hold the "
                              "values written.")
                             .arg(holding.size());
    else if (holding.isEmpty())
        check.sentence = text("The write was cut off before the printer took it: none of the %1 settings "
                              "was written.")
                             .arg(notHolding.size());
    else
        check.sentence = text("The write was cut off: the printer holds the values written for %1 of %2 "
                              "settings (%3) and not for %4.")
                             .arg(holding.size())
                             .arg(holding.size() + notHolding.size())
                             .arg(holding.join(QStringLiteral(", ")), notHolding.join(QStringLiteral(", ")));
    return check;
}

BackupResult readSettingsBackup(Kestrum::Printer& printer)
{
    BackupResult result;
    for (const std::string& key : pageSettingKeys())
        result.settings.emplace(key, std::string());
    std::string error;
    if (!printer.readSettings(result.settings, error, settingsTimeout(result.settings))) {
        result.failure = failureOf(printer);
        return result;
    }
    // A backup is wanted most when the printer holds an error; only a
    // refusal of the read itself spoils it.
    result.record = ErrorRecord::parse(error);
    // Any other record is kept in the result and the backup still ends as Done.
    if (result.record.refusesCommand()) {
        result.ending = ProcedureResult::Ending::PrinterRefused;
        result.sentence = text("The printer refused to report its settings: %1").arg(result.record.explanation());
        return result;
    }
    result.ending = ProcedureResult::Ending::Done;
    result.sentence = text("Read %1 settings for the backup.").arg(qulonglong(result.settings.size()));
    return result;
}

WriteResult writeAndCompareSettings(Kestrum::Printer& printer, const Kestrum::KeyValStore& settings)
{
    WriteResult result;
    // The copy is what gets sent and then holds the printer's values; settings stays unchanged as
    // the side to compare with.
    result.written = settings;
    std::string error;
    if (!printer.writeSettings(result.written, error, settingsTimeout(settings))) {
        // Nothing is known of what the printer kept: the whole write is in doubt.
        result.failure = failureOf(printer);
        // notTaken is empty here because nothing was compared, so check the ending before reading
        // it as success.
        return result;
    }
    for (const auto& [key, value] : settings) {
        if (key == "wifi-network")
            continue;
        // A key absent from the answer reads as empty, so a non-empty wanted value is listed as
        // not taken.
        const std::string& kept = result.written[key];
        if (!sameValue(value, kept))
            result.notTaken.push_back({ key, value, kept });
    }
    result.record = ErrorRecord::parse(error);
    // The skipped wifi-network counts as taken: 10 settings including it, with 2 mismatches, give
    // 8. Each setting adds at most one mismatch, so this cannot drop below zero.
    const qulonglong taken = settings.size() - result.notTaken.size();
    // A refusal takes precedence over mismatches because its record gives the reason; the keys
    // remain available in notTaken.
    if (result.record.refusesCommand()) {
        result.ending = ProcedureResult::Ending::PrinterRefused;
        result.sentence = text("The printer refused some settings (%1 of %2 taken): %3")
                              .arg(taken)
                              .arg(qulonglong(settings.size()))
                              .arg(result.record.explanation());
    } else if (!result.notTaken.empty()) {
        QStringList keys;
        for (const NotTaken& entry : result.notTaken)
            keys << QString::fromStdString(entry.key);
        result.ending = ProcedureResult::Ending::PrinterRefused;
        result.sentence = text("The printer took %1 of %2 settings; it kept its own value of %3.")
                              .arg(taken)
                              .arg(qulonglong(settings.size()))
                              .arg(keys.join(QStringLiteral(", ")));
    } else {
        result.ending = ProcedureResult::Ending::Done;
        result.sentence = text("Wrote %1 settings.").arg(qulonglong(settings.size()));
    }
    return result;
}
