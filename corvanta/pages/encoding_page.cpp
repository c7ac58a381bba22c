#include "encoding_page.h"

#include "key_sets.h"
#include "mag_track_codec.h"
#include "mag_write_operation.h"
#include "page_support/page_host.h"
#include "prepared_write.h"
#include "requests/printer_requests.h"
#include "ui_encoding_page.h"

#include <QPalette>

namespace {

QPalette lrcPalette(const QColor& base, const QColor& text)
{
    QPalette palette;
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::Text, text);
    return palette;
}

// Stripe characters are all below 0x80; shown one byte per character.
QString characterText(char c)
{
    // The cast keeps the code from becoming negative where char is signed.
    return QString(QChar(static_cast<unsigned char>(c)));
}

} // namespace

EncodingPage::EncodingPage(KeySets& keySets, PageHost& host, PrinterRequests& requests, QWidget* parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui::EncodingPage>())
    , keySets(keySets)
    , host(host)
    , requests(requests)
{
    ui->setupUi(this);

    connect(ui->magIsoRadioButton, &QRadioButton::clicked, this, &EncodingPage::decodeMagData);
    connect(ui->magJis2RadioButton, &QRadioButton::clicked, this, &EncodingPage::decodeMagData);
    connect(ui->track1WriteLineEdit, &QLineEdit::editingFinished, this, &EncodingPage::encodeMagData);
    connect(ui->track2WriteLineEdit, &QLineEdit::editingFinished, this, &EncodingPage::encodeMagData);
    connect(ui->track3WriteLineEdit, &QLineEdit::editingFinished, this, &EncodingPage::encodeMagData);
    connect(ui->magWritePushButton, &QPushButton::clicked, this, &EncodingPage::magWrite);
    connect(ui->magReadPushButton, &QPushButton::clicked, this, &EncodingPage::magRead);
    // Unsaved edits are asked about first, as when the page is left.
    connect(ui->refreshEncodingPushButton, &QPushButton::clicked, this, [this] {
        if (this->host.mayRefreshPage(this))
            readEncoding();
    });
    connect(ui->saveEncodingPushButton, &QPushButton::clicked, this, &EncodingPage::writeEncoding);

    clearMagReadDisplay();
}

EncodingPage::~EncodingPage() = default;

bool EncodingPage::jis2Selected() const
{
    return ui->magJis2RadioButton->isChecked();
}

void EncodingPage::readEncoding()
{
    enableEncodingWidgets(false);
    requests.readSettings(host.currentPrinterName(), &keySets.encodingMap);
}

void EncodingPage::writeEncoding()
{
    if (!prepareKeySetWrite(
            keySets.encodingMap, [this] { updateMapFromEncodingTab(); }, keySets, host))
        return;
    enableEncodingWidgets(false);
    requests.writeSettings(host.currentPrinterName(), &keySets.encodingMap);
}

void EncodingPage::updateEncodingTabFromMap()
{
    // A spin box clamps a value outside its range, so a later save would take the clamped number
    // and not the one that was read.
    ui->encodingStartSpinBox->setValue(settingToInt(keySets.encodingMap["encoding-start"]));
    ui->encodingZeroLengthSpinBox->setValue(settingToInt(keySets.encodingMap["encoding-zero-length"]));
}

void EncodingPage::updateMapFromEncodingTab()
{
    keySets.encodingMap["encoding-start"] = std::to_string(ui->encodingStartSpinBox->value());
    keySets.encodingMap["encoding-zero-length"] = std::to_string(ui->encodingZeroLengthSpinBox->value());
}

// Replaces all three entries of tracks, including bits from an earlier card read. The format comes
// from the same magTrackFormat call as in decodeMagData; if the two differed, the bits would be
// split at the wrong places.
void EncodingPage::encodeMagData()
{
    const bool jis2 = jis2Selected();
    const bool autoSentinels = ui->autoSentinelsCheckBox->isChecked();
    const QLineEdit* fields[3]
        = { ui->track1WriteLineEdit, ui->track2WriteLineEdit, ui->track3WriteLineEdit };
    for (int t = 0; t < 3; ++t) {
        const auto format = magTrackFormat(jis2, t + 1);
        tracks[t] = encodeMagTrack(
            format.bitsPerChar, format.offset, jis2, autoSentinels, fields[t]->text().toUtf8());
    }
}

