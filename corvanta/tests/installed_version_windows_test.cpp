// The installed version on Windows: what the installer recorded under the
// machine-wide key, else the version the program was built as.
#include "installed_version.h"

#include <QSettings>
#include <QtTest>

// Each row puts a value into the machine-wide registry key, or leaves it out, and then asks
// installedVersion(). Writing there needs elevated rights.
class InstalledVersionWindowsTest : public QObject {
    Q_OBJECT

    QSettings machine { QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\Kestrum\\Corvanta"),
        QSettings::NativeFormat };

private slots:
    // Removing the value after each row lets the "not installed" row start without one.
    void cleanup() { machine.remove(QStringLiteral("Version")); }

    void theInstallersRecordIsRead_data()
    {
        QTest::addColumn<QString>("recorded");
        QTest::addColumn<QString>("version");
        QTest::newRow("recorded") << "7.3.1" << "7.3.1";
        QTest::newRow("recorded with blanks") << " 7.3.1 " << "7.3.1";
        // A null QString means that no value is written, while "" writes an empty one. Both must
        // fall back to CORVANTA_VERSION.
        QTest::newRow("not installed") << QString() << QStringLiteral(CORVANTA_VERSION);
        QTest::newRow("recorded empty") << "" << QStringLiteral(CORVANTA_VERSION);
    }

    void theInstallersRecordIsRead()
    {
        QFETCH(QString, recorded);
        QFETCH(QString, version);
        if (!recorded.isNull())
            machine.setValue(QStringLiteral("Version"), recorded);
        // sync() forces the write out, so a denied write shows in status() before the version is
        // compared.
        machine.sync();
        QCOMPARE(machine.status(), QSettings::NoError);
        QCOMPARE(installedVersion(), version);
    }
};

QTEST_GUILESS_MAIN(InstalledVersionWindowsTest)
#include "installed_version_windows_test.moc"
