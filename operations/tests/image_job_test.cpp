// The card job built from a picture: which panels, their option maps and the
// exact plane bytes that docs/print-job-planes.md fixes.
#include "image_job.h"

#include <QPainter>
#include <QtTest>

using namespace Kestrum;

namespace {

// Sets the size and the panels only; copies and glintmarkSlot keep the defaults of ImageOptions
// unless a test changes them. The four flags are all bool, so a swapped pair would compile.
ImageOptions request(int width, int height, bool colour, bool resin, bool overcoat, bool highDpi)
{
    ImageOptions options;
    options.imageWidth = width;
    options.imageHeight = height;
    options.colour = colour;
    options.resin = resin;
    options.overcoat = overcoat;
    options.highDpi = highDpi;
    return options;
}

QImage solid(int width, int height, QColor colour)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

// Returns a marker both for a null map and for a missing key, so a comparison fails with a
// readable value instead of dereferencing null or throwing.
std::string option(const KeyValStore* map, const char* key)
{
    if (!map)
        return "<absent>";
    const auto it = map->find(key);
    return it == map->end() ? "<absent>" : it->second;
}

} // namespace

// Each test constructs an ImageJob, which does all its work in the constructor, and then reads
// problem(), printOptions() and imageData(). Planes are indexed by side and then by panel slot;
// only side 0 is filled in these tests.
class ImageJobTest : public QObject {
    Q_OBJECT

private slots:
    void panelsAndPlaneSizes_data();
    void panelsAndPlaneSizes();
    void inkDensityIsComplementOfColour_data();
    void inkDensityIsComplementOfColour();
    void transparencyPrintsAsWhiteCard();
    void resinBitsPackedMostSignificantFirst();
    void resinThresholdDependsOnColour_data();
    void resinThresholdDependsOnColour();
    void highDpiResinTakesPictureAtDoubleSize();
    void pictureIsScaledToCard();
    void glintmarkOnlyWithOvercoat_data();
    void glintmarkOnlyWithOvercoat();
    void unprintableRequestsAreRefused_data();
    void unprintableRequestsAreRefused();
};

void ImageJobTest::panelsAndPlaneSizes_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<bool>("colour");
    QTest::addColumn<bool>("resin");
    QTest::addColumn<bool>("overcoat");
    QTest::addColumn<bool>("highDpi");
    QTest::addColumn<int>("copies");
    // Worked out by hand from the plane rules: a colour plane is one byte a
    // pixel (1013 x 642 = 650346); the resin plane one bit a pixel, each row
    // padded to whole bytes, at 600 DPI twice as wide and high (991 pixels
    // at 600 DPI are 1982 bits, 248 bytes a row, times 1230 rows = 305040).
    QTest::addColumn<int>("colourBytes"); // of each of Y, M and C
    QTest::addColumn<QSize>("resinSize"); // in pixels; empty without resin
    QTest::addColumn<int>("resinBytes");
    QTest::addColumn<QString>("resinResolution");

    QTest::newRow("CR80 colour") << 1013 << 642 << true << false << false << false << 1 << 650346 << QSize()
                                 << 0 << "";
    // 991 pixels need 124 bytes a row, with one padding bit, and 124 x 615 = 76260.
    QTest::newRow("CR79 resin") << 991 << 615 << false << true << false << false << 3 << 0 << QSize(991, 615)
                                << 76260 << "300";
    // 1013 pixels need 127 bytes a row, and 127 x 642 = 81534.
    QTest::newRow("CR80 all panels") << 1013 << 642 << true << true << true << false << 200 << 650346
                                     << QSize(1013, 642) << 81534 << "300";
    QTest::newRow("CR79 resin 600 DPI")
        << 991 << 615 << false << true << true << true << 1 << 0 << QSize(1982, 1230) << 305040 << "600";
    // 600 DPI affects only the resin plane, so the colour planes keep one byte a pixel: 1287 x 642
    // = 826254.
    QTest::newRow("extended colour, 600 DPI without resin")
        << 1287 << 642 << true << false << false << true << 1 << 826254 << QSize() << 0 << "";
    QTest::newRow("overcoat only") << 1013 << 642 << false << false << true << false << 1 << 0 << QSize() << 0
                                   << "";
}

