// Construction, persisted settings, menu, pages and the shared routines pages call.
#include "corvanta.h"

#include "about_text.h"
#include "installed_version.h"
#include "maintenance/commands_page.h"
#include "maintenance/glintmark_page.h"
#include "maintenance/sensors_page.h"
#include "maintenance/software_page.h"
#include "pages/encoding_page.h"
#include "pages/identity_page.h"
#include "pages/network_page.h"
#include "pages/setup_page.h"
#include "pages/statistics_page.h"
#include "ui_corvanta.h"
#include "update_check.h"

#include <QLabel>
#include <QMessageBox>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QSpinBox>

#include <cstdlib>

namespace {

void registerMetaTypes()
{
    // Queued requests carry these; they must be known before the first one.
    static const bool registered = [] {
        qRegisterMetaType<Kestrum::KeyValStore*>("Kestrum::KeyValStore *");
        qRegisterMetaType<Kestrum::KeyLimitStore*>("Kestrum::KeyLimitStore *");
        qRegisterMetaType<Worker::ImageOptions>("Worker::ImageOptions");
        qRegisterMetaType<Worker::MagOptions>("Worker::MagOptions");
        // The USB scan request carries its output list by pointer as well.
        qRegisterMetaType<std::vector<Kestrum::UsbPrinterInfo>*>("std::vector<Kestrum::UsbPrinterInfo>*");
        return true;
    }();
    (void)registered;
}

const char* const ipAddressPattern = "^(?:(?:25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?)\\.){3}"
                                     "(?:25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?)$";

} // namespace

Corvanta::Corvanta(QWidget* parent)
    : QMainWindow(parent)
    , ui(new Ui::Corvanta)
    , updateUrl(QStringLiteral(CORVANTA_UPDATE_URL))
    , settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Kestrum"),
          QStringLiteral("Corvanta"))
{
    registerMetaTypes();
    setupWindow();
    startWorker();
    initialiseKeySets();
    showHopperSensors(false);
}

Corvanta::~Corvanta()
{
    // Tabs removed while the children are destroyed must not reach the slots
    // of a window that is already half gone.
    ui->mainTabWidget->blockSignals(true);
    heartbeatTimer.stop();

    workerThread.quit();
    if (!workerThread.wait(5000)) {
        workerThread.terminate();
        workerThread.wait();
    }
    saveSettings();
    delete ui;
}

void Corvanta::setupWindow()
{
    ui->setupUi(this);

    const QPoint position
        = settings.contains(QStringLiteral("pos")) ? settings.value(QStringLiteral("pos")).toPoint() : pos();
    const QSize windowSize = settings.contains(QStringLiteral("size"))
        ? settings.value(QStringLiteral("size")).toSize()
        : size();
    // pos() is the frame's position and size() the client area's; restoring
    // them the same way keeps the window from creeping by its frame each start.
    resize(windowSize);
    move(position);

    darkThemeChosen = settings.value(QStringLiteral("useDarkTheme"), true).toBool();
    imageDialogDirName = settings.value(QStringLiteral("imageDialogDirName"), QString()).toString();
    prnDialogDirName = settings.value(QStringLiteral("prnDialogDirName"), QString()).toString();
    glintmarkDialogDirName = settings.value(QStringLiteral("glintmarkDialogDirName"), QString()).toString();
    softwareDialogDirName = settings.value(QStringLiteral("softwareDialogDirName"), QString()).toString();
    reportDialogDirName = settings.value(QStringLiteral("reportDialogDirName"), QString()).toString();

    setWindowTitle(tr("Corvanta ") + installedVersion());

    ipValidator
        = new QRegularExpressionValidator(QRegularExpression(QString::fromLatin1(ipAddressPattern)), this);
    ui->ipLineEdit->setValidator(ipValidator);

    ui->actionDarkTheme->setChecked(darkThemeChosen);
    createPages();
    showWifiProgress(false);
    ui->statusGroupBox->setLayout(createStatusDisplay());
    connectWindowWidgets();
    connectMenuActions();
    disableTabs();
}