void EncodingPage::decodeMagData()
{
    const bool jis2 = jis2Selected();
    ui->autoSentinelsCheckBox->setEnabled(!jis2);
    // Switching back to ISO unlocks the box but leaves it ticked.
    if (jis2)
        ui->autoSentinelsCheckBox->setChecked(true);
    enableTrack23Widgets(!jis2);

    // Returns only after the mode's controls have been set, so switching modes works with no data
    // present. The display is left as it was, which is why handleMagReadResult clears it first.
    if (tracks[0].bits.isEmpty() && tracks[1].bits.isEmpty() && tracks[2].bits.isEmpty())
        return;

    std::array<QByteArray, 3> characters;
    // In JIS-2 only the first entry is unpacked. The other two stay empty, and the last loop then
    // blanks their fields.
    const int decodedTracks = jis2 ? 1 : 3;
    for (int t = 0; t < decodedTracks; ++t) {
        const auto format = magTrackFormat(jis2, t + 1);
        characters[t]
            = unpackMagCharacters(format.bitsPerChar, format.offset, tracks[t].numBits, tracks[t].bits);
    }

    const QPalette pass = lrcPalette(Qt::green, Qt::black);
    const QPalette fail = lrcPalette(Qt::red, Qt::white);
    QLineEdit* lrcEdits[3] = { ui->track1LrcLineEdit, ui->track2LrcLineEdit, ui->track3LrcLineEdit };
    QLineEdit* readEdits[3] = { ui->track1ReadLineEdit, ui->track2ReadLineEdit, ui->track3ReadLineEdit };
    for (int t = 0; t < decodedTracks; ++t) {
        // A track with nothing on it has no LRC to fail; red there would
        // report an error for a track the user simply left empty.
        if (characters[t].isEmpty()) {
            lrcEdits[t]->setPalette(normalPalette());
            continue;
        }
        const auto format = magTrackFormat(jis2, t + 1);
        // Must run before the last loop, which cuts the check character off the data.
        const bool ok = checkMagLrc(characters[t], format.bitsPerChar, format.offset, jis2);
        lrcEdits[t]->setPalette(ok ? pass : fail);
    }
    for (int t = 0; t < 3; ++t) {
        QByteArray& chars = characters[t];
        // The last character is the LRC and goes to its own field; the rest is shown up to the
        // first NUL. "%AB?x" gives LRC "x" and text "%AB?", while "%A", NUL, "?x" gives only "%A".
        // On an empty track back() is not called and chop does nothing.
        lrcEdits[t]->setText(chars.isEmpty() ? QString() : characterText(chars.back()));
        chars.chop(1);
        const int zero = chars.indexOf('\0');
        readEdits[t]->setText(QString::fromUtf8(zero < 0 ? chars : chars.left(zero)));
    }
}

void EncodingPage::magWrite()
{
    encodeMagData();
    // In JIS-2 the track 2 and 3 fields are switched off: what they still
    // hold is not part of the write.
    const bool jis2 = jis2Selected();
    const std::array<QString, MagTrackCount> texts
        = { ui->track1WriteLineEdit->text(), jis2 ? QString() : ui->track2WriteLineEdit->text(),
              jis2 ? QString() : ui->track3WriteLineEdit->text() };
    const bool identityKnown = !host.keySetInUse(keySets.identityMap);
    const Prepared<Worker::MagOptions> prepared = prepareMagWrite(texts, jis2,
        ui->autoSentinelsCheckBox->isChecked(), ui->magCoercivityComboBox->currentIndex(),
        printerFactsFrom(identityKnown ? keySets.identityMap : Kestrum::KeyValStore {}, keySets.limitsMap));
    if (!prepared.ready()) {
        host.logError(prepared.refusal);
        return;
    }
    enableEncodingWidgets(false);
    host.logMessage(tr("Writing the magnetic stripe..."));
    requests.magWrite(
        host.currentPrinterName(), prepared.request, { this, &EncodingPage::handleMagWriteResult });
}

