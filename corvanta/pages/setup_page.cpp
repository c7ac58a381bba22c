#include "setup_page.h"

#include "card_sizes.h"
#include "error_record.h"
#include "image_print_operation.h"
#include "page_support/destructive_question.h"
#include "page_support/dialog_folder.h"
#include "page_support/off_gui_thread.h"
#include "page_support/page_host.h"
#include "prepared_write.h"
#include "requests/printer_requests.h"
#include "setting_values.h"
#include "ui_setup_page.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>

#include <algorithm>
#include <utility>

namespace {

// A printer answering with a huge slot count must not make the page build
// millions of menu entries; no printer of the family has anywhere near this.
constexpr int maxListedGlintmarkSlots = 255;

} // namespace

SetupPage::SetupPage(KeySets& keySets, PageHost& host, PrinterRequests& requests, QWidget* parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui::SetupPage>())
    , keySets(keySets)
    , host(host)
    , requests(requests)
{
    ui->setupUi(this);
    // The panels a request starts with, which the tool prints by default too.
    const Worker::ImageOptions defaults;
    ui->colourCheckBox->setChecked(defaults.colour);
    ui->resinCheckBox->setChecked(defaults.resin);
    ui->overcoatCheckBox->setChecked(defaults.overcoat);
    fillCardSizes();
    rebuildGlintmarkChoice(10); // until the first read tells the printer's count

    connect(ui->calibrateDyeCtrlPushButton, &QPushButton::clicked, this, &SetupPage::calibrateDyeCtrl);
    connect(ui->testPrintGroupBox, &QGroupBox::toggled, this, &SetupPage::enableImagePrinting);
    connect(ui->resinCheckBox, &QCheckBox::toggled, this, &SetupPage::updateHighDpiCheckBox);
    connect(ui->overcoatCheckBox, &QCheckBox::toggled, this, &SetupPage::followOvercoat);
    // Unsaved edits are asked about first, as when the page is left.
    connect(ui->refreshSetupPushButton, &QPushButton::clicked, this, [this] {
        if (this->host.mayRefreshPage(this))
            readPrinting();
    });
    connect(ui->saveSetupPushButton, &QPushButton::clicked, this, &SetupPage::writePrinting);
    connect(ui->browseImagePushButton, &QPushButton::clicked, this, &SetupPage::browseImage);
    connect(ui->printImagePushButton, &QPushButton::clicked, this, &SetupPage::printImage);
    connect(ui->testPrintPushButton, &QPushButton::clicked, this, &SetupPage::printTestCard);
    connect(ui->printImageLineEdit, &QLineEdit::textChanged, this, &SetupPage::validateSelectedImageFile);
}

// Defined here, where Ui::SetupPage is a complete type: the unique_ptr member needs that to delete
// it, and the header only declares the class.
SetupPage::~SetupPage() = default;

// The entries keep the order of the table, because imageOptions() uses the combo box index as the
// index into it. Sorting the entries here alone would print with another size's dimensions.
void SetupPage::fillCardSizes()
{
    for (const PrintableCards::Size& size : PrintableCards::sizes())
        ui->imageSizeComboBox->addItem(QCoreApplication::translate("PrintableCards", size.name));
    ui->imageSizeComboBox->setCurrentIndex(PrintableCards::DefaultIndex);
}

void SetupPage::browseImage()
{
    const QString path = QFileDialog::getOpenFileName(window(), tr("Choose image file"),
        dialogStartFolder(host.folder(PageHost::Folder::Image)),
        tr("Image files (*.bmp *.gif *.jpg *.jpeg *.png *.pbm *.pgm *.ppm *.tif *.tiff *.xbm *.xpm)"));
    if (path.isEmpty())
        return;
    host.setFolder(PageHost::Folder::Image, QFileInfo(path).absolutePath());
    ui->printImageLineEdit->setText(path);
}

void SetupPage::validateSelectedImageFile()
{
    // Only existence is tested, which also keeps the button off for an empty text. The contents
    // are checked later, by prepareImagePrint().
    ui->printImagePushButton->setEnabled(
        !imagePrintOutstanding && QFile::exists(ui->printImageLineEdit->text()));
}

// The image buttons follow the test card choice: while test cards are on
// they stay off, so an image print and a test card never both look ready.
// While a print is out they stay off whatever the choice.
void SetupPage::enableImageButtons()
{
    const bool imagePrinting = !ui->testPrintGroupBox->isChecked() && !imagePrintOutstanding;
    ui->browseImagePushButton->setEnabled(imagePrinting);
    ui->printImagePushButton->setEnabled(imagePrinting && QFile::exists(ui->printImageLineEdit->text()));
}