void Corvanta::saveSettings()
{
    settings.setValue(QStringLiteral("pos"), pos());
    settings.setValue(QStringLiteral("size"), size());
    settings.setValue(QStringLiteral("imageDialogDirName"), imageDialogDirName);
    settings.setValue(QStringLiteral("prnDialogDirName"), prnDialogDirName);
    settings.setValue(QStringLiteral("glintmarkDialogDirName"), glintmarkDialogDirName);
    settings.setValue(QStringLiteral("softwareDialogDirName"), softwareDialogDirName);
    settings.setValue(QStringLiteral("reportDialogDirName"), reportDialogDirName);
    settings.setValue(QStringLiteral("useDarkTheme"), darkThemeChosen);
    settings.sync();
}

// The pages in tab order: Identity, Setup, Mag Encoding, Glintmark, Commands,
// Sensors, Network, Software, Statistics. Adding one is: create it, addPage()
// with its key set and its read and refresh routines, chainRequests(), and
// its completion handlers in startWorker().
void Corvanta::createPages()
{
    identityPage = new IdentityPage(keySets, *this);
    addPage(identityPage, tr("Identity"),
        { &keySets.identityMap, [page = identityPage] { page->readIdentity(); },
            [page = identityPage] { page->settingsRequestCompleted(); } });
    chainRequests(identityPage);

    setupPage = new SetupPage(keySets, *this);
    addPage(setupPage, tr("Setup"),
        { &keySets.setupMap, [page = setupPage] { page->readPrinting(); },
            [page = setupPage] { page->settingsRequestCompleted(); } });
    chainRequests(setupPage);

    encodingPage = new EncodingPage(keySets, *this);
    addPage(encodingPage, tr("Mag Encoding"),
        { &keySets.encodingMap, [page = encodingPage] { page->readEncoding(); },
            [page = encodingPage] {
                page->enableEncodingWidgets(true);
                page->updateEncodingTabFromMap();
            } });
    chainRequests(encodingPage);

    glintmarkPage = new GlintmarkPage(keySets, *this);
    addPage(glintmarkPage, tr("Glintmark"),
        { &keySets.glintmarkMap, [page = glintmarkPage] { page->refreshGlintmarkPreview(); },
            [page = glintmarkPage] { page->updateGlintmarkTabFromMap(); } });
    chainRequests(glintmarkPage);

    commandsPage = new CommandsPage(keySets, *this);
    addPage(commandsPage, tr("Commands"), {});
    chainRequests(commandsPage);

    sensorsPage = new SensorsPage(keySets, *this);
    PageRoutines sensorsRoutines { &keySets.sensorsMap, [page = sensorsPage] { page->readSensors(); },
        [page = sensorsPage] { page->updateSensorsTabFromMap(); } };
    sensorsRoutines.polledByHeartbeat = true;
    addPage(sensorsPage, tr("Sensors"), std::move(sensorsRoutines));
    chainRequests(sensorsPage);

    networkPage = new NetworkPage(keySets, *this);
    addPage(networkPage, tr("Network"),
        { &keySets.networkMap, [page = networkPage] { page->readNetwork(); },
            [page = networkPage] { page->settingsRequestCompleted(); } });
    chainRequests(networkPage);

    softwarePage = new SoftwarePage(keySets, *this);
    addPage(softwarePage, tr("Software"),
        { &keySets.softwareMap, [page = softwarePage] { page->readSoftware(); },
            [page = softwarePage] { page->updateSoftwareTabFromMap(); } });
    chainRequests(softwarePage);

    statisticsPage = new StatisticsPage(keySets, *this);
    addPage(statisticsPage, tr("Statistics"),
        { &keySets.statisticsMap, [page = statisticsPage] { page->readStatistics(); },
            [page = statisticsPage] { page->settingsRequestCompleted(); } });
    chainRequests(statisticsPage);
}

void Corvanta::addPage(QWidget* page, const QString& title, PageRoutines routines)
{
    const int index = ui->mainTabWidget->addTab(page, title);
    ui->mainTabWidget->setTabEnabled(index, connected);
    pages.push_back(PageEntry { page, std::move(routines) });
}

