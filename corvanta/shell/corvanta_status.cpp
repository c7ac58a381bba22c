// The status area below the tabs: brief and verbose layouts, the activity
// log, the printer's error record and the retry and cancel buttons.
#include "corvanta.h"

#include "ui_corvanta.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextEdit>
#include <QTime>

namespace {

constexpr int maximumLogLines = 10000;

QString timeStamp()
{
    return QTime::currentTime().toString(QStringLiteral("[hh:mm:ss.zzz] "));
}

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

} // namespace

void Corvanta::logMessage(const QString& message)
{
    if (statusWriter)
        statusWriter(message, darkThemeChosen ? QColor(Qt::white) : QColor(Qt::black));
}

void Corvanta::logError(const QString& message)
{
    if (statusWriter)
        statusWriter(message, Qt::red);
}

void Corvanta::connectClearButton(QPushButton* button, QPushButton* other, int action)
{
    connect(button, &QPushButton::clicked, this, [this, button, other, action] {
        button->setEnabled(false);
        other->setEnabled(false);
        emit requestClearError(currentPrinterName(), action);
    });
}

void Corvanta::handleErrorClearResult(bool commsOk, QString resultingError)
{
    errorRecord = resultingError;
    if (!ledger.carries(&keySets.errorsMap))
        keySets.errorsMap["error"] = resultingError.toStdString();
    if (commsOk) {
        if (statusRefresher)
            statusRefresher();
    } else {
        printerDisconnect();
    }
}

QHBoxLayout* Corvanta::createStatusDisplay()
{
    QWidget* box = ui->statusGroupBox;
    auto* layout = new QHBoxLayout;
    auto* activityLine = readOnlyLine(box, "activityLineEdit");
    auto* errorLine = readOnlyLine(box, "errorLineEdit");
    auto* retry = disabledButton(tr("Retry job"), box, "retryJobPushButton");
    auto* cancel = disabledButton(tr("Cancel job"), box, "cancelJobPushButton");
    layout->addWidget(new QLabel(tr("Activity:"), box));
    // The activity line carries whole sentences; the error line a code and a few words.
    layout->addWidget(activityLine, 3);
    layout->addSpacing(40);
    layout->addWidget(new QLabel(tr("Error:"), box));
    layout->addWidget(errorLine, 2);
    layout->addWidget(retry);
    layout->addWidget(cancel);

    statusWriter = [activityLine](QString message, QColor colour) {
        QPalette palette = activityLine->palette();
        palette.setBrush(QPalette::All, QPalette::Text, colour);
        activityLine->setPalette(palette);
        activityLine->setText(timeStamp() + message);
        // Show the start of a message too long for the line, not its end.
        activityLine->setCursorPosition(0);
    };
    statusRefresher = [this, errorLine, retry, cancel] {
        const QStringList fields = errorRecord.split(QLatin1Char('\t'), Qt::KeepEmptyParts);
        QString text = fields.at(0);
        if (fields.size() >= 2)
            text += QStringLiteral(" - ") + fields.at(1);
        errorLine->setText(text);
        errorLine->setCursorPosition(0);
        if (fields.size() >= 4)
            retry->setEnabled(!fields.at(3).isEmpty());
        if (fields.size() >= 5)
            cancel->setEnabled(!fields.at(4).isEmpty());
    };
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
    log->setReadOnly(true);
    log->document()->setMaximumBlockCount(maximumLogLines);
    logColumn->addWidget(new QLabel(tr("Activity log:"), box));
    logColumn->addWidget(log);
    layout->addLayout(logColumn);
    layout->addSpacing(40);

    auto* grid = new QGridLayout;
    grid->setSpacing(6);
    auto* codeLine = readOnlyLine(box, "errorCodeLineEdit");
    auto* briefLine = readOnlyLine(box, "briefDescriptionLineEdit");
    auto* detail = named(new QPlainTextEdit(box), "detailedDescriptionPlainTextEdit");
    detail->setReadOnly(true);
    auto* retry = disabledButton(tr("Retry job"), box, "retryJobPushButton");
    auto* cancel = disabledButton(tr("Cancel job"), box, "cancelJobPushButton");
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
    buttons->addSpacing(40);
    grid->addLayout(buttons, 3, 1);
    layout->addLayout(grid);

    statusWriter = [log](QString message, QColor colour) {
        QTextCursor cursor(log->document());
        cursor.movePosition(QTextCursor::End);
        if (!log->document()->isEmpty())
            cursor.insertBlock();
        QTextCharFormat format;
        format.setForeground(colour);
        cursor.insertText(timeStamp() + message, format);
        log->verticalScrollBar()->setValue(log->verticalScrollBar()->maximum());
    };
    statusRefresher = [this, codeLine, briefLine, detail, retry, cancel] {
        const QStringList fields = errorRecord.split(QLatin1Char('\t'), Qt::KeepEmptyParts);
        codeLine->setText(fields.at(0));
        if (fields.size() >= 2)
            briefLine->setText(fields.at(1));
        if (fields.size() >= 3)
            detail->setPlainText(fields.at(2));
        if (fields.size() >= 4)
            retry->setEnabled(!fields.at(3).isEmpty());
        if (fields.size() >= 5)
            cancel->setEnabled(!fields.at(4).isEmpty());
    };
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