// A Glintmark is printed in the overcoat. Without the overcoat the choice
// drops to "None": a slot left chosen in the disabled combo would be asked
// for, refused, and the user could not take it back.
void SetupPage::followOvercoat(bool overcoat)
{
    ui->printGlintmarkLabel->setEnabled(overcoat);
    ui->printGlintmarkComboBox->setEnabled(overcoat);
    if (!overcoat)
        ui->printGlintmarkComboBox->setCurrentIndex(0);
}

Worker::ImageOptions SetupPage::imageOptions() const
{
    Worker::ImageOptions options;
    options.copies = ui->numberOfCopiesSpinBox->value();
    const int sizeIndex = ui->imageSizeComboBox->currentIndex();
    const PrintableCards::Size& size = PrintableCards::sizes().at(
        sizeIndex < 0 ? PrintableCards::DefaultIndex : static_cast<std::size_t>(sizeIndex));
    options.imageWidth = size.imageWidth;
    options.imageHeight = size.imageHeight;
    options.colour = ui->colourCheckBox->isChecked();
    options.resin = ui->resinCheckBox->isChecked();
    options.overcoat = ui->overcoatCheckBox->isChecked();
    options.highDpi = ui->highDpiCheckBox->isChecked();
    options.glintmarkSlot = std::max(0, ui->printGlintmarkComboBox->currentIndex());
    return options;
}

// What the window knows of the printer: identity and capabilities, the
// Glintmark slot count, and the limits read at connection.
PrinterFacts SetupPage::printerFacts() const
{
    Kestrum::KeyValStore known;
    // A key set in use by a request is left out, because the worker may be changing the map while
    // it would be copied here; the facts then lack its keys. insert() keeps a value already
    // present, so for a key in both sets the identity set wins.
    for (const Kestrum::KeyValStore* keySet : { &keySets.identityMap, &keySets.setupMap }) {
        if (!host.keySetInUse(*keySet))
            known.insert(keySet->begin(), keySet->end());
    }
    return printerFactsFrom(known, keySets.limitsMap);
}

void SetupPage::printImage()
{
    // From here until the completion the print is out: the file is read and
    // checked on a thread of its own, then the worker prints.
    imagePrintOutstanding = true;
    // Comes after the flag, which it reads. The buttons are off before the preparation starts, so
    // a second click cannot begin another print.
    enableImageButtons();
    const QString path = ui->printImageLineEdit->text();
    // Path, options and facts are copied into the task while still on the GUI thread, as widgets
    // and key sets must not be read from another one. Later edits on the page therefore do not
    // change this print.
    prepareOffGuiThread(
        this,
        [path, options = imageOptions(), facts = printerFacts()] {
            return prepareImagePrint(path, options, facts);
        },
        [this](Prepared<ImagePrint> prepared) { sendPreparedImage(prepared); });
}

void SetupPage::sendPreparedImage(const Prepared<ImagePrint>& prepared)
{
    if (!prepared.ready()) {
        host.logError(prepared.refusal);
        imagePrintOutstanding = false;
        enableImageButtons();
        return;
    }
    requests.printImage(host.currentPrinterName(), prepared.request.image, prepared.request.options,
        QString(), { this, &SetupPage::handlePrintImageResult });
}

void SetupPage::handlePrintImageResult(bool commsOk, QString resultingError)
{
    // Cleared before commsOk is looked at, so a lost connection also ends the outstanding state.
    // If test cards were switched on meanwhile, enableImageButtons() still keeps the buttons off.
    imagePrintOutstanding = false;
    enableImageButtons();
    if (!commsOk) {
        host.printerDisconnect();
        return;
    }
    host.storeErrorRecord(resultingError);
}

void SetupPage::printTestCard()
{
    ui->testPrintGroupBox->setEnabled(false);
    host.logMessage(tr("Printing test card \"%1\"...").arg(ui->testPrintComboBox->currentText()));
    // The items are in the order of the printer's test card numbers (TestId).
    requests.testPrint(host.currentPrinterName(), ui->testPrintComboBox->currentIndex(),
        { this, &SetupPage::handlePrintTestCardResult });
}

