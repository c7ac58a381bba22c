// What may be sent as a software update, and the sentence for what may not.
#include "operation_cases.h"
#include "software_update_operation.h"

#include <QtTest>

// Runs prepareSoftwareUpdate on files written into a temporary folder that lasts as long as the
// test object. One test takes its rows from the shared "software_update" cases and compares both
// the refusal sentence and the image bytes. The other has its own rows and prepares the same file
// twice, first without force and then with it.
class SoftwareUpdateOperationTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

private slots:
    void sharedCases_data() { addCaseRows("software_update"); }

    // Accepted files carry exactly the bytes checked; refused ones carry none.
    void sharedCases()
    {
        QFETCH(QJsonObject, row);
        const QString path = writtenCaseFile(dir, row);
        const Prepared<SoftwareUpdate> prepared = prepareSoftwareUpdate(path, false);
        QCOMPARE(prepared.refusal, expectedRefusal(row, path));
        // A refused row expects an empty image, so a refusal that still carried bytes fails as
        // well.
        const QByteArray expected = prepared.ready() ? row["text"].toString().toUtf8() : QByteArray();
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(prepared.request.image.data()),
                     int(prepared.request.image.size())),
            expected);
    }

    void forceOverridesOnlyTheNameAndTheLook_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("sentWithForce");
        QTest::newRow("unnamed image") << "firmware-5.0.1" << QByteArray("\x7fIMG 5.0.1") << true;
        QTest::newRow("XML document") << "notes.bin" << QByteArray("<notes>5</notes>") << true;
        // The length is given because the content holds a zero byte: 17 characters of XML, the
        // zero and 4 more make 22. Without it the array would end at the zero.
        QTest::newRow("frame of another request")
            << "frame.prn" << QByteArray("<prn><get/></prn>\0abcd", 22) << false;
        QTest::newRow("empty file") << "empty.bin" << QByteArray() << false;
    }

    void forceOverridesOnlyTheNameAndTheLook()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(bool, sentWithForce);
        QFile file(dir.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        // Closing flushes the buffered bytes before the file is used again through its name.
        file.close();
        // Each row is refused without force, so the second call shows what force alone changes.
        QVERIFY(!prepareSoftwareUpdate(file.fileName(), false).ready());
        const Prepared<SoftwareUpdate> forced = prepareSoftwareUpdate(file.fileName(), true);
        QCOMPARE(forced.ready(), sentWithForce);
        if (sentWithForce)
            QCOMPARE(int(forced.request.image.size()), content.size());
    }
};

QTEST_GUILESS_MAIN(SoftwareUpdateOperationTest)
#include "software_update_operation_test.moc"
