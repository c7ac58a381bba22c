// The main window: a shell that composes the pages. It owns the frame (menu,
// tabs, Connection page, status area), the persisted settings, the worker
// thread, the connection state and heartbeat, the status display and the key
// sets. Pages are classes of their own (pages/, maintenance/) that use
// page_support/ and requests/ and nothing of the shell: the window builds
// each with itself as the page's PageHost and with the one PrinterRequests
// object, through which every printer request goes and which brings each
// completion back to whoever asked. The window asks through it too (connect,
// heartbeat, USB scan, error clearing); from the key-set completions it
// passes on, the window refreshes the page on view, reports saves and
// releases the heartbeat.
#pragma once

#include "activity_log.h"
#include "key_sets.h"
#include "page_support/page_host.h"
#include "requests/printer_requests.h"
#include "update_settings.h"

#include <QMainWindow>
#include <QMessageBox>
#include <QSettings>
#include <QThread>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class CommandsPage;
class QLabel;
class QPushButton;
class EncodingPage;
class GlintmarkPage;
class IdentityPage;
class NetworkPage;
class SensorsPage;
class SoftwarePage;
class QHBoxLayout;
class QPushButton;
class QRegularExpressionValidator;
class QSpinBox;
class SetupPage;
class StatisticsPage;
struct ErrorRecord;
struct UpdateCheckContext;

namespace Ui {
class Corvanta;
}

class Corvanta : public QMainWindow, public PageHost {
    Q_OBJECT

public:
    // What the window needs to know about a page besides its widget.
    struct PageRoutines {
        // The key set its settings completions refill it from; null: none.
        const Kestrum::KeyValStore* keySet = nullptr;
        // Runs when the tab becomes visible (readIdentity, ...); may be empty.
        std::function<void()> read;
        // Runs when a settings completion arrives while the page is visible and
        // its key set is back with the window: re-enable the page's request
        // controls and refill it (updateIdentityTabFromMap, ...); may be empty.
        std::function<void()> update;
        // The heartbeat re-reads this page (with `read`) every 500 ms while visible.
        bool polledByHeartbeat = false;
        // For pages with settings to save: whether the inputs differ from the
        // key set, and the page's Save. Leaving such a page asks first.
        std::function<bool()> unsavedEdits = {};
        std::function<void()> save = {};
    };

    explicit Corvanta(QWidget* parent = nullptr);
    ~Corvanta() override;

    bool useDarkTheme() const { return darkThemeChosen; }
    void setUpdateUrl(const QString& url) { updateUrl = url; }
    // What this build fixes about self-update; tests give a key of their own.
    void setUpdateSettings(const UpdateSettings& settings) { updateSettings = settings; }
    QString updateServerUrl() const { return updateUrl; }
    void run();

    // Demo mode: selects Ethernet with the simulated printer's address and says
    // so in the title and, from run(), in the log.
    void useSimulatedPrinter(const QString& address);

    // Adds a page as the next tab. A page is usable only while connected.
    void addPage(QWidget* page, const QString& title, PageRoutines routines);

    KeySets& keySetsForPages() { return keySets; }
    PrinterRequests& printerRequests() { return requests; }
    bool isConnected() const { return connected; }
    bool isHeartbeatPending() const { return heartbeatPending; }
    bool isUsbScanRunning() const { return usbScansOutstanding > 0; }
    // Key-set requests sent and not yet answered.
    int requestsOutstanding() const { return requests.outstanding(); }
    // The error record the status area shows.
    QString displayedErrorRecord() const { return errorRecord; }

    // A field recording of every session (docs/field-recordings.md), into
    // `path`; the worker writes it. Menu -> "Record this session..." asks for
    // the file first. It stops on request, at the end of a connection, or
    // when the window closes.
    void startRecording(const QString& path);
    void stopRecording();
    // From the worker's answer that the recording runs until the one that it stopped.
    bool isRecording() const { return !recordingPath.isEmpty(); }

signals:
    void recordingWanted(QString path, QString program, qulonglong payloadLimit);
    void recordingStopWanted();

public:

