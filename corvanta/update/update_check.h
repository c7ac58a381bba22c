// The program's check for a newer version of itself: asks the update server,
// offers the newer version, downloads, verifies and launches its installer.
#pragma once

#include "update_settings.h"

#include <QString>

#include <functional>

class QWidget;

struct UpdateCheckContext {
    QWidget* window = nullptr; // parent of the busy dialog
    QWidget* pages = nullptr; // disabled while the check runs
    QString updateUrl; // base URL, ends with "/"
    QString installedVersion;
    // The window's message box: OK only, or Yes/No with the answer in *yes.
    std::function<void(const QString& title, const QString& text, bool okOnly, bool* yes)> showMessageBox;
    // Ends the program once the installer runs; the window's own shutdown is skipped.
    std::function<void()> exitAfterLaunch;
    int stallTimeoutMs = 30000;
    UpdateSettings settings = UpdateSettings::ofThisBuild();
};

void checkForUpdates(
    const UpdateCheckContext& context, bool userRequested, std::function<void(QString)> errorHandler);
