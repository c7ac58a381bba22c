#include "bad_files.h"
#include "fake_page_host.h"
#include "maintenance/software_page.h"

#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

Q_DECLARE_METATYPE(Kestrum::KeyValStore*)

class SoftwarePageTest : public QObject {
    Q_OBJECT

    KeySets keySets;
    FakePageHost host;
    std::unique_ptr<SoftwarePage> page;
    QTemporaryDir dir;

    template <typename T> T* child(const char* name)
    {
        auto* widget = page->findChild<T*>(name);
        if (!widget)
            qFatal("no widget %s", name);
        return widget;
    }
    QPushButton* upload() { return child<QPushButton>("softwareUploadPushButton"); }

private slots:
    void initTestCase() { qRegisterMetaType<Kestrum::KeyValStore*>(); }

    void init()
    {
        keySets = KeySets();
        host = FakePageHost();
        host.keySets = &keySets;
        page = std::make_unique<SoftwarePage>(keySets, host);
        page->show();
    }

    void cleanup() { page.reset(); }

    void rootIsTheTab() { QCOMPARE(page->objectName(), QString("softwareTab")); }

    void uploadStaysDisabledUntilRejectedOrReconnected_data()
    {
        QTest::addColumn<bool>("commsOk");
        QTest::addColumn<int>("disconnects");
        QTest::newRow("update done") << true << 0;
        QTest::newRow("exchange failed") << false << 1;
    }

    void uploadStaysDisabledUntilRejectedOrReconnected()
    {
        QFETCH(bool, commsOk);
        QFETCH(int, disconnects);
        const QString path = writeFile(dir, "system.bin", QByteArray(4096, '\x5A'));
        child<QLineEdit>("softwareLineEdit")->setText(path);
        QSignalSpy updates(page.get(), &SoftwarePage::requestUpdateSoftware);
        upload()->click();
        QCOMPARE(updates.count(), 1);
        QCOMPARE(updates.first().at(0).toString(), host.printerName);
        QCOMPARE(updates.first().at(1).toString(), path);
        QVERIFY(!upload()->isEnabled());

        page->handleUpdateSoftwareResult(commsOk, "");
        QVERIFY(!upload()->isEnabled());
        QCOMPARE(host.disconnects, disconnects);
        QCOMPARE(host.errorRecords.size(), commsOk ? 1 : 0);

        // The window calls this for the worker's rejection and for a new connection.
        page->enableSoftwareUpload();
        QVERIFY(upload()->isEnabled());
    }

    void badUpdateFilesAreRefused_data()
    {
        QTest::addColumn<int>("row");
        const auto files = badFiles();
        for (int i = 0; i < files.size(); ++i)
            QTest::newRow(files[i].name) << i;
    }

    void badUpdateFilesAreRefused()
    {
        QFETCH(int, row);
        child<QLineEdit>("softwareLineEdit")->setText(badFiles()[row].make(dir));
        QSignalSpy updates(page.get(), &SoftwarePage::requestUpdateSoftware);
        upload()->click();
        QCOMPARE(updates.count(), 0);
        QCOMPARE(host.errors.size(), 1);
        QVERIFY2(host.errors.first().startsWith("Selected file"), qPrintable(host.errors.first()));
        QVERIFY(upload()->isEnabled());
    }

    void theVersionIsReadAndShownAsReceived()
    {
        QSignalSpy reads(page.get(), &SoftwarePage::requestReadSettings);
        child<QPushButton>("refreshSoftwarePushButton")->click();
        QCOMPARE(reads.count(), 1);
        QCOMPARE(reads.first().at(1).value<Kestrum::KeyValStore*>(), &keySets.softwareMap);

        keySets.softwareMap["id-version-system"] = "2.14.7-b (r5)";
        page->updateSoftwareTabFromMap();
        QCOMPARE(child<QLineEdit>("systemVersionLineEdit")->text(), QString("2.14.7-b (r5)"));
        keySets.softwareMap.clear();
        page->updateSoftwareTabFromMap();
        QCOMPARE(child<QLineEdit>("systemVersionLineEdit")->text(), QString());
    }

    void browseRemembersTheFolder()
    {
        const QString path = writeFile(dir, "system.prn", "x");
        QPointer<QTimer> timer = answerFileDialog(path);
        child<QPushButton>("softwareBrowsePushButton")->click();
        delete timer;
        QCOMPARE(child<QLineEdit>("softwareLineEdit")->text(), path);
        QCOMPARE(host.folders[PageHost::Folder::Software], dir.path());
    }
};

QTEST_MAIN(SoftwarePageTest)
#include "software_page_test.moc"