    // PageHost
    QString currentPrinterName() const override;
    bool keySetInUse(const Kestrum::KeyValStore& keySet) const override
    {
        return requests.keySetInUse(&keySet);
    }
    bool darkTheme() const override { return darkThemeChosen; }
    void storeErrorRecord(const QString& resultingError) override;
    bool connectedOverEthernet() const override;
    void setPrinterAddress(const QString& address) override;
    void showMessageBox(QWidget* parent, const QString& title, const QString& text, bool okOnly,
        bool* yes = nullptr) override;
    void enableCommandButtons(bool enable) override;
    void showHopperSensors(bool show) override;
    void disableNetworkButtons() override;
    void showWifiProgress(bool show) override;
    QString folder(Folder which) const override;
    void setFolder(Folder which, const QString& path) override;

public slots:
    void logMessage(const QString& message) override;
    void logError(const QString& message) override;
    // A line the window writes by itself, which never covers the user's last action.
    void logRoutine(const QString& message);
    void logWorkerError(const QString& message);
    void printerDisconnect() override;
    // Ends the connection; `userAsked` when the user pressed Disconnect.
    void endConnection(bool userAsked);
    bool mayRefreshPage(QWidget* page) override;

    void getUsbPrinterInfos();
    void updateUsbComboBox(bool ok);
    void checkConnectionSettings();
    void printerConnect();
    void disableTabs();
    void updateErrorsTabFromMaps(bool commsOk, QString resultingError);
    void heartbeat();
    void readDataForVisibleTab(int index);
    void updateVisibleTabFromMaps(bool commsOk, QString resultingError);
    void updateGuiLimitsFromMap(bool commsOk, QString resultingError);
    void handleErrorClearResult(bool commsOk, QString resultingError, int action);
    void logWifiStatusUpdate(QString status);

public:
    // Applies one key's limits to one spin box; an empty minimum or maximum leaves it unchanged.
    void applySpinBoxLimits(QSpinBox* spinBox, const std::string& key);

private:
    struct PageEntry {
        QWidget* page;
        PageRoutines routines;
    };

    void setupWindow();
    void restoreWindowPlace();
    void keepInsideScreen();
    // Once the window manager has framed the window: the frame inside the
    // screen, and on a first start every tab's title in view.
    void settlePlacement();
    void watchForFrame();
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    // Before the tab changes away from a page with unsaved edits: Save,
    // Discard or stay. False when the user chose to stay.
    bool mayLeavePage(int nextIndex);
    // Asks about the unsaved edits of `entry`, when it has any: Save (run
    // here), Discard or Cancel. NoButton when there was nothing to ask.
    QMessageBox::StandardButton askAboutUnsavedEdits(const PageEntry& entry, const QString& choices);
    void createPages();
    void connectWindowWidgets();
    void connectMenuActions();
    // Menu -> Save support bundle... (corvanta_support_bundle.cpp).
    void saveSupportBundle();
    // The next (step 1) or previous (-1) page that is enabled, round the end.
    void turnPage(int step);
    void startWorker();
    // The window's handling of the completions about key sets.
    void followKeySetCompletions();
    // A set of the window's (a page's, the errors, the limits), not one a page
    // keeps for itself, whose answer is that page's alone.
    bool isWindowKeySet(const void* keySet) const;
    void initialiseKeySets();

    QHBoxLayout* createStatusDisplay();
    QHBoxLayout* createVerboseStatusDisplay();
    void switchStatusDisplay(bool verbose);
    void connectClearButton(QPushButton* button, QPushButton* other, int action);
    void refreshClearButtons(const ErrorRecord& record, QPushButton* retry, QPushButton* cancel) const;
    // Retry and Cancel are offered only while a page is shown; the rest of the
    // status area stays readable on every tab.
    void enableErrorClearing(bool enable);
    void writeStatus(const QString& message, const QColor& colour, ActivityLog::Weight weight);
    QColor messageColour() const; // the theme's text colour, for lines that are no failure
    QColor connectedColour() const;

