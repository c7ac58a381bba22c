// The simulated printer in the test's own process, reachable under both kinds
// of printer name the worker opens: a dotted address (the raw printing port
// of a loopback address of its own; every 127.x.y.z reaches this machine, so
// test programs running side by side do not meet) and a USB device path (the
// simulator's pseudo-terminal).
#pragma once

#include <printersim/simulator.h>
#include <veracomms/veracomms.h>

#include <QRandomGenerator>
#include <QString>

#include <memory>

enum class PrinterLink { Network, Usb };

class SimulatedPrinter {
public:
    // False with the reason in *error when no loopback address was free.
    bool start(printersim::Options options, QString* error)
    {
        options.tcp = true;
        options.pty = true;
        options.port = static_cast<std::uint16_t>(Kestrum::Port::Raw);
        const quint32 first = QRandomGenerator::global()->bounded(0u, 250u * 240u);
        std::string reason;
        for (quint32 step = 0; step < 64; ++step) {
            const quint32 n = (first + step) % (250u * 240u);
            const QString candidate = QStringLiteral("127.42.%1.%2").arg(n / 240).arg(2 + n % 240);
            options.bindAddress = candidate.toStdString();
            auto started = std::make_unique<printersim::Simulator>(options);
            if (started->start(&reason)) {
                sim = std::move(started);
                address = candidate;
                return true;
            }
        }
        *error
            = QStringLiteral("The simulated printer could not start: %1").arg(QString::fromStdString(reason));
        return false;
    }

    printersim::Simulator& simulator() { return *sim; }

    // The name a request carries to reach this printer over the given link.
    QString name(PrinterLink link) const
    {
        return link == PrinterLink::Network ? address : QString::fromStdString(sim->ptyPath());
    }

private:
    std::unique_ptr<printersim::Simulator> sim;
    QString address;
};
