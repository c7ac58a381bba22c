// The Setup page: prints an image file or one of the printer's test cards,
// edits the stored print and card motion settings, and calibrates the dye
// film sensor.
#pragma once

#include "image_print_operation.h"
#include "key_sets.h"
#include "worker.h"

#include <QImage>
#include <QString>
#include <QWidget>

#include <memory>
#include <vector>

class PageHost;
class PrinterRequests;
namespace Ui {
class SetupPage;
}

class SetupPage : public QWidget {
    Q_OBJECT

public:
    SetupPage(KeySets& keySets, PageHost& host, PrinterRequests& requests, QWidget* parent = nullptr);
    ~SetupPage() override;

    // A read, write or calibration of the setup key set completed
    // successfully while this page is visible: unlock the page's requests and
    // show the printer's answer.
    void settingsRequestCompleted();

    void updateSetupTabFromMap();
    void updateMapFromSetupTab();
    void updateHighDpiCheckBox(bool allowed);

    // The image print request as the widgets describe it now.
    Worker::ImageOptions imageOptions() const;

public slots:
    void browseImage();
    void validateSelectedImageFile();
    void printImage();
    void handlePrintImageResult(bool commsOk, QString resultingError);
    void printTestCard();
    void handlePrintTestCardResult(bool commsOk, QString resultingError);
    void enableImagePrinting(bool enable);
    void readPrinting();
    void writePrinting();
    void calibrateDyeCtrl();
    // Says how a calibration ended: the calibration's answer, before the
    // window refreshes the page from the values it brought.
    void handleCalibrationResult(bool commsOk, QString resultingError);

private:
    void fillCardSizes();
    void setKeySetRequestsEnabled(bool enabled);
    void enableImageButtons();
    void followOvercoat(bool overcoat);
    void rebuildGlintmarkChoice(int slotCount);
    PrinterFacts printerFacts() const;
    void sendPreparedImage(const Prepared<ImagePrint>& prepared);

    std::unique_ptr<Ui::SetupPage> ui;
    KeySets& keySets;
    PageHost& host;
    PrinterRequests& requests;
    // An image print is with the worker; only its completion offers Print again.
    bool imagePrintOutstanding = false;
};
