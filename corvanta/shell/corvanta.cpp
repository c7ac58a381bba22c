// Construction, persisted settings, menu, pages and the shared routines pages call.
#include "corvanta.h"

#include "about_text.h"
#include "find_printers_dialog.h"
#include "focus_keeper.h"
#include "installed_version.h"
#include "maintenance/commands_page.h"
#include "maintenance/glintmark_page.h"
#include "maintenance/sensors_page.h"
#include "maintenance/software_page.h"
#include "page_support/destructive_question.h"
#include "pages/encoding_page.h"
#include "pages/identity_page.h"
#include "pages/network_page.h"
#include "pages/setup_page.h"
#include "pages/statistics_page.h"
#include "scrolling_page.h"
#include "ui_corvanta.h"
#include "unsaved_edits.h"
#include "update_check.h"
#include "window_placement.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QShortcut>
#include <QSpinBox>
#include <QTabBar>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

// Lets leaving a settings page ask about unsaved edits: `fill` is the page's
// routine that puts its inputs into its key set, `save` its Save.
template <class Page>
void offerSaving(Corvanta::PageRoutines& routines, Kestrum::KeyValStore& keySet, Page* page,
    void (Page::*fill)(), void (Page::*save)())
{
    // The key set is captured by reference and the page by pointer, so both must outlive the
    // routines. The member functions are only stored here and run when the window asks about edits
    // or saves.
    routines.unsavedEdits
        = [&keySet, page, fill] { return inputsDifferFromKeySet(keySet, [page, fill] { (page->*fill)(); }); };
    routines.save = [page, save] { (page->*save)(); };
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
    // Stopped before the thread is wound up, so that no further heartbeat starts.
    heartbeatTimer.stop();

    saveSettings();
    // quit() only asks the thread's event loop to end; a request being handled runs to its end
    // first, which is what the waits are for.
    workerThread.quit();
    // The worker is never cut off (QThread::terminate): that unwinds its
    // thread through Qt's event loop, which ends the program with "Qt has
    // caught an exception thrown from an event handler", and it would stop a
    // software update half-way. Every exchange has a time-out of its own, so
    // the request the worker is in ends by itself.
    if (!workerThread.wait(5000)) {
        // After five seconds the console tells why the program is still there; the second wait has
        // no limit.
        std::fprintf(stderr, "corvanta: waiting for the printer to finish the request it is working on...\n");
        workerThread.wait();
    }
    // Frees only the structure of pointers. The widgets themselves are children of the window and
    // go with it, so `ui` must not be used from here on.
    delete ui;
}

void Corvanta::setupWindow()
{
    ui->setupUi(this);

    restoreWindowPlace();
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
    ui->ipLineEdit->setText(settings.value(QStringLiteral("ipAddress"), QString()).toString());

    ui->actionDarkTheme->setChecked(darkThemeChosen);
    // On a narrow or scaled screen the tabs scroll rather than widen the window.
    ui->mainTabWidget->setUsesScrollButtons(true);
    makeScrollable(ui->connectTab);
    createPages();
    showWifiProgress(false);
    ui->statusGroupBox->setLayout(createStatusDisplay());
    connectWindowWidgets();
    connectMenuActions();
    disableTabs();
}

// The remembered place and size hold only as far as they fit the screen the
// window now opens on: a screen may have been removed, made smaller or scaled
// up since. "pos" is where the frame's corner was, as pos() reports it, and
// move() puts the frame there again. The frame's size is not known before
// the window manager has framed the window; settlePlacement() fits it then.
void Corvanta::restoreWindowPlace()
{
    const QSize wantedSize = settings.value(QStringLiteral("size"), size()).toSize();
    const bool placed = settings.contains(QStringLiteral("pos"));
    firstStart = !placed;
    const QPoint position = settings.value(QStringLiteral("pos")).toPoint();
    QScreen* screen = placed ? QGuiApplication::screenAt(position) : nullptr;
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen) {
        resize(wantedSize);
        return;
    }
    const QRect available = screen->availableGeometry();
    const QRect fitted = placed ? fittedWindowGeometry(available, QMargins(), QRect(position, wantedSize))
                                : centredWindowGeometry(available, QMargins(), wantedSize);
    resize(fitted.size());
    move(fitted.topLeft());
}

