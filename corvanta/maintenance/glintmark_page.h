// The Glintmark page: shows what a watermark slot of the printer holds and
// uploads a JFIF file into it.
#pragma once

#include <veracomms/veracomms.h>

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QWidget>

#include <deque>
#include <memory>
#include <set>

struct KeySets;
class PageHost;
class PrinterRequests;

namespace Ui {
class GlintmarkPage;
}

class GlintmarkPage : public QWidget {
    Q_OBJECT

public:
    GlintmarkPage(KeySets& keySets, PageHost& host, PrinterRequests& requests, QWidget* parent = nullptr);
    ~GlintmarkPage() override;

public slots:
    void browseJfif();
    void validateSelectedJfifFile();
    void uploadGlintmark();
    // Fetches the selected slot's picture and the printer's slot count.
    void refreshGlintmarkPreview();

    void handleUpdateGlintmarkResult(bool commsOk, QString resultingError);
    void handleGetGlintmarkPreviewResult(bool commsOk, QImage bitmap, QString resultingError);
    // Called by the window when this page's settings read completes.
    void updateGlintmarkTabFromMap();

private:
    void sendUpload(int slot, const QByteArray& image);

    std::unique_ptr<Ui::GlintmarkPage> ui;
    KeySets& keySets;
    PageHost& host;
    PrinterRequests& requests;
    // The slots whose previews are asked for, oldest first (they are answered in order).
    std::deque<int> previewsOut;
    // The slots whose last preview showed a picture: uploading there replaces it.
    std::set<int> filledSlots;
};
