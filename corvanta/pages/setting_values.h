// Conversions between the printer's setting value texts and widget values,
// shared by every page that shows a key set.
#pragma once

#include "key_sets.h" // settingToInt

#include <veracomms/veracomms.h>

#include <QString>

#include <string>

class QSpinBox;

// The value text the printer expects for a spin box value.
std::string intToSetting(int value);

// The value of a key decoded as UTF-8 up to the first zero byte; empty when
// the key is absent.
QString settingText(const Kestrum::KeyValStore& map, const char* key);

// A flag's value for a person to read: "Yes" or "No"; any other text as the
// printer sent it, so that a value the program does not know is not hidden.
QString flagText(const Kestrum::KeyValStore& map, const char* key);

// Decodes a hexadecimal text of bytes (non-hex characters skipped) as UTF-8
// up to the first zero byte.
QString decodeHexText(const QString& hex);

// Applies the printer's bounds for `key` to a spin box. A key without both a
// minimum and a maximum leaves the spin box as it is.
void applySpinBoxLimits(QSpinBox* spinBox, const Kestrum::KeyLimitStore& limits, const std::string& key);
