/*
 * Shows how much of a transfer has gone out and notices when it stops moving. report stores the
 * counts and restarts a clock when they change; a timer compares that clock with the stall limit,
 * and both redraw through showState. The user cannot dismiss the dialog, so its owner has to
 * destroy it.
 */
#include "update_progress_dialog.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLocale>

namespace {
// The bar counts in thousandths, so that any size fits its int range.
constexpr int progressSteps = 1000;
} // namespace

UpdateProgressDialog::UpdateProgressDialog(QWidget* parent)
    : QProgressDialog(parent)
{
    setObjectName(QStringLiteral("softwareUpdateProgressDialog"));
    setWindowTitle(tr("Updating printer software"));
    setWindowModality(Qt::WindowModal);
    setCancelButton(nullptr);
    setWindowFlags(windowFlags() & ~Qt::WindowCloseButtonHint);
    // With auto-close and auto-reset on, Qt would hide the dialog at 1000 of 1000, before the
    // printer has given its result.
    setAutoClose(false);
    setAutoReset(false);
    setMinimumDuration(0);
    setMinimumWidth(420);
    setRange(0, progressSteps);
    sinceLastByte.start();
    connect(&stallCheck, &QTimer::timeout, this, [this] {
        const bool nothingMoving = sinceLastByte.elapsed() >= stallNoticeMs;
        if (nothingMoving != stalled) {
            stalled = nothingMoving;
            showState();
        }
    });
    stallCheck.start(250);
    showState();
}

void UpdateProgressDialog::report(qint64 done, qint64 total)
{
    // A report that repeats the same numbers is not movement, so the clock runs on.
    if (done != sent || total != size)
        sinceLastByte.restart();
    sent = done;
    size = total;
    stalled = false;
    showState();
}

// The product is formed in 64 bits and divided before the cast: 3,000,000 of 12,000,000 bytes
// gives step 250. A size of 0 skips the division.
void UpdateProgressDialog::showState()
{
    const QLocale locale;
    QString text = size > 0 ? tr("Sending the software update to the printer.\n%1 of %2 bytes sent.")
                                  .arg(locale.toString(sent), locale.toString(size))
                            : tr("Sending the software update to the printer...");
    if (stalled)
        text += tr("\nNo data has moved for %1 seconds: the printer is not taking data. Check that it is on "
                   "and connected; the update ends by itself if the printer does not answer.")
                    .arg(sinceLastByte.elapsed() / 1000);
    setLabelText(text);
    // After the text, so that whoever watches the bar sees both agree.
    setValue(size > 0 ? int(sent * progressSteps / size) : 0);
}

void UpdateProgressDialog::closeEvent(QCloseEvent* event)
{
    event->ignore();
}

void UpdateProgressDialog::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QProgressDialog::keyPressEvent(event);
}

// Left empty because QDialog's own version would hide the dialog.
void UpdateProgressDialog::reject()
{
}
