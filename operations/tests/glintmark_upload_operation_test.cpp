// What may be stored in a Glintmark slot, and the sentence for what may not.
#include "glintmark_upload_operation.h"
#include "operation_cases.h"

#include <QtTest>

class GlintmarkUploadOperationTest : public QObject {
    Q_OBJECT

private slots:
    void sharedCases_data() { addCaseRows("glintmark_upload"); }

    // A picture that is sent goes unchanged, to the slot asked for.
    void sharedCases()
    {
        QFETCH(QJsonObject, row);
        const QString path = glintmarkCaseFile(row);
        PrinterFacts facts;
        if (!row["slots"].isNull())
            facts.glintmarkSlots = row["slots"].toInt();
        const Prepared<GlintmarkUpload> prepared = prepareGlintmarkUpload(row["slot"].toInt(), path, facts);
        QCOMPARE(prepared.refusal, expectedRefusal(row, path));
        if (!prepared.ready())
            return;
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(prepared.request.image, file.readAll());
        QCOMPARE(prepared.request.slot, row["slot"].toInt());
    }

    // Decoding would allocate for the size the header claims: a header
    // claiming 60000 x 60000 is refused on its word, without decoding.
    void aHugeClaimedSizeIsRefusedBeforeDecoding()
    {
        QFile small(QDir(operationCasesDir()).filePath("glintmark/small.jpg"));
        QVERIFY(small.open(QIODevice::ReadOnly));
        QByteArray bytes = small.readAll();
        const int frame = bytes.indexOf("\xFF\xC0");
        QVERIFY(frame > 0);
        // Height and width follow the marker, the length and the precision.
        bytes[frame + 5] = char(0xEA);
        bytes[frame + 6] = char(0x60);
        bytes[frame + 7] = char(0xEA);
        bytes[frame + 8] = char(0x60);
        QTemporaryDir dir;
        QFile huge(dir.filePath("huge.jpg"));
        QVERIFY(huge.open(QIODevice::WriteOnly));
        huge.write(bytes);
        huge.close();
        QElapsedTimer timer;
        timer.start();
        const Prepared<GlintmarkUpload> prepared = prepareGlintmarkUpload(1, huge.fileName(), {});
        QVERIFY2(prepared.refusal.contains("60000 x 60000 pixels"), qPrintable(prepared.refusal));
        QVERIFY(timer.elapsed() < 2000);
    }
};

QTEST_GUILESS_MAIN(GlintmarkUploadOperationTest)
#include "glintmark_upload_operation_test.moc"
