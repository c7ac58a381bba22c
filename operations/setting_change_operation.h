// A change of settings, checked against the printer's limits before anything
// is sent. A printer clamps a number outside its range and keeps going, so the
// user would learn of the change only by reading the setting back; and a
// control byte cannot travel in the XML of a request at all. Both are refused
// here, for the window's Save buttons and the tool's "set" alike.
#pragma once

#include "prepared.h"
#include "printer_facts.h"

#include <veracomms/veracomms.h>

#include <QString>

// The request is the settings to write, unchanged.
using PreparedSettingChange = Prepared<Kestrum::KeyValStore>;

// Refuses the whole change at its first value that breaks a rule: control
// bytes (below 0x20, and 0x7F) or invalid UTF-8 in any value; for a key whose
// limits in facts.limits hold a minimum and a maximum, anything but a whole
// decimal number inside them; for a key with a maximum length, a longer value
// (in bytes, as the printer counts); for the static addresses, gateways and
// name servers of either interface, anything but a dotted IPv4 address, and
// for their subnets anything but a mask (empty stands for none and passes).
// Other keys whose limits are unknown pass.
PreparedSettingChange prepareSettingChange(const Kestrum::KeyValStore& changes, const PrinterFacts& facts);

// The sentence refusing `value` for `key` under `limits`; empty when it may be sent.
QString settingValueRefusal(
    const std::string& key, const std::string& value, const Kestrum::KeyLimitStore& limits);
