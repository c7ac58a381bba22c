// The simulated printer of the demo mode, served in this process on a
// loopback address. The program opens printers on the raw printing port, so
// the simulator takes that port on a loopback address of its own (every
// 127.x.y.z reaches this machine), which leaves real printers and other
// instances alone.
#pragma once

#include <QString>

#include <memory>

namespace printersim {
class Simulator;
}

class DemoPrinter {
public:
    DemoPrinter();
    ~DemoPrinter();
    DemoPrinter(const DemoPrinter&) = delete;
    DemoPrinter& operator=(const DemoPrinter&) = delete;

    // Starts serving; false with a reason in *error when no address was free.
    bool start(QString* error);
    QString address() const { return boundAddress; }
    printersim::Simulator* simulator() const { return sim.get(); }

private:
    std::unique_ptr<printersim::Simulator> sim;
    QString boundAddress;
};
