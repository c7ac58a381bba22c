#include "identity_page.h"

#include "page_support/page_host.h"
#include "prepared_write.h"
#include "requests/printer_requests.h"
#include "setting_values.h"
#include "ui_identity_page.h"

#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <iterator>

namespace {

// Index order of langComboBox.
const char* const languageCodes[] = { "en", "fr", "de", "it", "pl", "pt", "ro", "es" };
constexpr int offeredLanguages = static_cast<int>(std::size(languageCodes));

// The printer names a locale as language, underscore, country ("en_GB").
bool isLocaleName(const QString& name)
{
    static const QRegularExpression form(QStringLiteral("^[a-z]{2}_[A-Z]{2}$"));
    return form.match(name).hasMatch();
}

QString countryName(const QLocale& locale)
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 2, 0)
    return QLocale::territoryToString(locale.territory());
#else
    return QLocale::countryToString(locale.country());
#endif
}

} // namespace

void setFlagLabelStyle(QWidget* label, bool lit)
{
    label->setStyleSheet(QStringLiteral("color:")
        + (lit ? QStringLiteral("yellow") : QStringLiteral("darkslategrey"))
        + QStringLiteral(";background-color:black;border:1px solid silver;padding-left:8px;"
                         "padding-right:8px"));
}

IdentityPage::IdentityPage(KeySets& keySets, PageHost& host, PrinterRequests& requests, QWidget* parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui::IdentityPage>())
    , keySets(keySets)
    , host(host)
    , requests(requests)
{
    ui->setupUi(this);
    connect(ui->refreshIdentityPushButton, &QPushButton::clicked, this, [this] {
        if (this->host.mayRefreshPage(this))
            readIdentity();
    });
    connect(ui->setLangPushButton, &QPushButton::clicked, this, &IdentityPage::writeLanguage);
    // Another language offers its own locales, none chosen yet.
    connect(ui->langComboBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
        [this](int index) { fillLocales(index, QString()); });
    ui->localeComboBox->setItemData(0, QString());
}

IdentityPage::~IdentityPage() = default;

// Both buttons start a request on the identity key set, which the worker owns
// until the completion arrives; neither may run while the other is out.
void IdentityPage::setRequestButtonsEnabled(bool enabled)
{
    ui->refreshIdentityPushButton->setEnabled(enabled);
    ui->setLangPushButton->setEnabled(enabled);
}

void IdentityPage::readIdentity()
{
    setRequestButtonsEnabled(false);
    requests.readSettings(host.currentPrinterName(), &keySets.identityMap);
}

void IdentityPage::writeLanguage()
{
    const auto chooseLanguage = [this] {
        // With nothing chosen the value of the last read goes back as read:
        // "en_GB" is no "en" with something missing.
        const int index = ui->langComboBox->currentIndex();
        const QString locale = ui->localeComboBox->currentData().toString();
        if (index == shownLanguage && locale == shownLocale)
            return;
        if (index >= 0 && index < offeredLanguages)
            keySets.identityMap["ui-language"]
                = locale.isEmpty() ? std::string(languageCodes[index]) : locale.toStdString();
    };
    if (!prepareKeySetWrite(keySets.identityMap, chooseLanguage, keySets, host))
        return;
    setRequestButtonsEnabled(false);
    requests.writeSettings(host.currentPrinterName(), &keySets.identityMap);
}

void IdentityPage::settingsRequestCompleted()
{
    setRequestButtonsEnabled(true);
    updateIdentityTabFromMap();
}

