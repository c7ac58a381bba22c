#include "focus_keeper.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

FocusKeeper::FocusKeeper(QWidget* window)
    : QObject(window)
    , window(window)
{
    connect(qApp, &QApplication::focusChanged, this, &FocusKeeper::focusChanged);
    window->installEventFilter(this);
}

void FocusKeeper::focusChanged(QWidget* old, QWidget* now)
{
    // Qt moves the focus on after the control has been disabled. A chain of
    // controls locked one after the other keeps the first of them.
    if (old && !old->isEnabled() && window->isAncestorOf(old)) {
        if (!locked) {
            locked = old;
            locked->installEventFilter(this);
        }
        landing = now;
        return;
    }
    // The window losing and regaining activation moves nothing; anything
    // else is the user's (or the program's) choice of a new place.
    if (locked && now && now != landing)
        forget();
}

bool FocusKeeper::eventFilter(QObject* watched, QEvent* event)
{
    // While a question or a dialog is in front, Qt moves the window's focus
    // without a word: a control locked then is found when the window is back.
    if (watched == window && event->type() == QEvent::WindowDeactivate)
        away = window->focusWidget();
    if (watched == window && event->type() == QEvent::WindowActivate) {
        QWidget* before = away;
        away = nullptr;
        if (before && before != window->focusWidget() && !before->isEnabled()) {
            if (!locked) {
                locked = before;
                locked->installEventFilter(this);
            }
            landing = window->focusWidget();
        }
    }
    if (watched == locked && event->type() == QEvent::EnabledChange && locked->isEnabled()) {
        QWidget* control = locked;
        const QWidget* focus = QApplication::focusWidget();
        // A control on a page no longer shown stays without the focus.
        const bool giveBack = control->isVisible() && (!focus || focus == landing);
        forget();
        if (giveBack)
            control->setFocus(Qt::OtherFocusReason);
    }
    return QObject::eventFilter(watched, event);
}

void FocusKeeper::forget()
{
    if (locked)
        locked->removeEventFilter(this);
    locked = nullptr;
    landing = nullptr;
}