void Corvanta::settlePlacement()
{
    const bool framed = frameGeometry() != geometry();
    if (firstStart && !placementSettled) {
        // Room for every tab's title, as far as the screen allows: a tab
        // behind the scroll arrow is one a new user does not find.
        QTabBar* tabs = ui->mainTabWidget->tabBar();
        const int missing = tabs->sizeHint().width() - tabs->width();
        if (missing > 0) {
            const int wider = missing + 8;
            setGeometry(geometry().adjusted(-wider / 2, 0, wider - wider / 2, 0));
        }
    }
    keepInsideScreen();
    // A window manager may frame the window after it is shown; until then
    // the frame is the client area, and the title bar's height is unknown.
    placementSettled = framed;
}

void Corvanta::keepInsideScreen()
{
    // The middle of the frame decides, so a window lying across two screens is fitted to the one
    // that holds its centre. If the centre is on none, the screen Qt assigns to the window is
    // used.
    QScreen* screen = QGuiApplication::screenAt(frameGeometry().center());
    if (!screen)
        screen = this->screen();
    // A maximised or full-screen window gets its geometry from the window system and is left
    // alone.
    if (!screen || isMaximized() || isFullScreen())
        return;
    const QRect frame = frameGeometry();
    const QRect client = geometry();
    // The thickness of the frame on each side: a frame starting at x = 100 with its client area at
    // 108 has a left margin of 8. On the right and at the bottom the frame has the larger
    // coordinate, hence the reversed subtraction.
    const QMargins margins(client.left() - frame.left(), client.top() - frame.top(),
        frame.right() - client.right(), frame.bottom() - client.bottom());
    const QRect fitted = fittedWindowGeometry(screen->availableGeometry(), margins, client);
    if (fitted != client)
        setGeometry(fitted);
}

void Corvanta::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // Where the window system frames the window at once, its title bar is known now.
    QTimer::singleShot(0, this, [this] {
        settlePlacement();
        watchForFrame();
    });
}

// An X11 window manager frames the window some time after it is shown, and
// Qt tells of the frame's size by no event of its own: the window looks for
// it a few times a second, for a while, then settles its place.
void Corvanta::watchForFrame()
{
    if (placementSettled || !isVisible() || ++frameChecks > 50)
        return;
    if (frameGeometry() != geometry())
        settlePlacement();
    else
        QTimer::singleShot(100, this, &Corvanta::watchForFrame);
}

