/*
 * Asks one window-modal question and maps the pressed button to a BackupChoice; saving and
 * restoring are left to the caller.
 */
#include "backup_offer.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>

namespace {

// A free function has no class to supply a translation context, so the texts are looked up under
// "BackupOffer".
QString tr(const char* text)
{
    return QCoreApplication::translate("BackupOffer", text);
}

} // namespace

BackupChoice offerBackup(QWidget* parent)
{
    QMessageBox box(parent);
    box.setObjectName(QStringLiteral("backupOfferBox"));
    box.setWindowModality(Qt::WindowModal);
    box.setIcon(QMessageBox::Question);
    box.setWindowTitle(tr("Restore settings"));
    box.setText(tr("Save a backup of the printer's settings first?"));
    box.setInformativeText(
        tr("Restore settings replaces the printer's settings with the factory ones. A backup "
           "keeps the present settings in a file; \"corvanta-cli restore FILE\" puts them "
           "back."));
    box.setStandardButtons(QMessageBox::Save | QMessageBox::Ignore | QMessageBox::Cancel);
    box.button(QMessageBox::Save)->setText(tr("Save backup..."));
    box.button(QMessageBox::Ignore)->setText(tr("Continue without backup"));
    box.setDefaultButton(QMessageBox::Save);
    box.setEscapeButton(QMessageBox::Cancel);
    switch (box.exec()) {
    case QMessageBox::Save:
        return BackupChoice::Save;
    case QMessageBox::Ignore:
        return BackupChoice::Skip;
    // Cancel, Escape and closing the box all end here, so only an explicit press of one of the
    // other two buttons lets the restore go on.
    default:
        return BackupChoice::Cancel;
    }
}
