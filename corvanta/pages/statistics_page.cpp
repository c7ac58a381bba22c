#include "statistics_page.h"

#include "key_sets.h"
#include "page_support/page_host.h"
#include "prepared_write.h"
#include "requests/printer_requests.h"
#include "setting_values.h"
#include "ui_statistics_page.h"

#include <QPalette>

StatisticsPage::StatisticsPage(KeySets& keySets, PageHost& host, PrinterRequests& requests, QWidget* parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui::StatisticsPage>())
    , keySets(keySets)
    , host(host)
    , requests(requests)
{
    ui->setupUi(this);
    // Unsaved edits are asked about first, as when the page is left.
    connect(ui->refreshStatisticsPushButton, &QPushButton::clicked, this, [this] {
        if (this->host.mayRefreshPage(this))
            readStatistics();
    });
    connect(ui->saveStatisticsPushButton, &QPushButton::clicked, this, &StatisticsPage::writeStatistics);
}

StatisticsPage::~StatisticsPage() = default;

void StatisticsPage::readStatistics()
{
    ui->refreshStatisticsPushButton->setEnabled(false);
    ui->saveStatisticsPushButton->setEnabled(false);
    requests.readSettings(host.currentPrinterName(), &keySets.statisticsMap);
}

void StatisticsPage::writeStatistics()
{
    if (!prepareKeySetWrite(
            keySets.statisticsMap, [this] { updateMapFromStatisticsTab(); }, keySets, host))
        return;
    ui->refreshStatisticsPushButton->setEnabled(false);
    ui->saveStatisticsPushButton->setEnabled(false);
    ui->cleanCardsBetweenPromptsSpinBox->setEnabled(false);
    // The counters and the overdue flag go back with their last-read values;
    // the printer keeps its own, as they are read-only.
    requests.writeSettings(host.currentPrinterName(), &keySets.statisticsMap);
}

void StatisticsPage::settingsRequestCompleted()
{
    ui->refreshStatisticsPushButton->setEnabled(true);
    ui->saveStatisticsPushButton->setEnabled(true);
    ui->cleanCardsBetweenPromptsSpinBox->setEnabled(true);
    updateStatisticsTabFromMap();
}

void StatisticsPage::updateStatisticsTabFromMap()
{
    const Kestrum::KeyValStore& map = keySets.statisticsMap;
    ui->totalCardsLineEdit->setText(settingText(map, "stats-total-cards"));
    ui->cardsOnPrintheadLineEdit->setText(settingText(map, "stats-cards-on-printhead"));
    ui->cardsSinceCleanedLineEdit->setText(settingText(map, "stats-cards-since-cleaned"));
    ui->cleaningCyclesPerformedLineEdit->setText(settingText(map, "stats-cleaning-cycles-performed"));

    // The map is const here, which rules out operator[] and its adding of absent keys; a missing
    // key is passed on as an empty text.
    const auto prompts = map.find("clean-cards-between-prompts");
    // Qt brings a value outside the range (the printer's limits) into it.
    ui->cleanCardsBetweenPromptsSpinBox->setValue(settingToInt(prompts == map.end() ? "" : prompts->second));
    ui->cleanOverdueLineEdit->setText(flagText(map, "clean-overdue"));
    ui->cleanFromRearCheckBox->setChecked(isFlagSet(map, "operation-clean-from-rear"));
    showOverdue(isFlagSet(map, "clean-overdue"));
}

void StatisticsPage::updateMapFromStatisticsTab()
{
    keySets.statisticsMap["clean-cards-between-prompts"]
        = intToSetting(ui->cleanCardsBetweenPromptsSpinBox->value());
    // The flag travels as "true" or "false"; the "Yes" and "No" of flagText() are for display
    // only.
    keySets.statisticsMap["operation-clean-from-rear"]
        = ui->cleanFromRearCheckBox->isChecked() ? "true" : "false";
}

// The theme is consulted at every update, so a change of theme shows at the next one.
void StatisticsPage::showOverdue(bool overdue)
{
    const bool dark = host.darkTheme();
    // Starting from the widget's own palette keeps the colour roles not set here. Both branches
    // set both colours, so no red remains once the cleaning is done.
    QPalette palette = ui->cleanOverdueLineEdit->palette();
    if (overdue) {
        palette.setColor(QPalette::Base, dark ? QColor(Qt::darkRed) : QColor(Qt::red));
        palette.setColor(QPalette::Text, Qt::white);
    } else {
        palette.setColor(QPalette::Base, dark ? QColor(42, 42, 42) : QColor(Qt::white));
        palette.setColor(QPalette::Text, dark ? QColor(Qt::white) : QColor(Qt::black));
    }
    ui->cleanOverdueLineEdit->setPalette(palette);
}