void Corvanta::closeEvent(QCloseEvent* event)
{
    if (softwarePage && softwarePage->updateRunning()
        && !askBeforeDestroying(this, tr("Software update running"),
            tr("A software update is being sent to the printer. Closing now cuts it off, and the printer may "
               "not start again until it has been updated once more.\nClose anyway?"))) {
        // An ignored close event leaves the window open, and the update goes on.
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

bool Corvanta::mayLeavePage(int nextIndex)
{
    QWidget* left = ui->mainTabWidget->widget(shownTabIndex);
    const auto entry = std::find_if(
        pages.begin(), pages.end(), [left](const PageEntry& page) { return page.page == left; });
    const QMessageBox::StandardButton answer = entry == pages.end()
        ? QMessageBox::NoButton
        : askAboutUnsavedEdits(*entry, tr("Save them now, discard them, or stay on the page?"));
    if (answer == QMessageBox::NoButton) {
        shownTabIndex = nextIndex;
        return true;
    }
    if (answer == QMessageBox::Cancel) {
        const QSignalBlocker blocker(ui->mainTabWidget);
        ui->mainTabWidget->setCurrentIndex(shownTabIndex);
        return false;
    }
    refilledPage = nullptr;
    shownTabIndex = ui->mainTabWidget->currentIndex();
    return true;
}

bool Corvanta::mayRefreshPage(QWidget* page)
{
    const auto entry = std::find_if(
        pages.begin(), pages.end(), [page](const PageEntry& candidate) { return candidate.page == page; });
    if (entry == pages.end())
        return true;
    // A Save refills the page from the printer's answer: no read is needed.
    const QMessageBox::StandardButton answer = askAboutUnsavedEdits(
        *entry, tr("Save them now, discard them and show the printer's values, or keep editing?"));
    const bool refreshing = answer == QMessageBox::NoButton || answer == QMessageBox::Discard;
    if (refreshing)
        logMessage(tr("Refreshing the %1 page from the printer.")
                       .arg(ui->mainTabWidget->tabText(ui->mainTabWidget->indexOf(page))));
    return refreshing;
}

QMessageBox::StandardButton Corvanta::askAboutUnsavedEdits(const PageEntry& entry, const QString& choices)
{
    const bool edited = chosenPrinter && connected && entry.page == refilledPage
        && entry.routines.unsavedEdits
        && !(entry.routines.keySet && requests.keySetInUse(entry.routines.keySet))
        && entry.routines.unsavedEdits();
    if (!edited)
        return QMessageBox::NoButton;
    QMessageBox box(this);
    box.setWindowModality(Qt::WindowModal);
    box.setIcon(QMessageBox::Question);
    box.setWindowTitle(tr("Unsaved changes"));
    box.setText(tr("The %1 page has changes that are not saved on the printer.")
                    .arg(ui->mainTabWidget->tabText(ui->mainTabWidget->indexOf(entry.page))));
    box.setInformativeText(choices);
    box.setStandardButtons(QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
    box.setDefaultButton(QMessageBox::Cancel);
    box.setEscapeButton(QMessageBox::Cancel);
    const auto answer = QMessageBox::StandardButton(box.exec());
    if (answer == QMessageBox::Save)
        entry.routines.save();
    return answer;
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
    // The demo's simulated printer is gone with the program; an incomplete
    // address is no printer to offer.
    if (simulatedPrinterAddress.isEmpty() && ui->ipLineEdit->hasAcceptableInput())
        settings.setValue(QStringLiteral("ipAddress"), ui->ipLineEdit->text());
    settings.sync();
}

// The pages in tab order: Identity, Setup, Mag Encoding, Glintmark, Commands,
// Sensors, Network, Software, Statistics. Adding one is: create it with the
// key sets, the window as its host and the requests object, then addPage()
// with its key set and its read and refresh routines. Its requests and their
// answers are the page's own business.
void Corvanta::createPages()
{
    identityPage = new IdentityPage(keySets, *this, requests);
    addPage(identityPage, tr("Identity"),
        { &keySets.identityMap, [page = identityPage] { page->readIdentity(); },
            [page = identityPage] { page->settingsRequestCompleted(); } });

    setupPage = new SetupPage(keySets, *this, requests);
    PageRoutines setupRoutines { &keySets.setupMap, [page = setupPage] { page->readPrinting(); },
        [page = setupPage] { page->settingsRequestCompleted(); } };
    offerSaving(setupRoutines, keySets.setupMap, setupPage, &SetupPage::updateMapFromSetupTab,
        &SetupPage::writePrinting);
    addPage(setupPage, tr("Setup"), std::move(setupRoutines));

    encodingPage = new EncodingPage(keySets, *this, requests);
    PageRoutines encodingRoutines { &keySets.encodingMap, [page = encodingPage] { page->readEncoding(); },
        [page = encodingPage] {
            page->enableEncodingWidgets(true);
            page->updateEncodingTabFromMap();
        } };
    offerSaving(encodingRoutines, keySets.encodingMap, encodingPage, &EncodingPage::updateMapFromEncodingTab,
        &EncodingPage::writeEncoding);
    addPage(encodingPage, tr("Mag Encoding"), std::move(encodingRoutines));

    glintmarkPage = new GlintmarkPage(keySets, *this, requests);
    addPage(glintmarkPage, tr("Glintmark"),
        { &keySets.glintmarkMap, [page = glintmarkPage] { page->refreshGlintmarkPreview(); },
            [page = glintmarkPage] { page->updateGlintmarkTabFromMap(); } });

    commandsPage = new CommandsPage(keySets, *this, requests);
    addPage(commandsPage, tr("Commands"), {});

    sensorsPage = new SensorsPage(keySets, *this, requests);
    PageRoutines sensorsRoutines { &keySets.sensorsMap, [page = sensorsPage] { page->readSensors(); },
        [page = sensorsPage] { page->updateSensorsTabFromMap(); } };
    sensorsRoutines.polledByHeartbeat = true;
    addPage(sensorsPage, tr("Sensors"), std::move(sensorsRoutines));

    networkPage = new NetworkPage(keySets, *this, requests);
    PageRoutines networkRoutines { &keySets.networkMap, [page = networkPage] { page->readNetwork(); },
        [page = networkPage] { page->settingsRequestCompleted(); } };
    offerSaving(networkRoutines, keySets.networkMap, networkPage, &NetworkPage::updateSettingsFromNetworkTab,
        &NetworkPage::writeNetwork);
    addPage(networkPage, tr("Network"), std::move(networkRoutines));

    softwarePage = new SoftwarePage(keySets, *this, requests);
    addPage(softwarePage, tr("Software"),
        { &keySets.softwareMap, [page = softwarePage] { page->readSoftware(); },
            [page = softwarePage] { page->updateSoftwareTabFromMap(); } });

    statisticsPage = new StatisticsPage(keySets, *this, requests);
    PageRoutines statisticsRoutines { &keySets.statisticsMap,
        [page = statisticsPage] { page->readStatistics(); },
        [page = statisticsPage] { page->settingsRequestCompleted(); } };
    offerSaving(statisticsRoutines, keySets.statisticsMap, statisticsPage,
        &StatisticsPage::updateMapFromStatisticsTab, &StatisticsPage::writeStatistics);
    addPage(statisticsPage, tr("Statistics"), std::move(statisticsRoutines));
}

void Corvanta::addPage(QWidget* page, const QString& title, PageRoutines routines)
{
    makeScrollable(page);
    // The page itself must be the tab's widget: mayLeavePage() and visiblePage() find an entry by
    // comparing that pointer, and a wrapper around the page would break both.
    const int index = ui->mainTabWidget->addTab(page, title);
    // A page added before a printer is connected starts disabled, like the other tabs.
    ui->mainTabWidget->setTabEnabled(index, connected);
    pages.push_back(PageEntry { page, std::move(routines) });
}

// Returns null for a tab that did not come through addPage(), such as the Connect tab from the
// form, so callers have to test the result.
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
    connect(ui->actionSupportBundle, &QAction::triggered, this, &Corvanta::saveSupportBundle);
    connect(ui->actionUpdate, &QAction::triggered, this, [this] {
        checkForUpdates(updateCheckContext(), true,
            [this](QString error) { showMessageBox(this, tr("Update Manager Error"), error, true); });
    });
    connect(ui->actionAbout, &QAction::triggered, this,
        [this] { QMessageBox::about(this, tr("About Corvanta"), aboutText()); });
    addRecordingPayloadChoices();
    connect(ui->actionRecordSession, &QAction::triggered, this, [this] {
        if (isRecording())
            stopRecording();
        else
            chooseRecordingFile();
    });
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
    logRoutine(tr("Ready."));
    if (!simulatedPrinterAddress.isEmpty())
        logRoutine(tr("Demo mode: the printer at %1 is simulated.").arg(simulatedPrinterAddress));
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

// The callback for message boxes captures the window, so a context must not be used after the
// window is gone.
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
    // A non-empty address is also what run() takes as the sign of demo mode, so this has to be
    // called before it.
    simulatedPrinterAddress = address;
    // Choosing Ethernet and filling in the address is enough to direct a connection there, as
    // selectedPrinterName() reads just these two widgets.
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
    // Qt makes the informative label when this text is set, so the label is looked up afterwards.
    // The lookup uses the object name Qt gives it and is skipped when nothing is found.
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
    // `yes` may be null when the caller does not need the answer. With okOnly it becomes false
    // even after OK, because only the Yes button counts.
    if (yes)
        *yes = answer == QMessageBox::Yes;
}

QString Corvanta::currentPrinterName() const
{
    // Once a printer is chosen its name is fixed, so editing the address or picking another USB
    // entry does not redirect requests. Before that the widgets decide.
    return chosenPrinter ? chosenPrinter->name : selectedPrinterName();
}

QString Corvanta::selectedPrinterName() const
{
    if (ui->connectEthernetRadioButton->isChecked())
        return ui->ipLineEdit->text();
    const int index = ui->usbComboBox->currentIndex();
    // An empty name means that nothing is selected. The negative index is ruled out before the
    // cast, which would make a huge number of it, and the comparison with the size prevents
    // reading past the end of the list.
    if (usbPrinterInfos.empty() || index < 0 || static_cast<std::size_t>(index) >= usbPrinterInfos.size())
        return QString();
    return QString::fromStdString(usbPrinterInfos[static_cast<std::size_t>(index)].path);
}

bool Corvanta::connectedOverEthernet() const
{
    // The same rule as for the name: the chosen printer counts first, so a changed radio button
    // does not alter what is said about an existing connection.
    return chosenPrinter ? chosenPrinter->overEthernet : ui->connectEthernetRadioButton->isChecked();
}

void Corvanta::setPrinterAddress(const QString& address)
{
    ui->ipLineEdit->setText(address);
}

void Corvanta::setNamedWidgetsEnabled(std::initializer_list<const char*> names, bool enable)
{
    // The widgets belong to the pages' own forms, so they are found by object name among the
    // window's descendants. A name that matches nothing is passed over in silence; renaming a
    // widget in a form means changing it in the callers' lists too.
    for (const char* name : names)
        if (auto* widget = findChild<QWidget*>(QLatin1String(name)))
            widget->setEnabled(enable);
}

void Corvanta::setNamedWidgetsVisible(std::initializer_list<const char*> names, bool visible)
{
    // Unknown names are skipped here as well.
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
    // The text is reset on showing as well as on hiding, so a new attempt does not begin with the
    // status of the last one.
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
    // Reached only with a value outside the enumeration. The switch has no default branch, so a
    // compiler can warn when a new Folder is left out.
    return QString();
}

void Corvanta::setFolder(Folder which, const QString& path)
{
    // Changes only the member; saveSettings() stores the folders when the window is destroyed.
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
    connect(ui->mainTabWidget, &QTabWidget::currentChanged, this, [this](int index) {
        if (mayLeavePage(index))
            readDataForVisibleTab(index);
    });
    connect(ui->ipLineEdit, &QLineEdit::textChanged, this, &Corvanta::checkConnectionSettings);
    connect(ui->connectButtonGroup, &QButtonGroup::idToggled, this, &Corvanta::checkConnectionSettings);
    connect(ui->rescanUsbPushButton, &QPushButton::clicked, this, &Corvanta::getUsbPrinterInfos);
    connect(ui->connectPushButton, &QPushButton::clicked, this, &Corvanta::printerConnect);
    connect(ui->ipLineEdit, &QLineEdit::returnPressed, this, [this] {
        if (ui->connectPushButton->isEnabled())
            printerConnect();
    });
    connect(ui->findPrintersPushButton, &QPushButton::clicked, this, [this] {
        FindPrintersDialog dialog(this);
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedAddress().isEmpty())
            usePrinterFound(dialog.selectedAddress());
    });
    connect(&heartbeatTimer, &QTimer::timeout, this, &Corvanta::heartbeat);

    new FocusKeeper(this);
    // The tab widget turns its pages only while the focus is inside it; the
    // status area and the log are outside, and the keys must work there too.
    // Shift+Tab arrives as Backtab from most keyboards.
    const std::pair<QKeySequence, int> pageKeys[] = { { QKeySequence(Qt::CTRL | Qt::Key_Tab), 1 },
        { QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab), -1 },
        { QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), -1 } };
    for (const auto& [keys, step] : pageKeys)
        connect(
            new QShortcut(keys, this), &QShortcut::activated, this, [this, step = step] { turnPage(step); });
}

void Corvanta::turnPage(int step)
{
    const int count = ui->mainTabWidget->count();
    for (int index = ui->mainTabWidget->currentIndex(), tried = 1; tried < count; ++tried) {
        index = (index + step + count) % count;
        if (ui->mainTabWidget->isTabEnabled(index)) {
            ui->mainTabWidget->setCurrentIndex(index);
            return;
        }
    }
}