const Corvanta::PageEntry* Corvanta::visiblePage() const
{
    QWidget* current = ui->mainTabWidget->currentWidget();
    for (const PageEntry& entry : pages)
        if (entry.page == current)
            return &entry;
    return nullptr;
}

void Corvanta::connectMenuActions()
{
    connect(ui->actionUpdate, &QAction::triggered, this, [this] {
        checkForUpdates(updateCheckContext(), true,
            [this](QString error) { showMessageBox(this, tr("Update Manager Error"), error, true); });
    });
    connect(ui->actionAbout, &QAction::triggered, this,
        [this] { QMessageBox::about(this, QStringLiteral("Corvanta"), aboutText()); });
    connect(ui->actionDarkTheme, &QAction::triggered, this, [this] {
        darkThemeChosen = ui->actionDarkTheme->isChecked();
        showMessageBox(this, tr("Application restart required"),
            tr("Changing the application's theme requires an application restart in order to take "
               "effect."),
            true);
    });
}

void Corvanta::run()
{
    // The theme's font came after the window was built; the status area,
    // under a style sheet, keeps its first font until it is built again.
    switchStatusDisplay(ui->statusCheckBox->isChecked());
    getUsbPrinterInfos();
    logMessage(tr("Ready."));
    if (!simulatedPrinterAddress.isEmpty())
        logMessage(tr("Demo mode: the printer at %1 is simulated.").arg(simulatedPrinterAddress));
    show();
    // The demo runs against a simulated printer, often with no network at
    // all; only the menu asks the update server then.
    if (!simulatedPrinterAddress.isEmpty())
        return;
    // Started from the event loop: its waits then end with the loop when the
    // window closes, and the program with them. It locks no page, so the
    // user can connect while a slow server is asked.
    QTimer::singleShot(0, this, [this] {
        UpdateCheckContext context = updateCheckContext();
        context.pages = nullptr;
        checkForUpdates(
            context, false, [this](QString error) { logError(tr("Update Manager Error - ") + error); });
    });
}

UpdateCheckContext Corvanta::updateCheckContext()
{
    UpdateCheckContext context;
    context.window = this;
    context.pages = ui->mainTabWidget;
    context.updateUrl = updateUrl;
    context.settings = updateSettings;
    context.installedVersion = installedVersion();
    context.showMessageBox = [this](const QString& title, const QString& text, bool okOnly, bool* yes) {
        showMessageBox(this, title, text, okOnly, yes);
    };
    // The installer replaces this program; nothing is saved or stopped first.
    context.exitAfterLaunch = [] { std::exit(0); };
    return context;
}

void Corvanta::useSimulatedPrinter(const QString& address)
{
    simulatedPrinterAddress = address;
    ui->connectEthernetRadioButton->setChecked(true);
    ui->ipLineEdit->setText(address);
    setWindowTitle(tr("Corvanta %1 - demo mode, simulated printer").arg(installedVersion()));
}

