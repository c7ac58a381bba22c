#include "update_check.h"

#include "update_manager.h"

#include <QCoreApplication>
#include <QProgressDialog>
#include <QWidget>

namespace {

void showBusyDialog(QProgressDialog* dialog, const QString& title)
{
    dialog->setWindowModality(Qt::WindowModal);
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

} // namespace

void checkForUpdates(
    const UpdateCheckContext& context, bool userRequested, std::function<void(QString)> errorHandler)
{
    if (context.pages)
        context.pages->setEnabled(false);

    const auto report = errorHandler;
    UpdateManager manager(context.installedVersion, std::move(errorHandler));
    manager.setStallTimeout(context.stallTimeoutMs);
    if (!context.publicKey.isEmpty())
        manager.setPublicKey(context.publicKey);

    const QString text
        = manager.fetchText(context.updateUrl + QLatin1String(UpdateManager::versionsFileName));
    if (!text.isEmpty()) {
        const QString candidate = text.split(QLatin1Char(','), Qt::KeepEmptyParts).first();
        if (manager.isNewerVersion(candidate)) {
            bool yes = false;
            context.showMessageBox(tr("New Version Available"),
                tr("Current version: ") + context.installedVersion + QLatin1Char('\n') + tr("New version: ")
                    + candidate,
                false, &yes);
            if (yes) {
                const QString downloaded = UpdateManager::downloadedInstallerPath();
                if (downloaded.isEmpty())
                    report(
                        tr("No private folder for the installer could be made in the user's cache folder."));
                bool downloadedOk = false;
                {
                    QProgressDialog dialog(context.window);
                    showBusyDialog(&dialog, tr("Downloading"));
                    downloadedOk = !downloaded.isEmpty()
                        && manager.downloadFile(
                            context.updateUrl + QLatin1String(UpdateManager::installerFileName), downloaded);
                    if (downloadedOk) {
                        // A stale signature must never vouch for a new package.
                        const QString signature = UpdateManager::signaturePath(downloaded);
                        manager.removeFile(signature);
                        manager.downloadFile(
                            context.updateUrl + QLatin1String(UpdateManager::signatureFileName), signature);
                    }
                    dialog.close();
                }
                if (downloadedOk) {
                    if (manager.launchInstaller(downloaded)) {
                        context.exitAfterLaunch();
                        return;
                    }
                    context.showMessageBox(
                        tr("Update Manager Error"), tr("Failed to launch .msi"), true, nullptr);
                }
            }
        } else if (userRequested) {
            context.showMessageBox(tr("No Newer Version Available"),
                tr("The currently installed version is the latest version available."), true, nullptr);
        }
    }

    if (context.pages)
        context.pages->setEnabled(true);
}
