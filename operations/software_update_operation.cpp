/*
 * Reads an update file once into memory and lets it through only if its content or its name marks
 * it as an update, or the caller forces it. prepareSoftwareUpdate() reads and contentRefusal()
 * judges; the bytes judged are the ones handed on, so a file changed on disk meanwhile makes no
 * difference.
 */
#include "software_update_operation.h"

#include "file_contents.h"
#include "software_file.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <pugixml.hpp>

#include <algorithm>

namespace {

QString text(const char* source)
{
    return QCoreApplication::translate("SoftwareUpdate", source);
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

QString contentRefusal(const QString& path, const std::vector<std::uint8_t>& file, bool force)
{
    const Kestrum::SoftwareFileKind kind = Kestrum::classifySoftwareFile(file.data(), file.size());
    if (kind == Kestrum::SoftwareFileKind::NotAnUpdate)
        return text("\"%1\" is not a printer software update (its frame holds another request); nothing was "
                    "sent.")
            .arg(path);
    // The order matters: above this line `force` has no say, below it the judgement by look and
    // name begins.
    if (force || kind == Kestrum::SoftwareFileKind::Frame)
        return {};
    // Before the name check, so that an XML document named .prn is still refused.
    if (isXmlDocument(file))
        return text("\"%1\" is an XML document, not a printer software update; nothing was sent.").arg(path);
    if (!hasUpdateName(path))
        return text(
            "\"%1\" is not a printer software update: updates are .bin images or .prn frames; nothing "
            "was sent.")
            .arg(path);
    return {};
}

} // namespace

Prepared<SoftwareUpdate> prepareSoftwareUpdate(const QString& path, bool force)
{
    SoftwareUpdate update { path, {} };
    QString problem;
    if (!FileContents::read(path, update.image, &problem))
        return Prepared<SoftwareUpdate>::refused(problem);
    const QString refusal = contentRefusal(path, update.image, force);
    if (!refusal.isEmpty())
        return Prepared<SoftwareUpdate>::refused(refusal);
    return Prepared<SoftwareUpdate>::accepted(std::move(update));
}
