// The status area below the tabs: brief and verbose layouts, the activity
// log, the printer's error record and the retry and cancel buttons.
#include "corvanta.h"

#include "error_record.h"
#include "ui_corvanta.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSpacerItem>
#include <QTextCursor>
#include <QTextEdit>

namespace {

template <class W> W* named(W* widget, const char* name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

QLineEdit* readOnlyLine(QWidget* parent, const char* name)
{
    auto* line = named(new QLineEdit(parent), name);
    line->setReadOnly(true);
    return line;
}

QPushButton* disabledButton(const QString& text, QWidget* parent, const char* name)
{
    auto* button = named(new QPushButton(text, parent), name);
    button->setEnabled(false);
    return button;
}

// Room between groups of the status area that a narrow window takes back
// before anything in them has to shrink.
void addShrinkingGap(QBoxLayout* layout)
{
    layout->addSpacerItem(new QSpacerItem(40, 0, QSizePolicy::Maximum, QSizePolicy::Minimum));
}

void showInLabel(QLabel* label, const ActivityLog::Line& line)
{
    QPalette palette = label->palette();
    palette.setBrush(QPalette::All, QPalette::WindowText, line.colour);
    label->setPalette(palette);
    label->setText(line.text);
    label->setToolTip(line.text);
}

} // namespace

void Corvanta::logMessage(const QString& message)
{
    writeStatus(message, messageColour(), ActivityLog::Weight::Action);
}

// Once a printer was lost, the requests that were still queued for it fail
// one after the other ("Couldn't connect..."); the first failure, or what the
// lost printer cut short, says what happened, and these must not cover it.
void Corvanta::logWorkerError(const QString& message)
{
    if (printerLost)
        writeStatus(message, Qt::red, ActivityLog::Weight::Routine);
    else
        logError(message);
}

void Corvanta::logRoutine(const QString& message)
{
    writeStatus(message, messageColour(), ActivityLog::Weight::Routine);
}

void Corvanta::logError(const QString& message)
{
    writeStatus(message, Qt::red, ActivityLog::Weight::Failure);
}

void Corvanta::writeStatus(const QString& message, const QColor& colour, ActivityLog::Weight weight)
{
    const ActivityLog::Line& line = activityLog.add(message, colour, weight);
    if (statusWriter)
        statusWriter(line);
}

QColor Corvanta::messageColour() const
{
    return darkThemeChosen ? QColor(Qt::white) : QColor(Qt::black);
}

QColor Corvanta::connectedColour() const
{
    // Dark green is hard to read on the dark theme's grey.
    return darkThemeChosen ? QColor(0x66, 0xdd, 0x66) : QColor(Qt::darkGreen);
}

void Corvanta::enableErrorClearing(bool enable)
{
    errorClearingAllowed = enable;
    if (statusRefresher)
        statusRefresher();
}

void Corvanta::connectClearButton(QPushButton* button, QPushButton* other, int action)
{
    connect(button, &QPushButton::clicked, this, [this, button, other, action] {
        button->setEnabled(false);
        other->setEnabled(false);
        logMessage(action == 0 ? tr("Asking the printer to retry the job...")
                               : tr("Asking the printer to cancel the job..."));
        requests.clearError(currentPrinterName(), action,
            { this, [this, action](bool commsOk, QString resultingError) {
                 handleErrorClearResult(commsOk, resultingError, action);
             } });
    });
}

void Corvanta::handleErrorClearResult(bool commsOk, QString resultingError, int action)
{
    errorRecord = resultingError;
    if (!requests.keySetInUse(&keySets.errorsMap))
        keySets.errorsMap["error"] = resultingError.toStdString();
    if (!commsOk) {
        printerDisconnect();
        return;
    }
    if (statusRefresher)
        statusRefresher();
    const ErrorRecord record = ErrorRecord::parse(resultingError);
    if (resultingError.isEmpty())
        logMessage(action == 0 ? tr("The printer retries the job.") : tr("The job is cancelled."));
    else
        logError(tr("The printer still holds an error: %1").arg(record.explanation()));
}

// Retry and Cancel follow what the record allows; a record that allows
// neither (no error, or one cleared) offers neither.
void Corvanta::refreshClearButtons(const ErrorRecord& record, QPushButton* retry, QPushButton* cancel) const
{
    retry->setEnabled(errorClearingAllowed && record.retryAllowed);
    cancel->setEnabled(errorClearingAllowed && record.cancelAllowed);
}

QHBoxLayout* Corvanta::createStatusDisplay()
{
    QWidget* box = ui->statusGroupBox;
    auto* layout = new QHBoxLayout;
    // A label, not a line: a long failure wraps and is shown whole. The text
    // is the printer's or the system's, never markup.
    auto* activity = named(new QLabel(box), "activityLabel");
    activity->setTextFormat(Qt::PlainText);
    activity->setWordWrap(true);
    activity->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    activity->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* errorLine = readOnlyLine(box, "errorLineEdit");
    errorLine->setAccessibleName(tr("Printer error"));
    // The status area is there on every page: its Alt keys are kept clear of the pages' buttons.
    auto* retry = disabledButton(tr("Re&try job"), box, "retryJobPushButton");
    auto* cancel = disabledButton(tr("Ca&ncel job"), box, "cancelJobPushButton");
    layout->addWidget(new QLabel(tr("Activity:"), box));
    // The activity line carries whole sentences; the error line a code and a few words.
    layout->addWidget(activity, 3);
    addShrinkingGap(layout);
    layout->addWidget(new QLabel(tr("Error:"), box));
    layout->addWidget(errorLine, 2);
    layout->addWidget(retry);
    layout->addWidget(cancel);

    const auto showHeadline = [this, activity] {
        if (const auto headline = activityLog.headline())
            showInLabel(activity, *headline);
    };
    statusWriter = [showHeadline](const ActivityLog::Line&) { showHeadline(); };
    showHeadline();
    statusRefresher = [this, errorLine, retry, cancel] {
        const ErrorRecord record = ErrorRecord::parse(errorRecord);
        errorLine->setText(
            record.brief.isEmpty() ? record.code : record.code + QStringLiteral(" - ") + record.brief);
        errorLine->setCursorPosition(0);
        errorLine->setToolTip(record.detail);
        refreshClearButtons(record, retry, cancel);
    };
    statusRefresher();
    connectClearButton(retry, cancel, 0);
    connectClearButton(cancel, retry, 1);
    return layout;
}

QHBoxLayout* Corvanta::createVerboseStatusDisplay()
{
    QWidget* box = ui->statusGroupBox;
    auto* layout = new QHBoxLayout;

    auto* logColumn = new QVBoxLayout;
    logColumn->setSpacing(6);
    auto* log = named(new QTextEdit(box), "activityLogTextEdit");
    log->setAccessibleName(tr("Activity log"));
    log->setReadOnly(true);
    log->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    log->document()->setMaximumBlockCount(int(ActivityLog::maximumLines));
    // The page takes the height a larger window gains; the status area keeps
    // its size, and gives up height as the page does on a short screen.
    log->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    logColumn->addWidget(new QLabel(tr("Activity log:"), box));
    logColumn->addWidget(log);
    layout->addLayout(logColumn);
    addShrinkingGap(layout);

    auto* grid = new QGridLayout;
    grid->setSpacing(6);
    auto* codeLine = readOnlyLine(box, "errorCodeLineEdit");
    codeLine->setAccessibleName(tr("Error code"));
    auto* briefLine = readOnlyLine(box, "briefDescriptionLineEdit");
    briefLine->setAccessibleName(tr("Brief error description"));
    auto* detail = named(new QPlainTextEdit(box), "detailedDescriptionPlainTextEdit");
    detail->setAccessibleName(tr("Detailed error description"));
    detail->setReadOnly(true);
    detail->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* retry = disabledButton(tr("Re&try job"), box, "retryJobPushButton");
    auto* cancel = disabledButton(tr("Ca&ncel job"), box, "cancelJobPushButton");
    grid->addWidget(new QLabel(tr("Error code:"), box), 0, 0);
    grid->addWidget(codeLine, 0, 1);
    grid->addWidget(new QLabel(tr("Brief description:"), box), 1, 0);
    grid->addWidget(briefLine, 1, 1);
    grid->addWidget(new QLabel(tr("Detailed description:"), box), 2, 0);
    grid->addWidget(detail, 2, 1);
    grid->addWidget(new QLabel(tr("Error clear actions:"), box), 3, 0);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(6);
    buttons->addWidget(retry);
    buttons->addWidget(cancel);
    addShrinkingGap(buttons);
    grid->addLayout(buttons, 3, 1);
    layout->addLayout(grid);

    statusWriter = [log](const ActivityLog::Line& line) {
        QTextCursor cursor(log->document());
        cursor.movePosition(QTextCursor::End);
        if (!log->document()->isEmpty())
            cursor.insertBlock();
        QTextCharFormat format;
        format.setForeground(line.colour);
        cursor.insertText(line.text, format);
        log->verticalScrollBar()->setValue(log->verticalScrollBar()->maximum());
    };
    for (const ActivityLog::Line& line : activityLog.lines())
        statusWriter(line);
    // The newest lines are what the user opened the log for. The scroll
    // range grows as the log is laid out and filled; the view follows it
    // while it shows the end, and stays where the user scrolled to otherwise.
    QScrollBar* bar = log->verticalScrollBar();
    connect(bar, &QScrollBar::rangeChanged, log, [bar, shownEnd = 0](int, int maximum) mutable {
        if (bar->value() >= shownEnd)
            bar->setValue(maximum);
        shownEnd = maximum;
    });
    statusRefresher = [this, codeLine, briefLine, detail, retry, cancel] {
        const ErrorRecord record = ErrorRecord::parse(errorRecord);
        // The panel shows one record: fields it lacks are cleared, never left
        // over from the error before.
        codeLine->setText(record.code);
        briefLine->setText(record.brief);
        detail->setPlainText(record.detail);
        refreshClearButtons(record, retry, cancel);
    };
    statusRefresher();
    connectClearButton(retry, cancel, 0);
    connectClearButton(cancel, retry, 1);
    return layout;
}

void Corvanta::switchStatusDisplay(bool verbose)
{
    statusWriter = nullptr;
    statusRefresher = nullptr;
    const QObjectList children = ui->statusGroupBox->children();
    qDeleteAll(children);
    ui->statusGroupBox->setLayout(verbose ? createVerboseStatusDisplay() : createStatusDisplay());
}
