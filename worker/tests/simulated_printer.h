// The simulated printer in the test's own process, reachable under both kinds
// of printer name the worker opens: a dotted address (the raw printing port
// of a loopback address of its own; every 127.x.y.z reaches this machine, so
// test programs running side by side do not meet) and a USB device path (the
// simulator's pseudo-terminal).
#pragma once

#include <printersim/loopback_address.h>
#include <printersim/pseudo_terminal.h>
#include <veracomms/veracomms.h>

#include <QString>

#include <memory>

enum class PrinterLink { Network, Usb };

class SimulatedPrinter {
public:
    // False with the reason in *error when no loopback address was free.
    bool start(printersim::Options options, QString* error)
    {
        options.pty = printersim::PseudoTerminal::available();
        std::string bound, reason;
        sim = printersim::startOnLoopback(
            options, static_cast<std::uint16_t>(Kestrum::Port::Raw), &bound, &reason);
        if (!sim) {
            *error = QStringLiteral("The simulated printer could not start: %1")
                         .arg(QString::fromStdString(reason));
            return false;
        }
        address = QString::fromStdString(bound);
        return true;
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