    // Puts the address picked in "Find on network" into the Connection page;
    // while connected, asks, then connects to it instead.
    void usePrinterFound(const QString& address);
    // The printer the Connection page's inputs name now.
    QString selectedPrinterName() const;
    void showChosenPrinter();
    const PageEntry* visiblePage() const;
    void setNamedWidgetsEnabled(std::initializer_list<const char*> names, bool enable);
    void setNamedWidgetsVisible(std::initializer_list<const char*> names, bool visible);
    void reportSave(const void* keySet, bool commsOk, const QString& resultingError);
    void saveSettings();
    UpdateCheckContext updateCheckContext();
    void chooseRecordingFile();
    void addRecordingPayloadChoices();
    void followRecording(QObject* worker);
    void showRecording(const QString& path);

    Ui::Corvanta* ui;
    QString updateUrl;
    UpdateSettings updateSettings = UpdateSettings::ofThisBuild();
    QSettings settings;
    QThread workerThread;
    // Every printer request of the window and its pages; connected to the
    // worker that lives in workerThread.
    PrinterRequests requests;
    bool connected = false;
    bool printerLost = false; // the connection ended by a fault, and no new one was asked for
    bool firstStart = false; // no place remembered: the window chose its own size
    bool placementSettled = false; // settlePlacement() ran with the frame known
    int frameChecks = 0; // watchForFrame()'s looks so far
    bool heartbeatPending = false;
    bool darkThemeChosen = true;
    QTimer heartbeatTimer;
    QString imageDialogDirName;
    QString prnDialogDirName;
    QString glintmarkDialogDirName;
    QString softwareDialogDirName;
    QString reportDialogDirName;
    QString recordingPath; // empty while no recording runs
    bool recordingAsked = false; // asked of the worker, not answered yet
    QLabel* recordingLabel = nullptr; // in the status bar, made on the first recording
    QPushButton* stopRecordingButton = nullptr;
    KeySets keySets;
    // The printers the combo box lists. The worker fills a list of its own,
    // copied here when the scan completes, so no window code reads a list
    // the worker may still be writing.
    std::vector<Kestrum::UsbPrinterInfo> usbPrinterInfos;
    std::vector<Kestrum::UsbPrinterInfo> usbScanBuffer;
    int usbScansOutstanding = 0;
    // The printer chosen at Connect. Every request names it until Disconnect,
    // whatever a rescan or the inputs do meanwhile; empty while unconnected.
    struct ChosenPrinter {
        QString name; // device path or IP address
        QString description;
        bool overEthernet = false;
    };
    std::optional<ChosenPrinter> chosenPrinter;
    QRegularExpressionValidator* ipValidator = nullptr;

    std::vector<PageEntry> pages;
    // The tab shown, and the page whose inputs show its last read (only
    // such a page can hold edits).
    int shownTabIndex = 0;
    QWidget* refilledPage = nullptr;
    IdentityPage* identityPage = nullptr;
    SetupPage* setupPage = nullptr;
    EncodingPage* encodingPage = nullptr;
    NetworkPage* networkPage = nullptr;
    GlintmarkPage* glintmarkPage = nullptr;
    CommandsPage* commandsPage = nullptr;
    SensorsPage* sensorsPage = nullptr;
    SoftwarePage* softwarePage = nullptr;
    StatisticsPage* statisticsPage = nullptr;
    // The error read being handled is the one Connect sent.
    bool answersConnect = false;
    // The record the status area shows. Kept apart from errorsMap, which the
    // worker owns while an error read is outstanding.
    QString errorRecord;
    QString simulatedPrinterAddress;
    ActivityLog activityLog;
    bool errorClearingAllowed = true;
    // The message routines of the status layout currently installed.
    std::function<void(const ActivityLog::Line&)> statusWriter;
    std::function<void()> statusRefresher;
};
