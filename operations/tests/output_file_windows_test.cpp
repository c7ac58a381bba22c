// Saving on Windows: a regular file is replaced whole, a device is written
// into and not replaced, and a file kept to its owner names the user alone.
#include "output_file.h"
#include "test_platform.h"

#include <QTemporaryDir>
#include <QtTest>

#include <vector>
#include <windows.h>
#include <aclapi.h>

namespace {

bool save(const QString& path, const QByteArray& data, FileAccess access, QString* problem)
{
    OutputFile file(path, access);
    return file.open(problem) && file.commit(data.constData(), data.size(), problem);
}

// Whether anyone but the user this test runs as may read the file's data, by
// its access list; false too when the list cannot be read.
bool othersMayRead(const QString& path, bool* listRead)
{
    PACL list = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    const std::wstring name = QDir::toNativeSeparators(path).toStdWString();
    *listRead = ::GetNamedSecurityInfoW(name.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                    nullptr, &list, nullptr, &descriptor)
        == ERROR_SUCCESS;
    if (!*listRead)
        return false;
    HANDLE token = nullptr;
    ::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token);
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<char> user(size);
    ::GetTokenInformation(token, TokenUser, user.data(), size, &size);
    ::CloseHandle(token);
    const PSID self = reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid;
    bool others = list == nullptr; // no list at all: everyone may
    for (DWORD i = 0; list && i < list->AceCount; ++i) {
        void* entry = nullptr;
        if (!::GetAce(list, i, &entry))
            continue;
        const auto* header = static_cast<ACE_HEADER*>(entry);
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE)
            continue;
        const auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(entry);
        const PSID who = const_cast<DWORD*>(&allowed->SidStart);
        if (!::EqualSid(who, self) && (allowed->Mask & (FILE_READ_DATA | GENERIC_READ | GENERIC_ALL)))
            others = true;
    }
    ::LocalFree(descriptor);
    return others;
}

} // namespace

class OutputFileWindowsTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

private slots:
    void aRegularFileIsReplacedWhole()
    {
        const QString path = dir.filePath("report.zip");
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write(QByteArray(1000, 'o'));
        old.close();
        QString problem;
        QVERIFY2(save(path, "new\r\n\n", FileAccess::Shared, &problem), qPrintable(problem));
        QFile saved(path);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.readAll(), QByteArray("new\r\n\n"));
    }

    void aBackupNamesItsOwnerAlone()
    {
        const QString path = dir.filePath("backup.json");
        QString problem;
        QVERIFY2(save(path, "{}", FileAccess::OwnerOnly, &problem), qPrintable(problem));
        // Wine accepts an access list but keeps none; Windows keeps it.
        if (runningUnderWine())
            QSKIP("Wine keeps no access lists; the list is checked on Windows itself.");
        bool listRead = false;
        QVERIFY(!othersMayRead(path, &listRead));
        QVERIFY(listRead);
    }

    void theNullDeviceIsWrittenIntoNotReplaced()
    {
        OutputFile file(QStringLiteral("NUL"));
        QString problem;
        QVERIFY2(file.open(&problem), qPrintable(problem));
        QVERIFY(file.writesInPlace());
        QVERIFY2(file.commit("data", 4, &problem), qPrintable(problem));
    }

    void aMissingFolderIsRefusedBeforeWriting()
    {
        const QString path = dir.filePath("missing/report.zip");
        OutputFile file(path);
        QString problem;
        QVERIFY(!file.open(&problem));
        QVERIFY2(problem.startsWith("Cannot write \"" + QDir::toNativeSeparators(path) + "\": "), qPrintable(problem));
    }
};

QTEST_GUILESS_MAIN(OutputFileWindowsTest)
#include "output_file_windows_test.moc"