void Corvanta::showMessageBox(
    QWidget* parent, const QString& title, const QString& text, bool okOnly, bool* yes)
{
    QMessageBox box(parent);
    box.setWindowModality(Qt::WindowModal);
    box.setWindowTitle(title);
    box.setStyleSheet(QStringLiteral("QLabel{min-width: 300px;}"));
    box.setInformativeText(text);
    // The text may carry a printer's or a server's words: shown as written,
    // line breaks included, never as markup.
    if (auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
        label->setTextFormat(Qt::PlainText);
    if (okOnly) {
        box.setStandardButtons(QMessageBox::Ok);
        box.setDefaultButton(QMessageBox::Ok);
    } else {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(QMessageBox::Yes);
    }
    const int answer = box.exec();
    if (yes)
        *yes = answer == QMessageBox::Yes;
}

QString Corvanta::currentPrinterName() const
{
    return chosenPrinter ? chosenPrinter->name : selectedPrinterName();
}

QString Corvanta::selectedPrinterName() const
{
    if (ui->connectEthernetRadioButton->isChecked())
        return ui->ipLineEdit->text();
    const int index = ui->usbComboBox->currentIndex();
    if (usbPrinterInfos.empty() || index < 0 || static_cast<std::size_t>(index) >= usbPrinterInfos.size())
        return QString();
    return QString::fromStdString(usbPrinterInfos[static_cast<std::size_t>(index)].path);
}

bool Corvanta::connectedOverEthernet() const
{
    return chosenPrinter ? chosenPrinter->overEthernet : ui->connectEthernetRadioButton->isChecked();
}

void Corvanta::setPrinterAddress(const QString& address)
{
    ui->ipLineEdit->setText(address);
}

void Corvanta::setNamedWidgetsEnabled(std::initializer_list<const char*> names, bool enable)
{
    for (const char* name : names)
        if (auto* widget = findChild<QWidget*>(QLatin1String(name)))
            widget->setEnabled(enable);
}

void Corvanta::setNamedWidgetsVisible(std::initializer_list<const char*> names, bool visible)
{
    for (const char* name : names)
        if (auto* widget = findChild<QWidget*>(QLatin1String(name)))
            widget->setVisible(visible);
}

void Corvanta::enableCommandButtons(bool enable)
{
    setNamedWidgetsEnabled(
        { "moveCardComboBox", "moveCardPushButton", "ejectPushButton", "powerDownPushButton",
            "rebootPushButton", "loadPushButton", "downloadReportPushButton", "prnGroupBox" },
        enable);
}

void Corvanta::showHopperSensors(bool show)
{
    setNamedWidgetsVisible({ "hopperAndExitLine", "hopperOptoLabel", "exitSlotLabel", "hopperOptoLineEdit",
                               "exitSlotOptoLineEdit" },
        show);
}

void Corvanta::disableNetworkButtons()
{
    setNamedWidgetsEnabled({ "wifiConnectButton", "wifiDisconnectButton", "hiddenWifiButton",
                               "refreshNetworkPushButton", "saveNetworkPushButton" },
        false);
}

void Corvanta::showWifiProgress(bool show)
{
    setNamedWidgetsVisible({ "wifiStatusLabel", "wifiProgressBar" }, show);
    logWifiStatusUpdate(tr("idle"));
}

void Corvanta::logWifiStatusUpdate(QString status)
{
    if (auto* label = findChild<QLabel*>(QStringLiteral("wifiStatusLabel")))
        label->setText(status);
}

QString Corvanta::folder(Folder which) const
{
    switch (which) {
    case Folder::Image:
        return imageDialogDirName;
    case Folder::Prn:
        return prnDialogDirName;
    case Folder::Glintmark:
        return glintmarkDialogDirName;
    case Folder::Software:
        return softwareDialogDirName;
    case Folder::Report:
        return reportDialogDirName;
    }
    return QString();
}

void Corvanta::setFolder(Folder which, const QString& path)
{
    switch (which) {
    case Folder::Image:
        imageDialogDirName = path;
        break;
    case Folder::Prn:
        prnDialogDirName = path;
        break;
    case Folder::Glintmark:
        glintmarkDialogDirName = path;
        break;
    case Folder::Software:
        softwareDialogDirName = path;
        break;
    case Folder::Report:
        reportDialogDirName = path;
        break;
    }
}

void Corvanta::connectWindowWidgets()
{
    connect(ui->statusCheckBox, &QCheckBox::toggled, this, &Corvanta::switchStatusDisplay);
    connect(ui->mainTabWidget, &QTabWidget::currentChanged, this, &Corvanta::readDataForVisibleTab);
    connect(ui->ipLineEdit, &QLineEdit::textChanged, this, &Corvanta::checkConnectionSettings);
    connect(ui->connectButtonGroup, &QButtonGroup::idToggled, this, &Corvanta::checkConnectionSettings);
    connect(ui->rescanUsbPushButton, &QPushButton::clicked, this, &Corvanta::getUsbPrinterInfos);
    connect(ui->connectPushButton, &QPushButton::clicked, this, &Corvanta::printerConnect);
    connect(&heartbeatTimer, &QTimer::timeout, this, &Corvanta::heartbeat);
}
