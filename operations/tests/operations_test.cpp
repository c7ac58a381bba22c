// The layer's own answers to the shared tables of cases, and the cases only
// the layer sees (a front end never gathers them).
#include "image_print_operation.h"
#include "mag_track_codec.h"
#include "mag_write_operation.h"
#include "operation_cases.h"

#include <QTemporaryDir>
#include <QTest>

#include <array>

namespace {

// Runs magnetic writes and image prints through prepareMagWrite and prepareImagePrint and compares
// the refusal sentence, empty when the input is accepted. The _data slots turn JSON cases or
// literal rows into columns, and the slot of the same name fetches them by column name and
// rebuilds the arguments. An accepted shared magnetic write is also decoded again with readBack;
// an accepted image print must carry the decoded picture and the options. Image files are made in
// one temporary folder that both image tests use.
std::array<QString, MagTrackCount> trackArray(const QStringList& tracks)
{
    // value() gives an empty string past the end of the list, so a case may name fewer tracks: {
    // "1" } becomes "1", "", "".
    return { tracks.value(0), tracks.value(1), tracks.value(2) };
}

// What a reader shows of a track: its characters without the LRC, and
// whether the LRC checks.
QString readBack(const MagTrackBits& bits, int track, bool jis2, bool* lrcOk)
{
    // Tracks count from 1 here, while the callers' arrays count from 0.
    const MagTrackFormat format = magTrackFormat(jis2, track);
    QByteArray characters = unpackMagCharacters(format.bitsPerChar, format.offset, bits.numBits, bits.bits);
    *lrcOk = checkMagLrc(characters, format.bitsPerChar, format.offset, jis2);
    // Only after the check, which needs the LRC as last character: ";1?5" becomes ";1?".
    characters.chop(1);
    return QString::fromLatin1(characters);
}

} // namespace

class OperationsTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this first and skips the other tests if it fails, so none of them works with a
    // folder that was not created.
    void initTestCase() { QVERIFY(folder.isValid()); }

    void magWriteSharedCases_data();
    void magWriteSharedCases();
    void magWriteLayerCases_data();
    void magWriteLayerCases();
    void imagePrintSharedCases_data();
    void imagePrintSharedCases();
    void imagePrintAccepted_data();
    void imagePrintAccepted();

private:
    // Deleted with its files when the test object goes. imageCaseFile keeps a file that already
    // exists, so rows naming the same kind share one file and must not change it.
    QTemporaryDir folder;
};

void OperationsTest::magWriteSharedCases_data()
{
    addMagWriteCaseRows();
}

// Accepted texts must read back as written: the codec would otherwise turn
// a character it cannot carry into another one without a word.
void OperationsTest::magWriteSharedCases()
{
    QFETCH(QStringList, tracks);
    QFETCH(bool, jis2);
    QFETCH(bool, autoSentinels);
    QFETCH(QVariantMap, printerSettings);
    QFETCH(QString, refusal);

    // The shared table has no coercivity column, so 1 stands in for every row and is looked for in
    // the request below.
    const auto prepared
        = prepareMagWrite(trackArray(tracks), jis2, autoSentinels, 1, caseFacts(printerSettings));
    QCOMPARE(prepared.refusal, refusal);
    if (!refusal.isEmpty())
        return;
    QCOMPARE(prepared.request.jis2, jis2 ? 1 : 0);
    QCOMPARE(prepared.request.coercivity, 1);
    for (int t = 0; t < MagTrackCount; ++t) {
        const QString written = tracks.value(t);
        const MagTrackBits& bits = prepared.request.tracks[std::size_t(t)];
        // A track without text must carry no bits at all, not a pair of sentinels; a later track
        // may still hold text.
        if (written.isEmpty()) {
            QCOMPARE(bits.numBits, 0);
            continue;
        }
        bool lrcOk = false;
        const QString start = jis2 ? QStringLiteral("\x7f")
            : t == 0               ? QStringLiteral("%")
                                   : QStringLiteral(";");
        const QString end = jis2 ? QStringLiteral("\x7f") : QStringLiteral("?");
        // "1" on the second track is expected back as ";1?" with sentinels and as "1" without.
        // Accepted JIS-2 rows have the switch on, since the layer refuses JIS-2 without sentinels.
        const QString expected = autoSentinels ? start + written + end : written;
        QCOMPARE(readBack(bits, t + 1, jis2, &lrcOk), expected);
        QVERIFY(lrcOk);
    }
}

