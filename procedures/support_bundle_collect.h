// A support bundle collected from a printer, once for every front end: the
// settings backup (secrets masked), the identity and error record, and the
// printer's report with its secret settings masked, written into the bundle
// with what the front end adds (its name, the doctor's findings, the
// activity log, a recording in progress). Nothing is sent anywhere: the
// front end saves the bytes where the user said.
#pragma once

#include "procedure_result.h"
#include "procedure_sink.h"
#include "support_bundle.h"

#include <veracomms/veracomms.h>

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <cstdint>
#include <vector>

struct SupportBundleRequest {
    QString program; // "corvanta-cli 1.0.0"
    QByteArray doctor; // the doctor's findings as JSON; empty when the front end has none
    QByteArray activityLog; // empty for none
    QString recordingFile; // a recording in progress; empty for none
    // What the front end cannot give and why, for the manifest.
    std::vector<std::pair<QString, QString>> leftOut;
};

struct SupportBundleResult : ProcedureResult {
    QByteArray bundle; // the archive to save; empty unless Done
    QString serial; // the printer's serial, for the file's name
    std::vector<BundleEntry> entries;
    std::vector<std::pair<QString, QString>> leftOut;
};

// Reads the settings, then fetches the report (its progress on the sink).
// A held error does not spoil the bundle: it is what support wants to see.
SupportBundleResult collectSupportBundle(
    Kestrum::Printer& printer, ProcedureSink& sink, const SupportBundleRequest& request);

// The report with every KEY=VALUE line of its text files whose key holds a
// secret masked (secret_values.h), rewritten as a ZIP; empty with the reason
// in `problem` when the report cannot be read.
QByteArray maskedReport(const std::vector<std::uint8_t>& report, QString* problem);

// "support-bundle-SERIAL-20270104-223500.zip": the serial made fit for a
// file name, the time in UTC; "support-bundle-20270104-223500.zip" without one.
QString supportBundleFileName(const QString& serial, const QDateTime& when);

// How a saved bundle ends, in the window's log and on the tool's output alike.
QString supportBundleSavedSentence(const QString& path, qint64 bytes);
