// The magnetic-only card job built from a write request.
#include "mag_job.h"

#include <QtTest>

using namespace Kestrum;

namespace {

MagTrackBits track(int numBits, QByteArray bits)
{
    MagTrackBits t;
    t.numBits = numBits;
    t.bits = std::move(bits);
    return t;
}

MagOptions withTrack1(int coercivity, int jis2)
{
    MagOptions options;
    options.coercivity = coercivity;
    options.jis2 = jis2;
    options.tracks[0] = track(10, QByteArray("\xB1\xC0", 2));
    return options;
}

std::vector<bool> bits(std::initializer_list<int> values)
{
    std::vector<bool> out;
    for (int v : values)
        out.push_back(v != 0);
    return out;
}

} // namespace

class MagJobTest : public QObject {
    Q_OBJECT

private slots:
    void coercivityAndFormatTexts_data();
    void coercivityAndFormatTexts();
    void onlyTracksWithBitsAreEncoded();
    void bitsUnpackMostSignificantFirst();
    void packUndoesUnpack_data();
    void packUndoesUnpack();
    void badRequestsAreRefused_data();
    void badRequestsAreRefused();
};

void MagJobTest::coercivityAndFormatTexts_data()
{
    QTest::addColumn<int>("coercivity");
    QTest::addColumn<int>("jis2");
    QTest::addColumn<QString>("coercivityText");
    QTest::addColumn<QString>("formatText");
    QTest::newRow("high ISO") << 0 << 0 << "high"
                              << "iso";
    QTest::newRow("mid ISO") << 1 << 0 << "mid"
                             << "iso";
    QTest::newRow("low JIS-2") << 2 << 1 << "low"
                               << "jis2";
}

void MagJobTest::coercivityAndFormatTexts()
{
    QFETCH(int, coercivity);
    QFETCH(int, jis2);
    QFETCH(QString, coercivityText);
    QFETCH(QString, formatText);
    const MagJob job(withTrack1(coercivity, jis2));
    QVERIFY2(job.problem().isEmpty(), qPrintable(job.problem()));
    const PrintOptions& options = job.printOptions();
    QVERIFY(options.magOptions);
    const KeyValStore expected
        = { { "coercivity", coercivityText.toStdString() }, { "format", formatText.toStdString() } };
    QCOMPARE(*options.magOptions, expected);
    // Magnetic only: one card, no sides.
    QCOMPARE(options.cardOptions.at("copies"), std::string("1"));
    QVERIFY(!options.sides[0] && !options.sides[1]);
}

void MagJobTest::onlyTracksWithBitsAreEncoded()
{
    MagOptions request;
    request.tracks[1] = track(0, QByteArray("\xFF", 1)); // bytes without a bit count: not encoded
    request.tracks[2] = track(3, QByteArray("\xE0", 1));
    const MagJob job(request);
    QVERIFY(job.problem().isEmpty());
    QVERIFY(!job.printOptions().trackOptions[0]);
    QVERIFY(!job.printOptions().trackOptions[1]);
    QVERIFY(job.printOptions().trackOptions[2]);
    QVERIFY(job.printOptions().trackOptions[2]->empty()); // the library adds num-bits
    QVERIFY(job.magData().tracks[0].empty());
    QVERIFY(job.magData().tracks[1].empty());
    QCOMPARE(job.magData().tracks[2], bits({ 1, 1, 1 }));
}

void MagJobTest::bitsUnpackMostSignificantFirst()
{
    const MagJob job(withTrack1(0, 0));
    QCOMPARE(job.magData().tracks[0], bits({ 1, 0, 1, 1, 0, 0, 0, 1, 1, 1 }));
}

void MagJobTest::packUndoesUnpack_data()
{
    QTest::addColumn<QByteArray>("packed");
    QTest::addColumn<int>("numBits");
    QTest::newRow("empty") << QByteArray() << 0;
    QTest::newRow("ten bits") << QByteArray("\xB1\xC0", 2) << 10;
    QTest::newRow("whole bytes") << QByteArray("\x01\x80\xFF", 3) << 24;
    QByteArray longest(100, '\0');
    for (int i = 0; i < 100; ++i)
        longest[i] = char(i * 37);
    longest[99] = char(0xFE); // 799 bits: the last bit is padding
    QTest::newRow("799 bits") << longest << 799;
}

void MagJobTest::packUndoesUnpack()
{
    QFETCH(QByteArray, packed);
    QFETCH(int, numBits);
    const std::vector<bool> unpacked = MagBits::unpack(packed, numBits);
    QCOMPARE(int(unpacked.size()), numBits);
    QCOMPARE(MagBits::pack(unpacked), packed);
}

void MagJobTest::badRequestsAreRefused_data()
{
    QTest::addColumn<MagOptions>("request");
    QTest::newRow("coercivity 3") << withTrack1(3, 0);
    QTest::newRow("coercivity -1") << withTrack1(-1, 0);
    QTest::newRow("format 2") << withTrack1(0, 2);
    MagOptions o;
    o.tracks[1] = track(17, QByteArray("\xFF\xFF", 2));
    QTest::newRow("more bits than bytes") << o;
    o.tracks[1] = track(-8, QByteArray("\xFF", 1));
    QTest::newRow("negative bit count") << o;
    QTest::newRow("all tracks empty") << MagOptions();
}

void MagJobTest::badRequestsAreRefused()
{
    QFETCH(MagOptions, request);
    const MagJob job(request);
    QVERIFY(!job.problem().isEmpty());
    QVERIFY(!job.printOptions().magOptions);
    for (const auto& t : job.magData().tracks)
        QVERIFY(t.empty());
}

QTEST_GUILESS_MAIN(MagJobTest)
#include "mag_job_test.moc"
