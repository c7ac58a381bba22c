// What a page may ask of the main window. The window implements it; pages
// never touch another page's widgets, they call these routines instead.
#pragma once

#include <veracomms/veracomms.h>

#include <QString>

class QWidget;

class PageHost {
public:
    // The remembered file dialog folders, persisted in the program settings.
    enum class Folder { Image, Prn, Glintmark, Software, Report };

    virtual ~PageHost() = default;

    virtual QString currentPrinterName() const = 0;
    // True while a request that carries this key set is out: the worker owns
    // the set until its completion arrives, so a page must not read it.
    virtual bool keySetInUse(const Kestrum::KeyValStore& keySet) const = 0;
    virtual bool darkTheme() const = 0;

    virtual void logMessage(const QString& message) = 0;
    virtual void logError(const QString& message) = 0;
    // Stores a completion's error record under "error" and redraws the status area.
    virtual void storeErrorRecord(const QString& resultingError) = 0;
    // Returns the window to the unconnected state after a failed exchange.
    virtual void printerDisconnect() = 0;
    // True when the printer is reached by its IP address (the Connection
    // page's Ethernet choice), so a change of its address ends the connection.
    virtual bool connectedOverEthernet() const = 0;
    // Puts an address into the Connection page's IP field for the next connect.
    virtual void setPrinterAddress(const QString& address) = 0;

    // Before a page's Refresh replaces its inputs with the printer's values:
    // edits not saved are asked about as when the page is left (Save, Discard,
    // stay). True when the page should read the printer now.
    virtual bool mayRefreshPage(QWidget* page) = 0;

    // Window-modal message box; OK only, or Yes/No with the answer in *yes.
    virtual void showMessageBox(
        QWidget* parent, const QString& title, const QString& text, bool okOnly, bool* yes = nullptr)
        = 0;

    virtual void enableCommandButtons(bool enable) = 0;
    virtual void showHopperSensors(bool show) = 0;
    virtual void disableNetworkButtons() = 0;
    virtual void showWifiProgress(bool show) = 0;

    virtual QString folder(Folder which) const = 0;
    virtual void setFolder(Folder which, const QString& path) = 0;
};
