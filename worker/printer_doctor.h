// The doctor: walks the way from this computer to a printer in the order it
// is taken (attached, driver bound, device node, permission, other holders,
// an answer; for an address the connection and one error read) and gives a
// verdict and a fix for each step. A step that fails ends the walk for that
// printer. The tool's "doctor" prints the steps; both front ends put them in
// the support bundle.
#pragma once

#include <veracomms/veracomms.h>

#include <QJsonObject>

#include <functional>
#include <string>
#include <vector>

struct DoctorStep {
    std::string check;
    std::string subject; // the USB port path or the address; empty for the program itself
    bool ok = false;
    std::string finding;
    std::string fix; // empty when ok
};

struct DoctorTarget {
    std::string ipAddress; // empty: every attached USB printer
    int port = 9100;
    unsigned timeoutMs = 0; // the reply wait; 0: the library's own
};

struct DoctorWalk {
    std::vector<DoctorStep> steps;
    bool usable = false; // a printer answered
};

// `onStep` is told of each step as it is taken (the tool prints it then).
DoctorWalk walkToPrinter(Kestrum::Comms& comms, const DoctorTarget& target,
    const std::function<void(const DoctorStep&)>& onStep = {});

// {"steps": [{"check", "subject", "verdict": "ok"|"problem", "finding", "fix"}], "usable"}
QJsonObject doctorDocument(const DoctorWalk& walk);