void ImageJobTest::panelsAndPlaneSizes()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(bool, colour);
    QFETCH(bool, resin);
    QFETCH(bool, overcoat);
    QFETCH(bool, highDpi);
    QFETCH(int, copies);
    QFETCH(int, colourBytes);
    QFETCH(QSize, resinSize);
    QFETCH(int, resinBytes);
    QFETCH(QString, resinResolution);

    auto options = request(width, height, colour, resin, overcoat, highDpi);
    options.copies = copies;
    // The picture's 40 x 30 matches none of the rows, so the sizes checked below can only come
    // from the options.
    const ImageJob job(solid(40, 30, Qt::darkCyan), options);
    // Must come before the side is dereferenced: a refused job has no side 0.
    QVERIFY2(job.problem().isEmpty(), qPrintable(job.problem()));

    const PrintOptions& print = job.printOptions();
    QCOMPARE(print.cardOptions.at("image-width"), std::to_string(width));
    QCOMPARE(print.cardOptions.at("image-height"), std::to_string(height));
    QCOMPARE(print.cardOptions.at("copies"), std::to_string(copies));
    QVERIFY(print.sides[0]);
    QVERIFY(!print.sides[1]);
    QVERIFY(!print.magOptions);

    const SideOptions& side = *print.sides[0];
    const auto& planes = job.imageData().planes[0];
    // The three colour panels exist together or not at all. An absent panel has null options and
    // an empty plane, which is why colourBytes is 0 in those rows.
    for (int slot : { PanelY, PanelM, PanelC }) {
        QCOMPARE(side.panelOptions[slot] != nullptr, colour);
        QCOMPARE(planes[slot].size(), std::size_t(colourBytes));
        if (colour) {
            QCOMPARE(option(side.panelOptions[slot], "width"), std::to_string(width));
            QCOMPARE(option(side.panelOptions[slot], "height"), std::to_string(height));
            // Stays 300 even when the request asks for 600 DPI.
            QCOMPARE(option(side.panelOptions[slot], "resolution"), std::string("300"));
        }
    }

    QCOMPARE(side.panelOptions[PanelK] != nullptr, resin);
    QCOMPARE(planes[PanelK].size(), std::size_t(resinBytes));
    if (resin) {
        // The resin panel states its own pixel size, which is double the card's at 600 DPI.
        QCOMPARE(option(side.panelOptions[PanelK], "width"), std::to_string(resinSize.width()));
        QCOMPARE(option(side.panelOptions[PanelK], "height"), std::to_string(resinSize.height()));
        QCOMPARE(option(side.panelOptions[PanelK], "resolution"), resinResolution.toStdString());
    }

    QCOMPARE(side.panelOptions[PanelO] != nullptr, overcoat);
    // The overcoat is requested through its options alone; it never carries plane bytes.
    QVERIFY(planes[PanelO].empty());
    if (overcoat) {
        QCOMPARE(option(side.panelOptions[PanelO], "width"), std::to_string(width));
        QCOMPARE(option(side.panelOptions[PanelO], "height"), std::to_string(height));
    }
    QVERIFY(!side.panelOptions[5] && !side.panelOptions[6]);
}

void ImageJobTest::inkDensityIsComplementOfColour_data()
{
    QTest::addColumn<QColor>("colour");
    QTest::newRow("white") << QColor(255, 255, 255);
    QTest::newRow("black") << QColor(0, 0, 0);
    QTest::newRow("red") << QColor(255, 0, 0);
    QTest::newRow("uneven") << QColor(10, 130, 250);
}

// Yellow answers to blue, magenta to green and cyan to red. The uneven colour (10, 130, 250)
// exposes a swapped channel: it must give Y 5, M 125 and C 245. The loop covers all 4 x 3 pixels.
void ImageJobTest::inkDensityIsComplementOfColour()
{
    QFETCH(QColor, colour);
    const ImageJob job(solid(4, 3, colour), request(4, 3, true, false, false, false));
    const auto& planes = job.imageData().planes[0];
    for (std::size_t i = 0; i < 12; ++i) {
        QCOMPARE(int(planes[PanelY][i]), 255 - colour.blue());
        QCOMPARE(int(planes[PanelM][i]), 255 - colour.green());
        QCOMPARE(int(planes[PanelC][i]), 255 - colour.red());
    }
}

