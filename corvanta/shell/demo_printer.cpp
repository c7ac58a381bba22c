/*
 * Holds the simulator and the address it was given together: both stay empty until start()
 * succeeds, and the simulator stops being owned when this object goes.
 */
#include "demo_printer.h"

#include <printersim/loopback_address.h>
#include <veracomms/veracomms.h>

#include <QCoreApplication>

// Defined here because the header only declares Simulator, and unique_ptr needs the whole type to
// delete it.
DemoPrinter::DemoPrinter() = default;
DemoPrinter::~DemoPrinter() = default;

bool DemoPrinter::start(QString* error)
{
    std::string address, reason;
    sim = printersim::startOnLoopback({}, static_cast<std::uint16_t>(Kestrum::Port::Raw), &address, &reason);
    if (!sim) {
        if (error)
            *error = QCoreApplication::translate("Corvanta", "The simulated printer could not start: %1")
                         .arg(QString::fromStdString(reason));
        return false;
    }
    boundAddress = QString::fromStdString(address);
    return true;
}
