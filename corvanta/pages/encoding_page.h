// The Mag Encoding page: writes and reads a card's magnetic stripe in ISO or
// JIS-2 format and edits the printer's two encoder offsets.
#pragma once

#include "mag_track_bits.h"
#include "worker.h"

#include <veracomms/veracomms.h>

#include <QPalette>
#include <QString>
#include <QWidget>

#include <array>
#include <memory>

struct KeySets;
class PageHost;
class PrinterRequests;

namespace Ui {
class EncodingPage;
}

class EncodingPage : public QWidget {
    Q_OBJECT

public:
    EncodingPage(KeySets& keySets, PageHost& host, PrinterRequests& requests, QWidget* parent = nullptr);
    ~EncodingPage() override;

    // The encoding of the write fields or the bits of the last read, whichever came last.
    const std::array<MagTrackBits, 3>& magTracks() const { return tracks; }

public slots:
    void readEncoding();
    void writeEncoding();
    // The page's inputs into its key set, as Save sends them.
    void updateMapFromEncodingTab();
    void encodeMagData();
    void decodeMagData();
    void magWrite();
    void magRead();
    void handleMagWriteResult(bool commsOk, QString resultingError);
    void handleMagReadResult(bool commsOk, int numBits0, const QByteArray& magReadData0, int numBits1,
        const QByteArray& magReadData1, int numBits2, const QByteArray& magReadData2, QString resultingError);

    // Called by the window when a settings read or write of this page completes.
    void enableEncodingWidgets(bool on);
    void updateEncodingTabFromMap();

private:
    void enableTrack23Widgets(bool on);
    void clearMagReadDisplay();
    bool jis2Selected() const;
    QPalette normalPalette() const;

    std::unique_ptr<Ui::EncodingPage> ui;
    KeySets& keySets;
    PageHost& host;
    PrinterRequests& requests;
    std::array<MagTrackBits, 3> tracks;
};
