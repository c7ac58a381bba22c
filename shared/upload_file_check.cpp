/*
 * Screens a chosen file and then reads it whole, returning a translated line when either fails.
 * The check and the read open the file separately, so the read verifies its own result instead of
 * relying on the check.
 */
#include "upload_file_check.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

namespace {

QString text(const char* source)
{
    return QCoreApplication::translate("Corvanta", source);
}

} // namespace

QString uploadFileProblem(const QString& path)
{
    const QFileInfo info(path);
    QFile file(path);
    if (path.isEmpty() || !info.isFile() || !file.open(QIODevice::ReadOnly))
        return text("Selected file couldn't be opened.");
    if (file.size() == 0)
        return text("Selected file is empty. Choose a file that holds data.");
    // The limit itself is allowed: 104857600 bytes pass, 104857601 do not.
    if (file.size() > maxUploadFileSize)
        return text("Selected file is larger than 100 MiB, more than the printer accepts in one transfer.");
    return {};
}

bool readUploadFile(const QString& path, QByteArray& data, QString& problem)
{
    problem = uploadFileProblem(path);
    if (!problem.isEmpty())
        return false;
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        data = file.readAll();
        // Comparing sizes after reading catches a file that was cut short or changed since the
        // check.
        if (file.error() == QFileDevice::NoError && data.size() == file.size() && !data.isEmpty())
            return true;
    }
    data.clear();
    problem = text("Selected file couldn't be read completely.");
    return false;
}
