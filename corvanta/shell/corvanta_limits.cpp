// The key sets and the printer's limits as spin box ranges.
#include "corvanta.h"

#include "key_set_catalogue.h"

#include <QSpinBox>

void Corvanta::initialiseKeySets()
{
    ::initialiseKeySets(keySets);
}

void Corvanta::updateGuiLimitsFromMap(bool commsOk, QString resultingError)
{
    Q_UNUSED(resultingError)
    if (!commsOk) {
        printerDisconnect();
        return;
    }
    // A newer limits read still out owns the map; its completion applies them.
    if (requests.keySetInUse(&keySets.limitsMap))
        return;
    for (const LimitTarget& target : limitTargets()) {
        // A page not built yet has no spin box to bound.
        if (auto* spinBox = findChild<QSpinBox*>(QLatin1String(target.spinBoxName)))
            applySpinBoxLimits(spinBox, target.key);
    }
}

void Corvanta::applySpinBoxLimits(QSpinBox* spinBox, const std::string& key)
{
    const auto found = keySets.limitsMap.find(key);
    if (found == keySets.limitsMap.end())
        return;
    const Kestrum::SettingLimits& limits = found->second;
    if (limits.minValue.empty() || limits.maxValue.empty())
        return;
    spinBox->setRange(settingToInt(limits.minValue), settingToInt(limits.maxValue));
}
