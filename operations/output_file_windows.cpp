// On Windows a name can lead to a device (NUL, COM1) or a pipe
// (\\.\pipe\...) as well as to a file. A file's privacy comes from the ACL it
// inherits from its folder: under the user's profile that is the user alone.
#include "output_file_platform.h"

#include <QFileInfo>

bool existsAsOtherThanRegularFile(const QString& path)
{
    const QFileInfo info(path);
    if (path.startsWith(QLatin1String("\\\\.\\")))
        return true;
    const QString base = info.completeBaseName().toUpper();
    static const QStringList devices = { "NUL", "CON", "PRN", "AUX", "COM1", "COM2", "COM3", "COM4", "LPT1",
        "LPT2", "LPT3" };
    return devices.contains(base) || (info.exists() && !info.isFile());
}

bool restrictToOwner(QFileDevice&, QString*)
{
    return true;
}

InPlaceOpening openExistingInPlace(const QString& path, ReaderWait, QFile& file, QString* reason)
{
    file.setFileName(path);
    // ExistingOnly: what is not there is never created in its place.
    if (file.open(QIODevice::WriteOnly | QIODevice::Unbuffered | QIODevice::ExistingOnly))
        return InPlaceOpening::Opened;
    *reason = file.errorString();
    return InPlaceOpening::Failed;
}
