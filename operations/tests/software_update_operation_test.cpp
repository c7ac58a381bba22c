// What may be sent as a software update, and the sentence for what may not.
#include "operation_cases.h"
#include "software_update_operation.h"

#include <QtTest>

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
        const Prepared<SoftwareUpdate> prepared = prepareSoftwareUpdate(path, {}, PrinterFacts {});
        QCOMPARE(prepared.refusal, expectedRefusal(row, path));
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
        file.close();
        SoftwareOverride overridable = SoftwareOverride::None;
        QVERIFY(!prepareSoftwareUpdate(file.fileName(), {}, PrinterFacts {}, &overridable).ready());
        QCOMPARE(overridable == SoftwareOverride::Force, sentWithForce);
        const Prepared<SoftwareUpdate> forced = prepareSoftwareUpdate(file.fileName(), { true }, PrinterFacts {});
        QCOMPARE(forced.ready(), sentWithForce);
        if (sentWithForce)
            QCOMPARE(int(forced.request.image.size()), content.size());
    }

    // The printer runs 4.4.0 and is a KV718 Duplex.
    void fitsThePrinter_data()
    {
        QTest::addColumn<QByteArray>("label"); // what the image says of itself
        QTest::addColumn<int>("choices"); // 1 force, 2 allow older, 4 reinstall
        QTest::addColumn<int>("overridable"); // SoftwareOverride of the refusal
        QTest::addColumn<QString>("refusal");
        const int none = int(SoftwareOverride::None);
        QTest::newRow("newer, this model")
            << QByteArray("id-version-system=4.10.0\nid-model-name=KV718 Duplex") << 0 << none << QString();
        QTest::newRow("newer, no model named") << QByteArray("id-version-system=4.5") << 0 << none << QString();
        QTest::newRow("no version named") << QByteArray("plain image") << 0 << none << QString();
        QTest::newRow("another model")
            << QByteArray("id-version-system=9.9.9\nid-model-name=KV518 Simplex") << 0
            << int(SoftwareOverride::Force)
            << "\"%1\" is software for KV518 Simplex, not for this printer's model (KV718 Duplex); nothing was sent.";
        QTest::newRow("another model, forced")
            << QByteArray("id-version-system=9.9.9\nid-model-name=KV518 Simplex") << 1 << none << QString();
        QTest::newRow("one of its models")
            << QByteArray("id-model-name=KV518 Simplex\nid-model-name=KV718 Duplex\nid-version-system=5")
            << 0 << none << QString();
        QTest::newRow("older") << QByteArray("id-version-system=4.3.9") << 0 << int(SoftwareOverride::AllowOlder)
                               << "\"%1\" holds version 4.3.9, older than the 4.4.0 the printer runs; nothing was sent.";
        QTest::newRow("older, allowed") << QByteArray("id-version-system=4.3.9") << 2 << none << QString();
        // Forcing another model says nothing about the version.
        QTest::newRow("another model and older, forced")
            << QByteArray("id-version-system=1.0.0\nid-model-name=KV518 Simplex") << 1
            << int(SoftwareOverride::AllowOlder)
            << "\"%1\" holds version 1.0.0, older than the 4.4.0 the printer runs; nothing was sent.";
        QTest::newRow("same version") << QByteArray("id-version-system=4.4") << 0 << int(SoftwareOverride::Reinstall)
                                      << "The printer already runs 4.4.0, the version in \"%1\"; nothing was sent.";
        QTest::newRow("same version, reinstalled") << QByteArray("id-version-system=4.4.0") << 4 << none << QString();
    }

    void fitsThePrinter()
    {
        QFETCH(QByteArray, label);
        QFETCH(int, choices);
        QFETCH(int, overridable);
        QFETCH(QString, refusal);
        QFile file(dir.filePath(QStringLiteral("update.bin")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("KVIMG\x01" + label + QByteArray(1, '\0') + QByteArray(512, 'Z'));
        file.close();
        PrinterFacts facts;
        facts.model = "KV718 Duplex";
        facts.softwareVersion = "4.4.0";
        SoftwareOverride override = SoftwareOverride::Force;
        const Prepared<SoftwareUpdate> prepared = prepareSoftwareUpdate(file.fileName(),
            { bool(choices & 1), bool(choices & 2), bool(choices & 4) }, facts, &override);
        QCOMPARE(prepared.refusal, refusal.isEmpty() ? QString() : refusal.arg(file.fileName()));
        QCOMPARE(int(override), overridable);
        // What is not known of the printer refuses nothing.
        QVERIFY(prepareSoftwareUpdate(file.fileName(), {}, PrinterFacts {}).ready());
    }

    void versionOrder_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("order");
        QTest::newRow("numbers, not text") << "4.10.0" << "4.9.9" << 1;
        QTest::newRow("missing part is 0") << "4.3" << "4.3.0" << 0;
        QTest::newRow("leading zeros") << "4.03" << "4.3" << 0;
        QTest::newRow("older") << "1.0.0" << "9.9.9" << -1;
        QTest::newRow("text part") << "4.3-beta" << "4.3-alpha" << 1;
    }

    void versionOrder()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, order);
        QCOMPARE(compareSoftwareVersions(a.toStdString(), b.toStdString()), order);
        QCOMPARE(compareSoftwareVersions(b.toStdString(), a.toStdString()), -order);
    }
};

QTEST_GUILESS_MAIN(SoftwareUpdateOperationTest)
#include "software_update_operation_test.moc"
