#include "glintmark_page.h"

#include "error_record.h"
#include "glintmark_upload_operation.h"
#include "key_sets.h"
#include "page_support/destructive_question.h"
#include "page_support/dialog_folder.h"
#include "page_support/off_gui_thread.h"
#include "page_support/page_host.h"
#include "requests/printer_requests.h"
#include "ui_glintmark_page.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QPixmap>

GlintmarkPage::GlintmarkPage(KeySets& keySets, PageHost& host, PrinterRequests& requests, QWidget* parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui::GlintmarkPage>())
    , keySets(keySets)
    , host(host)
    , requests(requests)
{
    ui->setupUi(this);
    ui->glintmarkPreviewImageLabel->setAlignment(Qt::AlignCenter);

    connect(ui->glintmarkBrowsePushButton, &QPushButton::clicked, this, &GlintmarkPage::browseJfif);
    connect(ui->glintmarkUploadPushButton, &QPushButton::clicked, this, &GlintmarkPage::uploadGlintmark);
    connect(
        ui->glintmarkRefreshPushButton, &QPushButton::clicked, this, &GlintmarkPage::refreshGlintmarkPreview);
    connect(ui->glintmarkSlotSpinBox, qOverload<int>(&QSpinBox::valueChanged), this,
        &GlintmarkPage::refreshGlintmarkPreview);
    connect(
        ui->glintmarkJfifLineEdit, &QLineEdit::textChanged, this, &GlintmarkPage::validateSelectedJfifFile);
}

GlintmarkPage::~GlintmarkPage() = default;

void GlintmarkPage::browseJfif()
{
    const QString path = QFileDialog::getOpenFileName(window(), tr("Choose JFIF file"),
        dialogStartFolder(host.folder(PageHost::Folder::Glintmark)), tr("JFIF files (*.jfif *.jpg *.jpeg)"));
    if (path.isEmpty())
        return;
    host.setFolder(PageHost::Folder::Glintmark, QFileInfo(path).absolutePath());
    ui->glintmarkJfifLineEdit->setText(path);
}

void GlintmarkPage::validateSelectedJfifFile()
{
    ui->glintmarkUploadPushButton->setEnabled(QFile::exists(ui->glintmarkJfifLineEdit->text()));
}

void GlintmarkPage::uploadGlintmark()
{
    // Path and slot are copied here because the preparation runs on another thread and must not
    // touch widgets. Turning the spin box meanwhile does not redirect the upload.
    const QString path = ui->glintmarkJfifLineEdit->text();
    const int slot = ui->glintmarkSlotSpinBox->value();
    // A read still out may be writing the slot count: it is unknown then.
    const PrinterFacts facts
        = host.keySetInUse(keySets.glintmarkMap) ? PrinterFacts {} : printerFactsFrom(keySets.glintmarkMap);
    // Nothing is disabled: further uploads simply queue behind this one.
    prepareOffGuiThread(
        this, [slot, path, facts] { return prepareGlintmarkUpload(slot, path, facts); },
        [this](const Prepared<GlintmarkUpload>& upload) {
            if (!upload.ready()) {
                host.logError(upload.refusal);
                return;
            }
            sendUpload(upload.request.slot, upload.request.image);
        });
}

void GlintmarkPage::sendUpload(int slot, const QByteArray& image)
{
    if (filledSlots.count(slot)
        && !askBeforeDestroying(window(), tr("Replace Glintmark"),
            tr("Slot %1 already holds a Glintmark. Uploading replaces it; the old picture cannot be brought "
               "back.\nReplace it?")
                .arg(slot))) {
        host.logMessage(tr("Glintmark not uploaded; slot %1 keeps its picture.").arg(slot));
        return;
    }
    host.logMessage(tr("Uploading the Glintmark image to slot %1...").arg(slot));
    requests.updateGlintmark(
        host.currentPrinterName(), slot, image, { this, &GlintmarkPage::handleUpdateGlintmarkResult });
}

void GlintmarkPage::refreshGlintmarkPreview()
{
    const QString name = host.currentPrinterName();
    previewsOut.push_back(ui->glintmarkSlotSpinBox->value());
    requests.getGlintmarkPreview(
        name, previewsOut.back(), { this, &GlintmarkPage::handleGetGlintmarkPreviewResult });
    requests.readSettings(name, &keySets.glintmarkMap);
}

void GlintmarkPage::handleUpdateGlintmarkResult(bool commsOk, QString resultingError)
{
    if (!commsOk) {
        host.logError(tr("The Glintmark upload failed: the printer stopped answering. Connect again and "
                         "repeat the upload."));
        host.printerDisconnect();
    } else {
        host.storeErrorRecord(resultingError);
        if (resultingError.isEmpty())
            host.logMessage(tr("Glintmark image uploaded."));
        else
            host.logError(tr("The printer refused the Glintmark image: %1")
                              .arg(ErrorRecord::parse(resultingError).explanation()));
    }
    refreshGlintmarkPreview();
}

void GlintmarkPage::handleGetGlintmarkPreviewResult(bool commsOk, QImage bitmap, QString resultingError)
{
    // The entry is taken off on failures too, otherwise each later answer would be credited to the
    // wrong slot.
    const int slot = previewsOut.empty() ? ui->glintmarkSlotSpinBox->value() : previewsOut.front();
    if (!previewsOut.empty())
        previewsOut.pop_front();
    if (commsOk)
        host.storeErrorRecord(resultingError);
    else
        host.printerDisconnect();
    // A failed read proves nothing about the slot, so what was known of it stays.
    if (commsOk && resultingError.isEmpty()) {
        if (bitmap.isNull())
            filledSlots.erase(slot);
        else
            filledSlots.insert(slot);
    }
    QLabel* preview = ui->glintmarkPreviewImageLabel;
    if (bitmap.isNull()) {
        // The frame says so rather than looking like a failed picture.
        preview->setPixmap(QPixmap());
        preview->setText(commsOk && resultingError.isEmpty() ? tr("Slot %1 is empty").arg(slot) : QString());
        return;
    }
    // Scaled to the frame, which has a card's proportions, keeping the picture's own.
    const QSize room = preview->contentsRect().size();
    preview->setPixmap(
        QPixmap::fromImage(bitmap).scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

void GlintmarkPage::updateGlintmarkTabFromMap()
{
    const QString slotCount = QString::fromStdString(keySets.glintmarkMap["operation-watermark-slots"]);
    // Text that is not a number gives 0. Lowering the maximum below the current value makes Qt
    // clamp it and emit valueChanged: with slot 5 selected and a count of 3, the box moves to 3
    // and a further refresh starts.
    ui->glintmarkSlotSpinBox->setMaximum(slotCount.toInt(nullptr, 10));
}
