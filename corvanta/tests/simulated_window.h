// The window connected to a simulated printer served in this process, for
// tests that drive a page end to end: the page's widgets, the worker, the
// library and the printer's own state and request journal.
#pragma once

#include "corvanta.h"
#include "demo_printer.h"
#include "window_test_support.h"

#include <printersim/simulator.h>

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSettings>
#include <QTabWidget>
#include <QTest>
#include <QVariantMap>
#include <QXmlStreamReader>

#include <map>
#include <memory>
#include <string>

struct SimulatedWindow {
    std::unique_ptr<DemoPrinter> printer;
    std::unique_ptr<Corvanta> window;

    printersim::Simulator& sim() const { return *printer->simulator(); }
    KeySets& keySets() const { return window->keySetsForPages(); }

    void close()
    {
        window.reset();
        printer.reset();
    }
};

// Starts the printer and then the window in the chosen theme. The printer's
// state may be prepared between this and connectWindow().
inline void openWindow(SimulatedWindow& w, bool darkTheme = false)
{
    clearStoredSettings();
    QSettings settings(
        QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Kestrum"), QStringLiteral("Corvanta"));
    settings.setValue(QStringLiteral("useDarkTheme"), darkTheme);
    settings.sync();
    w.printer = std::make_unique<DemoPrinter>();
    QString error;
    QVERIFY2(w.printer->start(&error), qPrintable(error));
    w.window = std::make_unique<Corvanta>();
}

// Connects over Ethernet and waits for the reads that follow (errors,
// limits, identity).
inline void connectWindow(SimulatedWindow& w)
{
    child<QRadioButton>(*w.window, "connectEthernetRadioButton")->setChecked(true);
    child<QLineEdit>(*w.window, "ipLineEdit")->setText(w.printer->address());
    child<QPushButton>(*w.window, "connectPushButton")->click();
    QTRY_VERIFY_WITH_TIMEOUT(w.window->isConnected(), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(w.window->requestsOutstanding(), 0, 10000);
}

// Waits until every request the window sent has been answered.
inline void waitForAnswers(SimulatedWindow& w, int timeoutMs = 20000)
{
    QTRY_COMPARE_WITH_TIMEOUT(w.window->requestsOutstanding(), 0, timeoutMs);
}

// Makes a page the visible tab and waits for the read that brings.
inline void showPage(SimulatedWindow& w, const char* pageName)
{
    QWidget* page = child<QWidget>(*w.window, pageName);
    QVERIFY2(page, pageName);
    child<QTabWidget>(*w.window, "mainTabWidget")->setCurrentWidget(page);
    waitForAnswers(w);
}

// The key values of the newest "set" command the printer received; empty
// when it received none.
inline std::map<std::string, std::string> lastSettingsWrite(const printersim::Simulator& sim)
{
    const auto journal = sim.requests();
    for (auto request = journal.rbegin(); request != journal.rend(); ++request) {
        std::map<std::string, std::string> values;
        bool isSet = false;
        QXmlStreamReader xml(QByteArray::fromStdString(request->text));
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement)
                continue;
            if (xml.name() == QLatin1String("set"))
                isSet = true;
            else if (isSet && xml.name() == QLatin1String("param")) {
                const std::string id = xml.attributes().value(QLatin1String("id")).toString().toStdString();
                values[id] = xml.readElementText().toStdString();
            }
        }
        if (isSet)
            return values;
    }
    return {};
}

// How many requests of one command the printer received.
inline int requestsOf(const printersim::Simulator& sim, const QString& command)
{
    int count = 0;
    for (const printersim::Request& request : sim.requests())
        count += QString::fromStdString(request.text).contains(QLatin1Char('<') + command) ? 1 : 0;
    return count;
}

// How many card jobs (prints and magnetic writes) the printer received.
inline int cardJobsSent(const printersim::Simulator& sim)
{
    static const QRegularExpression card(QStringLiteral("<card[\\s/>]"));
    int jobs = 0;
    for (const printersim::Request& request : sim.requests())
        jobs += QString::fromStdString(request.text).contains(card) ? 1 : 0;
    return jobs;
}

// Puts settings into every key set that holds them, as a read of the printer
// would have left them.
inline void storeAsRead(KeySets& keySets, const QVariantMap& settings)
{
    for (auto it = settings.begin(); it != settings.end(); ++it) {
        const std::string key = it.key().toStdString();
        bool held = false;
        for (Kestrum::KeyValStore* keySet :
            { &keySets.identityMap, &keySets.setupMap, &keySets.glintmarkMap })
            if (keySet->count(key)) {
                (*keySet)[key] = it.value().toString().toStdString();
                held = true;
            }
        if (!held)
            qFatal("no key set holds %s", qPrintable(it.key()));
    }
}
