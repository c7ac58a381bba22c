/*
 * Converts between the text held in key sets and what widgets show; a missing key or limit yields
 * empty text or no change, not an error.
 */
#include "setting_values.h"

#include <QCoreApplication>

#include <QByteArray>
#include <QSpinBox>

#include <cstdio>

std::string intToSetting(int value)
{
    // The longest 32-bit value, -2147483648, takes 11 characters plus the terminator.
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    return text;
}

QString settingText(const Kestrum::KeyValStore& map, const char* key)
{
    const auto it = map.find(key);
    if (it == map.end())
        return {};
    return QString::fromUtf8(it->second.c_str());
}

QString decodeHexText(const QString& hex)
{
    // "65746830" becomes "eth0"; the text ends at the first zero byte.
    const QByteArray bytes = QByteArray::fromHex(hex.toUtf8());
    return QString::fromUtf8(bytes.constData());
}

void applySpinBoxLimits(QSpinBox* spinBox, const Kestrum::KeyLimitStore& limits, const std::string& key)
{
    const auto it = limits.find(key);
    // One bound alone is not applied; the spin box keeps its range.
    if (it == limits.end() || it->second.minValue.empty() || it->second.maxValue.empty())
        return;
    spinBox->setRange(settingToInt(it->second.minValue), settingToInt(it->second.maxValue));
}

QString flagText(const Kestrum::KeyValStore& map, const char* key)
{
    const QString value = settingText(map, key);
    if (value == QLatin1String("true"))
        return QCoreApplication::translate("SettingValues", "Yes");
    if (value == QLatin1String("false"))
        return QCoreApplication::translate("SettingValues", "No");
    // Other text is shown untranslated, and a missing key as empty.
    return value;
}
