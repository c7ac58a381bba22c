#include "software_update_operation.h"

#include "file_contents.h"

#include <veracomms/veracomms.h>

#include <QCoreApplication>
#include <QFileInfo>

#include <pugixml.hpp>

#include <algorithm>

namespace {

QString text(const char* source)
{
    return QCoreApplication::translate("SoftwareUpdate", source);
}

QString fromStd(const std::string& text)
{
    return QString::fromStdString(text);
}

// The library recognises a text document only when a 0x00 ends it, as in a
// frame; a complete XML document without one (notes, a settings export) is
// no software image either, and must not be sent as one.
bool isXmlDocument(const std::vector<std::uint8_t>& file)
{
    // The cheap tests come first, so a binary image is not run through the parser.
    if (file.empty() || file.front() != '<' || std::find(file.begin(), file.end(), 0) != file.end())
        return false;
    pugi::xml_document document;
    return document.load_buffer(file.data(), file.size()) && document.document_element();
}

bool hasUpdateName(const QString& path)
{
    // Only the part after the last dot counts, in upper or lower case: "v2.1.BIN" passes.
    const QString suffix = QFileInfo(path).suffix().toLower();
    return suffix == QLatin1String("bin") || suffix == QLatin1String("prn");
}

// Why the content is no update; `looksWrong` tells a refusal --force lifts.
QString contentRefusal(const QString& path, const std::vector<std::uint8_t>& file, bool force, bool& looksWrong)
{
    looksWrong = false;
    const Kestrum::SoftwareFileKind kind = Kestrum::classifySoftwareFile(file.data(), file.size());
    if (kind == Kestrum::SoftwareFileKind::NotAnUpdate)
        return text("\"%1\" is not a printer software update (its frame holds another request); nothing was "
                    "sent.")
            .arg(path);
    if (kind == Kestrum::SoftwareFileKind::Frame)
        return {};
    looksWrong = true;
    if (force)
        return {};
    if (isXmlDocument(file))
        return text("\"%1\" is an XML document, not a printer software update; nothing was sent.").arg(path);
    if (!hasUpdateName(path))
        return text(
            "\"%1\" is not a printer software update: updates are .bin images or .prn frames; nothing "
            "was sent.")
            .arg(path);
    looksWrong = false;
    return {};
}

} // namespace

SoftwareOverride softwareMisfit(
    const SoftwareLabel& label, const PrinterFacts& facts, const SoftwareUpdateChoices& choices)
{
    if (!choices.force && !facts.model.empty() && !label.fits(facts.model))
        return SoftwareOverride::Force;
    if (label.version.empty() || facts.softwareVersion.empty())
        return SoftwareOverride::None;
    const int order = compareSoftwareVersions(label.version, facts.softwareVersion);
    if (order < 0 && !choices.allowOlder)
        return SoftwareOverride::AllowOlder;
    if (order == 0 && !choices.reinstall)
        return SoftwareOverride::Reinstall;
    return SoftwareOverride::None;
}

QString softwareMisfitSentence(
    SoftwareOverride misfit, const QString& path, const SoftwareLabel& label, const PrinterFacts& facts)
{
    switch (misfit) {
    case SoftwareOverride::Force: {
        QStringList models;
        for (const std::string& model : label.models)
            models << fromStd(model);
        return text("\"%1\" is software for %2, not for this printer's model (%3); nothing was sent.")
            .arg(path, models.join(QStringLiteral(", ")), fromStd(facts.model));
    }
    case SoftwareOverride::AllowOlder:
        return text("\"%1\" holds version %2, older than the %3 the printer runs; nothing was sent.")
            .arg(path, fromStd(label.version), fromStd(facts.softwareVersion));
    case SoftwareOverride::Reinstall:
        return text("The printer already runs %1, the version in \"%2\"; nothing was sent.")
            .arg(fromStd(facts.softwareVersion), path);
    case SoftwareOverride::None:
        break;
    }
    return {};
}

Prepared<SoftwareUpdate> prepareSoftwareUpdate(const QString& path, const SoftwareUpdateChoices& choices,
    const PrinterFacts& facts, SoftwareOverride* overridable)
{
    if (overridable)
        *overridable = SoftwareOverride::None;
    SoftwareUpdate update { path, {}, {} };
    QString problem;
    if (!FileContents::read(path, update.image, &problem))
        return Prepared<SoftwareUpdate>::refused(problem);
    bool looksWrong = false;
    const QString refusal = contentRefusal(path, update.image, choices.force, looksWrong);
    if (!refusal.isEmpty()) {
        if (overridable && looksWrong)
            *overridable = SoftwareOverride::Force;
        return Prepared<SoftwareUpdate>::refused(refusal);
    }
    update.label = readSoftwareLabel(update.image);
    const SoftwareOverride misfit = softwareMisfit(update.label, facts, choices);
    if (misfit != SoftwareOverride::None) {
        if (overridable)
            *overridable = misfit;
        return Prepared<SoftwareUpdate>::refused(softwareMisfitSentence(misfit, path, update.label, facts));
    }
    return Prepared<SoftwareUpdate>::accepted(std::move(update));
}
