#include "sensors_page.h"

#include "key_sets.h"
#include "page_support/page_host.h"
#include "requests/printer_requests.h"
#include "ui_sensors_page.h"

#include <QPalette>

namespace {

// Sets the Base role, which a line edit uses as its background, for all colour groups, so the
// field keeps its colour when disabled or in an inactive window.
QPalette basePalette(const QColor& colour)
{
    QPalette palette;
    palette.setBrush(QPalette::All, QPalette::Base, QBrush(colour, Qt::SolidPattern));
    return palette;
}

} // namespace

SensorsPage::SensorsPage(KeySets& keySets, PageHost& host, PrinterRequests& requests, QWidget* parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui::SensorsPage>())
    , keySets(keySets)
    , host(host)
    , requests(requests)
{
    ui->setupUi(this);
    showHopperSensors(false);
}

SensorsPage::~SensorsPage() = default;

void SensorsPage::readSensors()
{
    requests.readSettings(host.currentPrinterName(), &keySets.sensorsMap);
}

void SensorsPage::showHopperSensors(bool show)
{
    // The list type is spelled out because labels and line edits have different pointer types,
    // from which no common element type could be deduced.
    for (QWidget* widget : std::initializer_list<QWidget*> { ui->hopperAndExitLine, ui->hopperOptoLabel,
             ui->exitSlotLabel, ui->hopperOptoLineEdit, ui->exitSlotOptoLineEdit })
        widget->setVisible(show);
}

void SensorsPage::updateSensorsTabFromMap()
{
    auto& sensors = keySets.sensorsMap;
    const std::string& boardType = sensors["id-board-type"];
    // An exact text comparison: "5" and "6" show the fields, while "4" or an empty value hides
    // them.
    showHopperSensors(boardType == "5" || boardType == "6");

    const auto value = [&sensors](const char* key) { return QString::fromStdString(sensors[key]); };
    ui->sensorAdcDyeLineEdit->setText(value("sensor-adc-dye"));
    ui->sensorAdcCurrentLineEdit->setText(value("sensor-adc-current"));
    ui->sensorPositionDyeLineEdit->setText(value("sensor-position-dye"));
    ui->sensorPrintheadTemperatureLineEdit->setText(value("sensor-printhead-temperature"));

    showOptoState(ui->sensorOptoEncInLineEdit, "sensor-opto-enc-in");
    showOptoState(ui->sensorOptoEncOutLineEdit, "sensor-opto-enc-out");
    showOptoState(ui->sensorOptoFrontLineEdit, "sensor-opto-front");
    showOptoState(ui->sensorOptoMidLineEdit, "sensor-opto-mid");
    showOptoState(ui->sensorOptoRearLineEdit, "sensor-opto-rear");
    showOptoState(ui->sensorOptoLidLineEdit, "sensor-opto-lid");
    showOptoState(ui->sensorOptoFlipLineEdit, "sensor-opto-flip");
    showOptoState(ui->sensorOptoCamLineEdit, "sensor-opto-cam");
    showOptoState(ui->hopperOptoLineEdit, "sensor-opto-hopper");
    showOptoState(ui->exitSlotOptoLineEdit, "sensor-opto-exit");
}

void SensorsPage::showOptoState(QLineEdit* edit, const std::string& key)
{
    // Read at every update, so a theme switch recolours at the next reading.
    const bool dark = host.darkTheme();
    // Only the exact text "true" counts as blocked; any other value, an empty one included, is
    // shown as clear.
    const bool blocked = keySets.sensorsMap[key] == "true";
    if (blocked) {
        edit->setText(tr("blocked"));
        edit->setPalette(basePalette(dark ? QColor(42, 130, 218) : QColor(Qt::gray)));
    } else {
        edit->setText(tr("clear"));
        edit->setPalette(basePalette(dark ? QColor(42, 42, 42) : QColor(Qt::white)));
    }
}