void SetupPage::handlePrintTestCardResult(bool commsOk, QString resultingError)
{
    ui->testPrintGroupBox->setEnabled(true);
    if (!commsOk) {
        host.logError(tr("The test card was not printed: the printer stopped answering. Connect again and "
                         "repeat the print."));
        host.printerDisconnect();
    } else if (!resultingError.isEmpty()) {
        host.logError(tr("The printer did not print the test card: %1")
                          .arg(ErrorRecord::parse(resultingError).explanation()));
    } else {
        host.logMessage(tr("Test card printed."));
    }
}

void SetupPage::enableImagePrinting(bool enable)
{
    // `enable` is the state of the test card box; the image widgets get its opposite.
    const bool on = !enable;
    // The casts give the list a single element type; none could be deduced from labels, line edits
    // and spin boxes mixed.
    for (QWidget* widget :
        { static_cast<QWidget*>(ui->printImageLabel), static_cast<QWidget*>(ui->printImageLineEdit),
            static_cast<QWidget*>(ui->numberOfCopiesLabel), static_cast<QWidget*>(ui->numberOfCopiesSpinBox),
            static_cast<QWidget*>(ui->imageSizeLabel), static_cast<QWidget*>(ui->imageSizeComboBox) })
        widget->setEnabled(on);
    enableImageButtons();

    // Two conditions have to hold, image printing and a ticked overcoat. Using `on` alone would
    // offer a Glintmark without the overcoat it is printed in.
    const bool glintmark = on && ui->overcoatCheckBox->isChecked();
    ui->printGlintmarkLabel->setEnabled(glintmark);
    ui->printGlintmarkComboBox->setEnabled(glintmark);

    ui->colourCheckBox->setEnabled(on);
    ui->resinCheckBox->setEnabled(on);
    ui->overcoatCheckBox->setEnabled(on);
    updateHighDpiCheckBox(on);
}

// Enables the box only when the caller allows it, resin is ticked and the printer reported the
// capability. Missing resin also removes the tick; the other two conditions affect only whether
// the box can be used.
void SetupPage::updateHighDpiCheckBox(bool allowed)
{
    const bool resin = ui->resinCheckBox->isChecked();
    // While an identity read is out the capability is unknown; the next
    // refresh of this page asks again.
    const bool capable
        = !host.keySetInUse(keySets.identityMap) && isFlagSet(keySets.identityMap, "id-capability-600dpi");
    ui->highDpiCheckBox->setEnabled(allowed && resin && capable);
    if (!resin)
        ui->highDpiCheckBox->setChecked(false);
}

// Refresh, Save and Calibrate all hand the setup key set to the worker; while
// one of them is out, the others would read or write the set under it.
void SetupPage::setKeySetRequestsEnabled(bool enabled)
{
    ui->calibrateDyeCtrlPushButton->setEnabled(enabled);
    ui->refreshSetupPushButton->setEnabled(enabled);
    ui->saveSetupPushButton->setEnabled(enabled);
}

void SetupPage::readPrinting()
{
    setKeySetRequestsEnabled(false);
    requests.readSettings(host.currentPrinterName(), &keySets.setupMap);
}

void SetupPage::writePrinting()
{
    if (!prepareKeySetWrite(
            keySets.setupMap, [this] { updateMapFromSetupTab(); }, keySets, host))
        return;
    setKeySetRequestsEnabled(false);
    requests.writeSettings(host.currentPrinterName(), &keySets.setupMap);
}

void SetupPage::calibrateDyeCtrl()
{
    if (!askBeforeDestroying(host, window(), tr("Calibrate dye control"),
            tr("Calibration measures the dye film and replaces the printer's dye duty cycles and dye "
               "current with the values it finds.\nAre you sure you wish to proceed?")))
        return;
    host.logMessage(tr("Calibrating the dye control..."));
    setKeySetRequestsEnabled(false);
    requests.calibrateDyeCtrl(
        host.currentPrinterName(), &keySets.setupMap, { this, &SetupPage::handleCalibrationResult });
}

void SetupPage::handleCalibrationResult(bool commsOk, QString resultingError)
{
    if (!commsOk) {
        host.logError(
            tr("The dye control calibration failed: the printer stopped answering. Connect again and "
               "repeat the calibration."));
    } else if (!resultingError.isEmpty()) {
        host.logError(tr("The printer did not calibrate the dye control: %1")
                          .arg(ErrorRecord::parse(resultingError).explanation()));
    } else {
        const Kestrum::KeyValStore& map = keySets.setupMap;
        host.logMessage(
            tr("Dye control calibrated: red %1, green %2, blue %3, dye current %4.")
                .arg(settingText(map, "print-duty-cycle-red"), settingText(map, "print-duty-cycle-green"),
                    settingText(map, "print-duty-cycle-blue"), settingText(map, "print-dye-current")));
    }
}