// Transparent areas are blended onto white before the planes are made. The fully transparent pixel
// therefore takes no ink although its stored colour is black.
void ImageJobTest::transparencyPrintsAsWhiteCard()
{
    // Left: fully transparent black; right: half transparent black.
    QImage image(2, 1, QImage::Format_ARGB32);
    image.setPixel(0, 0, qRgba(0, 0, 0, 0));
    image.setPixel(1, 0, qRgba(0, 0, 0, 128));
    const ImageJob job(image, request(2, 1, true, true, false, false));
    const auto& planes = job.imageData().planes[0];
    for (int slot : { PanelY, PanelM, PanelC }) {
        QCOMPARE(int(planes[slot][0]), 0);
        // Black at alpha 128 over white gives a grey of about 127, so about 128 of ink; the
        // tolerance of 1 allows for rounding in the blend.
        QVERIFY2(qAbs(int(planes[slot][1]) - 128) <= 1, qPrintable(QString::number(planes[slot][1])));
    }
    QCOMPARE(int(planes[PanelK][0]), 0); // not even half black reaches resin with colour
}

void ImageJobTest::resinBitsPackedMostSignificantFirst()
{
    // Ten pixels per row: the second byte of each row holds two pixels and
    // six zero padding bits.
    QImage image(10, 2, QImage::Format_RGB32);
    image.fill(Qt::white);
    for (int x : { 0, 7, 8, 9 })
        image.setPixel(x, 0, qRgb(0, 0, 0));
    image.setPixel(1, 1, qRgb(0, 0, 0));
    const ImageJob job(image, request(10, 2, false, true, false, false));
    // In the first row, pixels 0 and 7 set the outer bits of the first byte (0x81), and pixels 8
    // and 9 the top two bits of the second (0xC0). In the second row, pixel 1 gives 0x40 and the
    // rest stays zero.
    const std::vector<std::uint8_t> expected = { 0x81, 0xC0, 0x40, 0x00 };
    QCOMPARE(job.imageData().planes[0][PanelK], expected);
}

// The limit is exclusive: a grey one below the threshold prints black, the threshold itself does
// not. The third row also requires the threshold used with colour to be lower than the resin-only
// one.
void ImageJobTest::resinThresholdDependsOnColour_data()
{
    QTest::addColumn<bool>("colour");
    QTest::addColumn<int>("grey");
    QTest::addColumn<bool>("printsBlack");
    QTest::newRow("resin only, just dark") << false << ImagePlanes::ResinOnlyThreshold - 1 << true;
    QTest::newRow("resin only, middle") << false << ImagePlanes::ResinOnlyThreshold << false;
    QTest::newRow("with colour, dark grey stays dye") << true << ImagePlanes::ResinOnlyThreshold - 1 << false;
    QTest::newRow("with colour, near black") << true << ImagePlanes::ResinWithColourThreshold - 1 << true;
}

void ImageJobTest::resinThresholdDependsOnColour()
{
    QFETCH(bool, colour);
    QFETCH(int, grey);
    QFETCH(bool, printsBlack);
    const ImageJob job(solid(8, 1, QColor(grey, grey, grey)), request(8, 1, colour, true, false, false));
    // Eight equal pixels fill exactly one byte, so the result is all ones or all zeros.
    QCOMPARE(int(job.imageData().planes[0][PanelK].at(0)), printsBlack ? 0xFF : 0x00);
}

void ImageJobTest::highDpiResinTakesPictureAtDoubleSize()
{
    // A black left half: at 600 DPI each row has twice the dots, and the
    // black still covers exactly the left half.
    QImage image(16, 4, QImage::Format_RGB32);
    image.fill(Qt::white);
    // The temporary painter is destroyed at the end of the statement, so painting has finished
    // before the image is read.
    QPainter(&image).fillRect(0, 0, 8, 4, Qt::black);
    const ImageJob job(image, request(16, 4, false, true, false, true));
    const auto& plane = job.imageData().planes[0][PanelK];
    // 16 x 4 pixels become 32 x 8 dots, that is 4 bytes a row over 8 rows. The first two bytes of
    // each row are the black half.
    QCOMPARE(plane.size(), std::size_t(4 * 8));
    for (int row = 0; row < 8; ++row) {
        const std::vector<std::uint8_t> line(plane.begin() + row * 4, plane.begin() + row * 4 + 4);
        QCOMPARE(line, (std::vector<std::uint8_t> { 0xFF, 0xFF, 0x00, 0x00 }));
    }
}

