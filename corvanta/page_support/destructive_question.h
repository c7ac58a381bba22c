// The question asked before work that cannot be taken back (restarting or
// switching off the printer, replacing its settings or its software, ending
// the connection or taking the printer off its WiFi network): No is the
// default, so that Enter or Escape pressed out of habit sends nothing.
#pragma once

#include "page_host.h"
#include "prepared.h"

#include <QLabel>
#include <QMessageBox>
#include <QString>
#include <QWidget>

// True only when the user chose Yes. The texts are shown as plain text.
inline bool askBeforeDestroying(QWidget* parent, const QString& title, const QString& text)
{
    QMessageBox box(parent);
    box.setObjectName(QStringLiteral("destructiveQuestionBox"));
    box.setWindowModality(Qt::WindowModal);
    box.setIcon(QMessageBox::Warning);
    box.setWindowTitle(title);
    box.setStyleSheet(QStringLiteral("QLabel{min-width: 300px;}"));
    box.setInformativeText(text);
    if (auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
        label->setTextFormat(Qt::PlainText);
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    box.setDefaultButton(QMessageBox::No);
    box.setEscapeButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

// The same question from a page: a No leaves its line in the log, as the tool
// says when its [y/N] is declined, so the log's last line is never an older action.
inline bool askBeforeDestroying(PageHost& host, QWidget* parent, const QString& title, const QString& text)
{
    if (askBeforeDestroying(parent, title, text))
        return true;
    host.logMessage(notConfirmedSentence(QStringLiteral("\"%1\"").arg(title)));
    return false;
}