// The map overrules the widgets here: spin box edits made while the request was out are replaced
// by what the map now holds.
void SetupPage::settingsRequestCompleted()
{
    setKeySetRequestsEnabled(true);
    updateSetupTabFromMap();
}

namespace {

// One table serves both directions, as updateSetupTabFromMap() and updateMapFromSetupTab() loop
// over it; a setting added here is shown and saved. The pointers are good only as long as `ui`
// lives.
std::vector<std::pair<const char*, QSpinBox*>> positionSpinBoxes(Ui::SetupPage& ui)
{
    return {
        { "delta-print-power", ui.printheadPowerSpinBox },
        { "delta-print-image-start", ui.imageXSpinBox },
        { "print-transverse-offset", ui.imageYSpinBox },
        { "delta-print-image-end", ui.imageWSpinBox },
        { "contactless-offset", ui.contactlessEncodingSpinBox },
    };
}

// Used in the same way as positionSpinBoxes(). The dye values are in neither table: they are
// shown, but not taken back from their line edits.
std::vector<std::pair<const char*, QSpinBox*>> motionSpinBoxes(Ui::SetupPage& ui)
{
    return {
        { "operation-eject-direction", ui.ejectAngleSpinBox },
        { "operation-eject-speed", ui.ejectSpeedSpinBox },
        { "operation-eject-distance", ui.ejectDistanceSpinBox },
        { "operation-reject-direction", ui.rejectAngleSpinBox },
        { "operation-reject-speed", ui.rejectSpeedSpinBox },
        { "operation-reject-distance", ui.rejectDistanceSpinBox },
        { "operation-flip-direction", ui.flipAngleSpinBox },
    };
}

} // namespace

void SetupPage::updateSetupTabFromMap()
{
    Kestrum::KeyValStore& map = keySets.setupMap;
    // operator[] adds an absent key with an empty value, so this changes the map and must not run
    // while the worker has it. setValue() brings a number outside the spin box's range to the
    // nearest limit.
    for (const auto& [key, spinBox] : positionSpinBoxes(*ui))
        spinBox->setValue(settingToInt(map[key]));

    ui->dyeRedLineEdit->setText(settingText(map, "print-duty-cycle-red"));
    ui->dyeGreenLineEdit->setText(settingText(map, "print-duty-cycle-green"));
    ui->dyeBlueLineEdit->setText(settingText(map, "print-duty-cycle-blue"));
    ui->dyeCurrentLineEdit->setText(settingText(map, "print-dye-current"));

    for (const auto& [key, spinBox] : motionSpinBoxes(*ui))
        spinBox->setValue(settingToInt(map[key]));

    // Called directly because a new map toggles no check box, and the capability may have been
    // read since the last look.
    updateHighDpiCheckBox(ui->resinCheckBox->isChecked());
    rebuildGlintmarkChoice(settingToInt(map["operation-watermark-slots"]));
}

// The user's choice stays while the printer still has that slot.
void SetupPage::rebuildGlintmarkChoice(int slotCount)
{
    QComboBox* choice = ui->printGlintmarkComboBox;
    // Kept before clear(), which resets the index to -1.
    const int chosen = choice->currentIndex();
    choice->clear();
    choice->addItem(tr("None"));
    // Counting from 1 after "None" keeps index and slot number equal. A count of 300 is cut to
    // 255; with 0 or less only "None" is listed.
    for (int slot = 1; slot <= std::min(slotCount, maxListedGlintmarkSlots); ++slot)
        choice->addItem(tr("Slot %1").arg(slot));
    // With 3 slots there are four items: a former index 3 is selected again, while a former 4 is
    // gone and "None" stays selected.
    if (chosen > 0 && chosen < choice->count())
        choice->setCurrentIndex(chosen);
}

// Touches only the keys of the two tables; the others keep the values they had. The window also
// runs this routine to find out whether the page has unsaved edits.
void SetupPage::updateMapFromSetupTab()
{
    for (const auto& [key, spinBox] : positionSpinBoxes(*ui))
        keySets.setupMap[key] = intToSetting(spinBox->value());
    for (const auto& [key, spinBox] : motionSpinBoxes(*ui))
        keySets.setupMap[key] = intToSetting(spinBox->value());
}
