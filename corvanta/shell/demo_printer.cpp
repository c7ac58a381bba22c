#include "demo_printer.h"

#include <printersim/simulator.h>
#include <veracomms/veracomms.h>

#include <QCoreApplication>
#include <QRandomGenerator>

DemoPrinter::DemoPrinter() = default;
DemoPrinter::~DemoPrinter() = default;

bool DemoPrinter::start(QString* error)
{
    // Start at a random loopback address so that concurrent runs rarely meet.
    const quint32 first = QRandomGenerator::global()->bounded(2u, 250u);
    std::string lastReason;
    for (quint32 step = 0; step < 32; ++step) {
        const QString address
            = QStringLiteral("127.0.%1.%2").arg((first + step) / 250).arg(2 + (first + step) % 248);
        printersim::Options options;
        options.bindAddress = address.toStdString();
        options.port = static_cast<std::uint16_t>(Kestrum::Port::Raw);
        auto candidate = std::make_unique<printersim::Simulator>(options);
        if (candidate->start(&lastReason)) {
            sim = std::move(candidate);
            boundAddress = address;
            return true;
        }
    }
    if (error)
        *error = QCoreApplication::translate("Corvanta", "The simulated printer could not start: %1")
                     .arg(QString::fromStdString(lastReason));
    return false;
}