void ImageJobTest::pictureIsScaledToCard()
{
    // A small picture with a red top half and a blue bottom half fills the
    // whole card whatever its own size.
    QImage image(50, 20, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QPainter(&image).fillRect(0, 0, 50, 10, Qt::red);
    const ImageJob job(image, request(1013, 642, true, false, false, false));
    const auto& cyan = job.imageData().planes[0][PanelC];
    const auto& yellow = job.imageData().planes[0][PanelY];
    QCOMPARE(cyan.size(), std::size_t(1013 * 642));
    // The samples lie five pixels in from two opposite corners (row 5, column 5 and row 636,
    // column 1007), far from the middle, where scaling may blend red into blue.
    const std::size_t topLeft = 5 * 1013 + 5;
    const std::size_t bottomRight = 636 * 1013 + 1007;
    // Red takes full yellow and no cyan, blue the reverse, so these four checks also show that the
    // picture is not upside down.
    QCOMPARE(int(cyan[topLeft]), 0);
    QCOMPARE(int(yellow[topLeft]), 255);
    QCOMPARE(int(cyan[bottomRight]), 255);
    QCOMPARE(int(yellow[bottomRight]), 0);
}

// Slot 0 means no Glintmark. A slot chosen without the overcoat is dropped silently rather than
// refused, since the job is still expected to have a side.
void ImageJobTest::glintmarkOnlyWithOvercoat_data()
{
    QTest::addColumn<bool>("overcoat");
    QTest::addColumn<int>("slot");
    QTest::addColumn<QString>("expected");
    QTest::newRow("slot 3 with overcoat") << true << 3 << "3";
    QTest::newRow("none with overcoat") << true << 0 << "";
    QTest::newRow("slot 2 without overcoat") << false << 2 << "";
}

void ImageJobTest::glintmarkOnlyWithOvercoat()
{
    QFETCH(bool, overcoat);
    QFETCH(int, slot);
    QFETCH(QString, expected);
    auto options = request(20, 10, true, false, overcoat, false);
    options.glintmarkSlot = slot;
    const ImageJob job(solid(20, 10, Qt::gray), options);
    const KeyValStore* glintcode = job.printOptions().sides[0]->glintcodeOptions;
    QCOMPARE(glintcode != nullptr, !expected.isEmpty());
    if (glintcode)
        QCOMPARE(QString::fromStdString(glintcode->at("slot")), expected);
}

void ImageJobTest::unprintableRequestsAreRefused_data()
{
    QTest::addColumn<QImage>("image");
    QTest::addColumn<ImageOptions>("options");

    const QImage picture = solid(10, 10, Qt::green);
    const auto valid = request(1013, 642, true, true, true, false);
    // Each later row resets o to this valid request and changes one field, so the refusal can only
    // come from that field.
    auto o = valid;
    QTest::newRow("no picture") << QImage() << valid;
    o = valid;
    o.imageWidth = 0;
    QTest::newRow("zero width") << picture << o;
    o = valid;
    o.imageHeight = 100000;
    QTest::newRow("huge height") << picture << o;
    o = valid;
    o.copies = 0;
    QTest::newRow("no copies") << picture << o;
    // 600 DPI on its own selects no panel, so there is nothing to print.
    QTest::newRow("no panel") << picture << request(1013, 642, false, false, false, true);
    o = valid;
    o.glintmarkSlot = -1;
    QTest::newRow("negative Glintmark slot") << picture << o;
}

// A refused job must explain itself and leave nothing printable behind: no side options and no
// bytes in any plane.
void ImageJobTest::unprintableRequestsAreRefused()
{
    QFETCH(QImage, image);
    QFETCH(ImageOptions, options);
    const ImageJob job(image, options);
    QVERIFY(!job.problem().isEmpty());
    QVERIFY(!job.printOptions().sides[0]);
    for (const auto& plane : job.imageData().planes[0])
        QVERIFY(plane.empty());
}

QTEST_MAIN(ImageJobTest)
#include "image_job_test.moc"
