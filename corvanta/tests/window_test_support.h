// Shared helpers of the window tests: settings in a private folder, widgets
// by object name, and message boxes answered from a timer.
#pragma once

#include "corvanta.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QTimer>

#include <memory>

// Points the program's settings at a fresh temporary folder for this process.
inline void useTemporarySettings()
{
    static QTemporaryDir folder;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder.path());
}

inline void clearStoredSettings()
{
    QSettings settings(
        QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Kestrum"), QStringLiteral("Corvanta"));
    settings.clear();
    settings.sync();
}

template <class W> W* child(QObject& parent, const char* name)
{
    return parent.findChild<W*>(QLatin1String(name));
}

// The newest line of the verbose activity log that ends with `message`
// after its time stamp; invalid when there is none.
inline QTextBlock findLogLine(QObject& window, const QString& message)
{
    const QTextDocument* log = child<QTextEdit>(window, "activityLogTextEdit")->document();
    for (QTextBlock block = log->lastBlock(); block.isValid(); block = block.previous())
        if (block.text().endsWith(QStringLiteral("] ") + message))
            return block;
    return QTextBlock();
}

// Every line of the verbose activity log, without its time stamp, oldest first.
inline QStringList logLines(QObject& window)
{
    QStringList lines;
    const QTextDocument* log = child<QTextEdit>(window, "activityLogTextEdit")->document();
    for (QTextBlock block = log->firstBlock(); block.isValid(); block = block.next())
        lines << block.text().section(QStringLiteral("] "), 1);
    return lines;
}

// Answers the next message box (the next of that object name, when given)
// with `button` and remembers its texts. QMessageBox::NoButton presses Enter
// instead, as a user taking the box's default does.
class MessageBoxAnswerer : public QObject {
public:
    explicit MessageBoxAnswerer(QMessageBox::StandardButton button, const QString& boxName = QString())
        : button(button)
    {
        connect(&timer, &QTimer::timeout, this, [this, boxName] {
            QMessageBox* box = nullptr;
            for (QWidget* widget : QApplication::topLevelWidgets())
                if (auto* candidate = qobject_cast<QMessageBox*>(widget); candidate && candidate->isVisible()
                    && (boxName.isEmpty() || candidate->objectName() == boxName))
                    box = candidate;
            if (!box)
                return;
            title = box->windowTitle();
            text = box->informativeText();
            timer.stop();
            if (this->button == QMessageBox::NoButton)
                QTest::keyClick(box, Qt::Key_Return);
            else
                box->button(this->button)->click();
        });
        timer.start(20);
    }
    bool answered() const { return !timer.isActive(); }

    QString title;
    QString text;

private:
    QMessageBox::StandardButton button;
    QTimer timer;
};