void IdentityPage::updateIdentityTabFromMap()
{
    const Kestrum::KeyValStore& map = keySets.identityMap;
    ui->printerSerialLineEdit->setText(settingText(map, "id-printer-serial"));
    ui->moduleSerialLineEdit->setText(settingText(map, "id-module-serial"));
    ui->mainBoardSerialLineEdit->setText(settingText(map, "id-main-board-serial"));
    ui->printheadSerialLineEdit->setText(settingText(map, "id-printhead-serial"));
    ui->sdCardSerialLineEdit->setText(settingText(map, "id-sd-card-serial"));
    ui->magBoardSerialLineEdit->setText(settingText(map, "id-mag-encoder-serial"));
    ui->modelNameLineEdit->setText(settingText(map, "id-model-name"));
    ui->manufacturerLineEdit->setText(settingText(map, "id-manufacturer"));
    ui->dealerCodeLineEdit->setText(settingText(map, "id-dealer-code"));
    ui->projectCodeLineEdit->setText(settingText(map, "id-project-code"));
    ui->regionLineEdit->setText(settingText(map, "id-region"));

    // As the command-line tool prints it: the printer's own text.
    ui->gradeLineEdit->setText(settingText(map, "id-grade"));

    setFlagLabelStyle(ui->magLabel, isFlagSet(map, "id-capability-mag"));
    setFlagLabelStyle(ui->duplexLabel, isFlagSet(map, "id-capability-duplex"));
    setFlagLabelStyle(ui->chipLabel, isFlagSet(map, "id-capability-chip"));
    setFlagLabelStyle(ui->dpi600Label, isFlagSet(map, "id-capability-600dpi"));
    setFlagLabelStyle(ui->wifiLabel, isFlagSet(map, "id-capability-wifi"));
    setFlagLabelStyle(ui->webUiLabel, isFlagSet(map, "id-capability-web-ui"));

    updateLanguageFromMap();
}

void IdentityPage::updateLanguageFromMap()
{
    // The printer may append a region ("de_AT"); only the language counts.
    const QString value = settingText(keySets.identityMap, "ui-language");
    const QString language = value.left(2);
    const int offered = offeredLanguages;
    while (ui->langComboBox->count() > offered)
        ui->langComboBox->removeItem(offered);
    for (int index = 0; index < offered; ++index) {
        if (language == QLatin1String(languageCodes[index])) {
            ui->langComboBox->setCurrentIndex(index);
            fillLocales(index, isLocaleName(value) ? value : QString());
            shownLanguage = index;
            shownLocale = ui->localeComboBox->currentData().toString();
            return;
        }
    }
    // Shown as what it is, and chosen: a Save then sends it back unchanged
    // instead of replacing it with the first language of the list.
    ui->langComboBox->addItem(
        value.isEmpty() ? tr("(none reported)") : tr("%1 (not offered here)").arg(value));
    ui->langComboBox->setCurrentIndex(offered);
    fillLocales(offered, QString());
    shownLanguage = offered;
    shownLocale.clear();
    host.logMessage(value.isEmpty()
            ? tr("The printer reported no language.")
            : tr("The printer's language \"%1\" is not one this program offers; Save keeps it unless you "
                 "choose another.")
                  .arg(value));
}

void IdentityPage::fillLocales(int languageIndex, const QString& chosen)
{
    QStringList names;
    if (languageIndex >= 0 && languageIndex < offeredLanguages) {
        const QLocale::Language language = QLocale(QLatin1String(languageCodes[languageIndex])).language();
        for (const QLocale& locale :
            QLocale::matchingLocales(language, QLocale::AnyScript, QLocale::AnyCountry)) {
            const QString name = locale.name();
            if (isLocaleName(name) && !names.contains(name))
                names << name;
        }
        if (!chosen.isEmpty() && !names.contains(chosen))
            names << chosen;
        std::sort(names.begin(), names.end());
    }
    const QSignalBlocker blocker(ui->localeComboBox);
    while (ui->localeComboBox->count() > 1)
        ui->localeComboBox->removeItem(1);
    for (const QString& name : names) {
        const QString country = countryName(QLocale(name));
        ui->localeComboBox->addItem(
            country.isEmpty() || QLocale(name).name() != name ? name : tr("%1 (%2)").arg(name, country),
            name);
    }
    const int index = ui->localeComboBox->findData(chosen);
    ui->localeComboBox->setCurrentIndex(index < 0 ? 0 : index);
}
