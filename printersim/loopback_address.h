// Starting a simulator on a fixed TCP port of a loopback address of its own.
// The program opens network printers on the raw printing port only, so a
// simulator that stands in for one cannot move to another port; it moves to
// another address instead (every 127.a.b.c reaches this machine). Addresses
// are drawn at random from 127.1.0.2 to 127.254.255.254, far from the
// addresses services use, so that simulators of programs running side by side
// and any other program that holds the port on some address are passed over.
#pragma once

#include "simulator.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace printersim {

// Where the next attempt binds; the default draws at random as above.
using AddressSource = std::function<std::string()>;

// A started simulator, serving TCP on port at the address put in *address;
// null with the reason in *error when no address could be had.
std::unique_ptr<Simulator> startOnLoopback(Options options, std::uint16_t port, std::string* address,
    std::string* error = nullptr, AddressSource nextAddress = {});

} // namespace printersim
