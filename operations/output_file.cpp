#include "output_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include "output_file_platform.h"

namespace {

QString text(const char* source)
{
    return QCoreApplication::translate("OutputFile", source);
}

} // namespace

OutputFile::OutputFile(QString path, FileAccess access, ReaderWait wait)
    : target(std::move(path))
    , access(access)
    , wait(wait)
{
}

QString OutputFile::cannotWrite(const QString& reason) const
{
    // Windows' own reasons end in a full stop already.
    QString plain = reason.trimmed();
    while (plain.endsWith(QLatin1Char('.')))
        plain.chop(1);
    // Both places are filled in one call, so a path that itself contains "%2" is not mistaken for
    // the place of the reason.
    return text("Cannot write \"%1\": %2.").arg(QDir::toNativeSeparators(target), plain);
}

bool OutputFile::open(QString* problem)
{
    if (target.isEmpty()) {
        *problem = text("No file was named to save to. Name the file first.");
        return false;
    }
    if (existsAsOtherThanRegularFile(target))
        return openInPlace(problem);
    // A link to a file (or to nothing yet) would have the file it leads to
    // replaced, wherever that is: a link planted under a name the user saves
    // to must not steer the save. Links to pipes and devices are written
    // into above, as the things themselves.
    if (QFileInfo(target).isSymLink()) {
        *problem = cannotWrite(text("it is a symbolic link; name the file itself, not a link to it"));
        return false;
    }
    replacement.setFileName(target);
    if (!replacement.open(QIODevice::WriteOnly)) {
        *problem = cannotWrite(replacement.errorString());
        return false;
    }
    // The new file takes the access of the file written beside the target,
    // also when an earlier one under the name was readable by others.
    QString reason;
    if (access == FileAccess::OwnerOnly && !restrictToOwner(replacement, &reason)) {
        *problem = cannotWrite(reason);
        replacement.cancelWriting();
        return false;
    }
    return true;
}

bool OutputFile::openToWriteAsItGoes(QString* problem)
{
    if (target.isEmpty()) {
        *problem = text("No file was named to save to. Name the file first.");
        return false;
    }
    if (existsAsOtherThanRegularFile(target))
        return openInPlace(problem);
    QString reason;
    bool isLink = false;
    if (openRegularInPlace(target, access, inPlace, &isLink, &reason))
        return true;
    *problem = cannotWrite(isLink ? text("it is a symbolic link; name the file itself, not a link to it") : reason);
    return false;
}

bool OutputFile::openInPlace(QString* problem)
{
    QString reason;
    switch (openExistingInPlace(target, wait, inPlace, &reason)) {
    case InPlaceOpening::Opened:
        return true;
    case InPlaceOpening::NoReader:
        *problem = cannotWrite(text("it is a named pipe that no program is reading"));
        return false;
    case InPlaceOpening::Failed:
        break;
    }
    *problem = cannotWrite(reason);
    return false;
}

bool OutputFile::append(const char* data, qint64 size, QString* problem)
{
    QFileDevice& file = inPlace.isOpen() ? static_cast<QFileDevice&>(inPlace) : replacement;
    if (file.write(data, size) == size)
        return true;
    *problem = cannotWrite(file.errorString());
    return false;
}

bool OutputFile::commit(const char* data, qint64 size, QString* problem)
{
    if (inPlace.isOpen()) {
        const bool written = inPlace.write(data, size) == size;
        // Taken before close(), which resets the error string.
        const QString reason = inPlace.errorString();
        inPlace.close();
        if (!written)
            *problem = cannotWrite(reason);
        return written;
    }
    // A short write skips the commit, so the rename does not happen.
    if (replacement.write(data, size) == size && replacement.commit())
        return true;
    *problem = cannotWrite(replacement.errorString());
    return false;
}

QString fileNamePartFromPrinterText(const QString& text)
{
    static const QString reserved = QStringLiteral("/\\:*?\"<>|");
    QString part;
    for (const QChar c : text) {
        // Format characters include invisible ones such as direction marks, which could make a
        // name look different from what it is.
        const bool control = c.category() == QChar::Other_Control || c.category() == QChar::Other_Format;
        part += control || reserved.contains(c) ? QChar('_') : c;
    }
    part = part.trimmed();
    while (part.startsWith('.'))
        part.remove(0, 1);
    // The cut at 64 can fall just after a blank, hence the second trim.
    return part.left(64).trimmed();
}
