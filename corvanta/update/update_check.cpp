/*
 * Runs one update check from start to finish, driving an UpdateManager and talking to the user
 * through the callbacks in the context. Control passes from the build's settings to the offered
 * version, the comparison, the question to the user, the manifest, the package and the launch, and
 * stops at the first step that ends it. The manager reports its own failures through the error
 * handler, so the code here mostly just returns on an empty or false result. A check the user did
 * not request stays quiet about having nothing to install, but still shows a newer version and the
 * manager's errors.
 */
#include "update_check.h"

#include "update_manager.h"

#include <QCoreApplication>
#include <QProgressDialog>
#include <QWidget>

namespace {

void showBusyDialog(QProgressDialog* dialog, const QString& title)
{
    dialog->setWindowModality(Qt::WindowModal);
    // An equal minimum and maximum makes Qt show a busy indicator instead of a percentage.
    dialog->setRange(0, 0);
    dialog->setWindowTitle(title);
    dialog->setCancelButton(nullptr);
    dialog->setWindowFlags(
        dialog->windowFlags() & ~Qt::WindowCloseButtonHint & ~Qt::WindowContextHelpButtonHint);
    dialog->show();
}

QString tr(const char* text)
{
    return QCoreApplication::translate("Corvanta", text);
}

// Everything after the user said Yes: the manifest, the package, the launch.
void downloadAndLaunch(const UpdateCheckContext& context, UpdateManager& manager, const QString& offered)
{
    bool downloaded = false;
    std::optional<UpdateManifest> manifest;
    {
        // This scope destroys the dialog before the installer starts or a message box opens.
        QProgressDialog dialog(context.window);
        showBusyDialog(&dialog, tr("Downloading"));
        manifest = manager.fetchManifest(context.updateUrl, offered);
        // The package is requested only when the manifest was accepted; the manager has already
        // reported whichever step failed.
        downloaded = manifest && manager.downloadPackage(context.updateUrl, *manifest);
        dialog.close();
    }
    if (!downloaded)
        return;
    if (manager.launchInstaller(*manifest)) {
        context.exitAfterLaunch();
        return;
    }
    context.showMessageBox(tr("Update Manager Error"),
        tr("Failed to launch .%1").arg(context.settings.packageSuffix()), true, nullptr);
}

// The whole check while the pages are disabled; returns early at the first
// thing that ends it.
void runCheck(
    const UpdateCheckContext& context, bool userRequested, std::function<void(QString)> errorHandler)
{
    if (!context.settings.enabled) {
        if (userRequested)
            context.showMessageBox(tr("Updates From the Package Manager"),
                tr("This installation of Corvanta is updated by the system's package manager. Use it to "
                   "check for and install newer versions."),
                true, nullptr);
        return;
    }
    // Nothing from the server can be verified without the key, so nothing is fetched.
    // The silent start-up check has nothing to report then; the menu says why.
    if (!context.settings.hasPublisherKey()) {
        if (userRequested)
            errorHandler(tr("Updates are not configured in this build: it carries no publisher key to verify "
                            "them with. Install newer versions from the publisher's web site."));
        return;
    }

    UpdateManager manager(context.installedVersion, std::move(errorHandler), context.settings);
    manager.setStallTimeout(context.stallTimeoutMs);
    // Empty means either a failure already reported or a server with nothing to offer.
    const QString offered = manager.fetchOfferedVersion(context.updateUrl);
    if (offered.isEmpty())
        return;
    if (!manager.isNewerVersion(offered)) {
        if (userRequested)
            context.showMessageBox(tr("No Newer Version Available"),
                tr("The currently installed version is the latest version available."), true, nullptr);
        return;
    }
    // Starts as false, so a box that leaves the answer unset counts as No.
    bool yes = false;
    context.showMessageBox(tr("New Version Available"),
        tr("Current version: ") + context.installedVersion + QLatin1Char('\n') + tr("New version: ")
            + offered,
        false, &yes);
    if (yes)
        downloadAndLaunch(context, manager, offered);
}

} // namespace

void checkForUpdates(
    const UpdateCheckContext& context, bool userRequested, std::function<void(QString)> errorHandler)
{
    if (context.pages)
        context.pages->setEnabled(false);
    // The early returns of runCheck all come back here, so the pages are enabled again however the
    // check ends.
    runCheck(context, userRequested, std::move(errorHandler));
    if (context.pages)
        context.pages->setEnabled(true);
}