// The worker says how the write ended; the printer's error record, if the
// job left one, goes to the error panel.
void EncodingPage::handleMagWriteResult(bool commsOk, QString resultingError)
{
    enableEncodingWidgets(true);
    if (commsOk) {
        host.storeErrorRecord(resultingError);
        return;
    }
    host.logError(tr("The magnetic write failed: the printer stopped answering. Connect again and repeat "
                     "the write."));
    host.printerDisconnect();
}

void EncodingPage::magRead()
{
    enableEncodingWidgets(false);
    requests.magRead(
        host.currentPrinterName(), jis2Selected() ? 1 : 0, { this, &EncodingPage::handleMagReadResult });
}

void EncodingPage::handleMagReadResult(bool commsOk, int numBits0, const QByteArray& magReadData0,
    int numBits1, const QByteArray& magReadData1, int numBits2, const QByteArray& magReadData2,
    QString resultingError)
{
    enableEncodingWidgets(true);
    if (!commsOk) {
        host.printerDisconnect();
        return;
    }
    host.storeErrorRecord(resultingError);
    tracks = { MagTrackBits { numBits0, magReadData0 }, MagTrackBits { numBits1, magReadData1 },
        MagTrackBits { numBits2, magReadData2 } };
    clearMagReadDisplay();
    decodeMagData();
    // The card comes out after every read, so the user can take it.
    requests.moveCard(host.currentPrinterName(), static_cast<int>(Kestrum::MoveCardAction::Eject),
        { this, [this](bool commsOk, int, QString ejectError) {
             if (commsOk)
                 host.storeErrorRecord(ejectError);
             else
                 host.printerDisconnect();
         } });
}

QPalette EncodingPage::normalPalette() const
{
    // The theme is looked up on each call, so a colour set after a theme switch fits the new
    // theme.
    return host.darkTheme() ? lrcPalette(QColor(42, 42, 42), Qt::white) : lrcPalette(Qt::white, Qt::black);
}

void EncodingPage::clearMagReadDisplay()
{
    const QPalette normal = normalPalette();
    for (QLineEdit* edit : { ui->track1LrcLineEdit, ui->track2LrcLineEdit, ui->track3LrcLineEdit }) {
        edit->setPalette(normal);
        edit->clear();
    }
    for (QLineEdit* edit : { ui->track1ReadLineEdit, ui->track2ReadLineEdit, ui->track3ReadLineEdit })
        edit->clear();
}

void EncodingPage::enableEncodingWidgets(bool on)
{
    for (QWidget* widget : std::initializer_list<QWidget*> { ui->refreshEncodingPushButton,
             ui->saveEncodingPushButton, ui->magReadPushButton, ui->magWritePushButton,
             ui->magCoercivityComboBox, ui->track1ReadLabel, ui->lrc1Label, ui->track1WriteLabel,
             ui->track1ReadLineEdit, ui->track1LrcLineEdit, ui->track1WriteLineEdit })
        widget->setEnabled(on);
    // JIS-2 always frames with sentinels, so the box stays locked there.
    ui->autoSentinelsCheckBox->setEnabled(on && !jis2Selected());
    // Enabling the page must not override the mode: in JIS-2, passing true enables the track 1
    // fields but keeps those of tracks 2 and 3 off.
    enableTrack23Widgets(on && !jis2Selected());
}

void EncodingPage::enableTrack23Widgets(bool on)
{
    for (QWidget* widget : std::initializer_list<QWidget*> { ui->track2ReadLabel, ui->track3ReadLabel,
             ui->track2ReadLineEdit, ui->track3ReadLineEdit, ui->lrc2Label, ui->lrc3Label,
             ui->track2LrcLineEdit, ui->track3LrcLineEdit, ui->track2WriteLabel, ui->track3WriteLabel,
             ui->track2WriteLineEdit, ui->track3WriteLineEdit })
        widget->setEnabled(on);
}
