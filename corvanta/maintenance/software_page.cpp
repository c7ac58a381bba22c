#include "software_page.h"

#include "key_sets.h"
#include "shell/page_host.h"
#include "ui_software_page.h"
#include "upload_file_check.h"

#include <QFileDialog>
#include <QFileInfo>

SoftwarePage::SoftwarePage(KeySets& keySets, PageHost& host, QWidget* parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui::SoftwarePage>())
    , keySets(keySets)
    , host(host)
{
    ui->setupUi(this);

    connect(ui->softwareBrowsePushButton, &QPushButton::clicked, this, &SoftwarePage::browseSoftware);
    connect(ui->softwareUploadPushButton, &QPushButton::clicked, this, &SoftwarePage::uploadSoftware);
    connect(ui->refreshSoftwarePushButton, &QPushButton::clicked, this, &SoftwarePage::readSoftware);
}

SoftwarePage::~SoftwarePage() = default;

void SoftwarePage::browseSoftware()
{
    const QString path = QFileDialog::getOpenFileName(window(), tr("Choose system software file"),
        host.folder(PageHost::Folder::Software), tr("Software update files (*.bin *.prn)"));
    if (path.isEmpty())
        return;
    host.setFolder(PageHost::Folder::Software, QFileInfo(path).absolutePath());
    ui->softwareLineEdit->setText(path);
}

void SoftwarePage::uploadSoftware()
{
    // A software update ties the printer up for minutes; a file that cannot
    // be one is refused here rather than after the transfer has started.
    const QString path = ui->softwareLineEdit->text();
    const QString problem = uploadFileProblem(path);
    if (!problem.isEmpty()) {
        host.logError(problem);
        return;
    }
    ui->softwareUploadPushButton->setEnabled(false);
    emit requestUpdateSoftware(host.currentPrinterName(), path);
}

void SoftwarePage::readSoftware()
{
    emit requestReadSettings(host.currentPrinterName(), &keySets.softwareMap);
}

void SoftwarePage::updateSoftwareTabFromMap()
{
    ui->systemVersionLineEdit->setText(QString::fromStdString(keySets.softwareMap["id-version-system"]));
}

void SoftwarePage::handleUpdateSoftwareResult(bool commsOk, QString resultingError)
{
    // Upload stays disabled: the printer restarts into the new software, and
    // a second update is only offered again after a new connection.
    if (commsOk)
        host.storeErrorRecord(resultingError);
    else
        host.printerDisconnect();
}

void SoftwarePage::enableSoftwareUpload()
{
    ui->softwareUploadPushButton->setEnabled(true);
}
