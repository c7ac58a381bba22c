/*
 * Checks a file the user named and leaves it open for reading only when it passes.
 * CheckedUploadFile::open adds the size limits to the platform's openRegularFile.
 * uploadFileProblem keeps only the resulting sentence, while readUploadFile reads on from the file
 * that was checked, without opening the name a second time.
 */
#include "upload_file_check.h"

#include "upload_file_open.h"

#include <QCoreApplication>

QString uploadFileText(const char* source)
{
    return QCoreApplication::translate("UploadFileCheck", source);
}

bool CheckedUploadFile::open(const QString& path, QString* problem)
{
    // Reset first, so that size() is 0 after a refusal and not the length of an earlier file.
    length = 0;
    if (path.isEmpty()) {
        *problem = uploadFileText("Selected file: no file was chosen. Choose the file to send first.");
        return false;
    }
    qint64 size = 0;
    if (!openRegularFile(path, opened, &size, problem))
        return false;
    // The file is open from here on, so the refusals below close it before they return.
    if (size == 0) {
        opened.close();
        *problem = uploadFileText("Selected file \"%1\" is empty. Use a file that holds data.").arg(path);
        return false;
    }
    // The limit itself passes: 104857600 bytes are accepted, 104857601 are refused.
    if (size > maxUploadFileSize) {
        opened.close();
        *problem = uploadFileText("Selected file \"%1\" holds %2 MiB, larger than 100 MiB, more than the "
                                  "printer accepts in one transfer.")
                       .arg(path)
                       .arg(double(size) / (1024 * 1024), 0, 'f', 1);
        return false;
    }
    length = size;
    return true;
}

QString uploadFileProblem(const QString& path)
{
    CheckedUploadFile file;
    QString problem;
    // Only a refusal writes to problem, so it stays empty when the file passes.
    file.open(path, &problem);
    return problem;
}

bool readUploadFile(const QString& path, QByteArray& data, QString& problem)
{
    data.clear();
    CheckedUploadFile checked;
    if (!checked.open(path, &problem))
        return false;
    // One byte more than expected shows a file that grew since the check.
    data = checked.file().read(checked.size() + 1);
    // A file that shrank gives fewer bytes than size(), one that grew gives size() + 1; either
    // fails the comparison.
    if (checked.file().error() == QFileDevice::NoError && data.size() == checked.size())
        return true;
    data.clear();
    problem = uploadFileText(
        "Selected file \"%1\" couldn't be read completely. Check that nothing else is writing it.")
                  .arg(path);
    return false;
}