void OperationsTest::magWriteLayerCases_data()
{
    QTest::addColumn<QStringList>("tracks");
    QTest::addColumn<bool>("jis2");
    QTest::addColumn<bool>("autoSentinels");
    QTest::addColumn<int>("coercivity");
    QTest::addColumn<QString>("refusal");

    QTest::newRow("JIS-2 with a second track") << QStringList { "A", "1", "" } << true << true << 0
                                               << "JIS-2 has one track: give the text of track 1 only.";
    QTest::newRow("JIS-2 without sentinels")
        << QStringList { "A", "", "" } << true << false << 0 << "JIS-2 tracks always carry their sentinels.";
    // The position in the sentence counts from 1: the sentinel is the second character, after "A".
    QTest::newRow("JIS-2 sentinel inside the data")
        << QStringList { "A\x7f", "", "" } << true << true << 0
        << "Track 1 cannot hold the sentinel character \"\\x7f\" inside its data (position 2): the track "
           "would read back cut short there.";
    QTest::newRow("control character on track 1")
        << QStringList { "A\tB", "", "" } << false << true << 0
        << "Track 1 cannot hold the character \"\\x09\"; it takes upper-case letters, digits, space and "
           "punctuation.";
    QTest::newRow("unknown coercivity") << QStringList { "A", "", "" } << false << true << 3
                                        << "Coercivity 3 is unknown: choose high, mid or low.";
    // With empty PrinterFacts nothing is known of the printer's encoder, and that alone must not
    // refuse a write.
    QTest::newRow("printer facts unknown") << QStringList { "A", "", "" } << false << true << 2 << "";
}

void OperationsTest::magWriteLayerCases()
{
    QFETCH(QStringList, tracks);
    QFETCH(bool, jis2);
    QFETCH(bool, autoSentinels);
    QFETCH(int, coercivity);
    QFETCH(QString, refusal);
    const auto prepared
        = prepareMagWrite(trackArray(tracks), jis2, autoSentinels, coercivity, PrinterFacts {});
    QCOMPARE(prepared.refusal, refusal);
}

void OperationsTest::imagePrintSharedCases_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<ImageOptions>("options");
    QTest::addColumn<QVariantMap>("printer");
    QTest::addColumn<QString>("refusal");
    const QJsonArray cases = operationCases(QStringLiteral("image_print"));
    QVERIFY(!cases.isEmpty());
    for (const QJsonValue& value : cases) {
        const QJsonObject c = value.toObject();
        const QString path = imageCaseFile(QDir(folder.path()), c.value("file").toString());
        ImageOptions options;
        options.copies = c.value("copies").toInt(1);
        options.overcoat = c.value("overcoat").toBool(true);
        options.glintmarkSlot = c.value("glintmark").toInt(0);
        options.highDpi = c.value("highDpi").toBool(false);
        QTest::newRow(qPrintable(c.value("name").toString()))
            << path << options << c.value("printer").toObject().toVariantMap()
            << caseRefusal(c).replace("{path}", path);
    }
}

void OperationsTest::imagePrintSharedCases()
{
    QFETCH(QString, path);
    QFETCH(ImageOptions, options);
    QFETCH(QVariantMap, printer);
    QFETCH(QString, refusal);
    const auto prepared = prepareImagePrint(path, options, caseFacts(printer));
    QCOMPARE(prepared.refusal, refusal);
    QVERIFY(prepared.request.image.isNull());
}

void OperationsTest::imagePrintAccepted_data()
{
    QTest::addColumn<int>("copies");
    QTest::addColumn<int>("glintmark");
    QTest::addColumn<bool>("highDpi");
    QTest::addColumn<QVariantMap>("printer");
    QTest::addColumn<QString>("file"); // a kind of imageCaseFile
    QTest::addColumn<QSize>("size");
    const QSize picture(60, 40);

    QTest::newRow("the printer's maximum of copies")
        << MaxCopiesPerJob << 0 << false << QVariantMap {} << "picture" << picture;
    QTest::newRow("its last Glintmark slot")
        << 1 << 4 << false << QVariantMap { { "operation-watermark-slots", "4" } } << "picture" << picture;
    QTest::newRow("600 DPI on a printer that can")
        << 1 << 0 << true << QVariantMap { { "id-capability-600dpi", "true" } } << "picture" << picture;
    // What is not known of the printer is left for the printer to refuse.
    QTest::newRow("slot count unknown") << 1 << 7 << false << QVariantMap {} << "picture" << picture;
    QTest::newRow("600 DPI capability unknown") << 1 << 0 << true << QVariantMap {} << "picture" << picture;
    // Every picture within the limit the refusal states loads.
    QTest::newRow("49 million pixels") << 1 << 0 << false << QVariantMap {} << "large" << QSize(7000, 7000);
}

void OperationsTest::imagePrintAccepted()
{
    QFETCH(int, copies);
    QFETCH(int, glintmark);
    QFETCH(bool, highDpi);
    QFETCH(QVariantMap, printer);
    QFETCH(QString, file);
    QFETCH(QSize, size);
    ImageOptions options;
    options.copies = copies;
    options.overcoat = true; // which a Glintmark is printed in
    options.glintmarkSlot = glintmark;
    options.highDpi = highDpi;
    const auto prepared
        = prepareImagePrint(imageCaseFile(QDir(folder.path()), file), options, caseFacts(printer));
    QVERIFY2(prepared.ready(), qPrintable(prepared.refusal));
    QCOMPARE(prepared.request.image.size(), size);
    QCOMPARE(prepared.request.options.copies, copies);
    QCOMPARE(prepared.request.options.glintmarkSlot, glintmark);
    QCOMPARE(prepared.request.options.highDpi, highDpi);
}

QTEST_GUILESS_MAIN(OperationsTest)
#include "operations_test.moc"
