// Keeps the keyboard focus where the user was while a control is locked for
// a request. Qt hands the focus of a control that is disabled to the next one
// in the chain, often a read-only field of the status area outside the pages,
// where the page keys (Ctrl+Tab) do nothing and a screen reader reads out a
// field the user never chose. Once the control is enabled again it gets the
// focus back, unless the user has put the focus somewhere else meanwhile.
#pragma once

#include <QObject>
#include <QPointer>

class QWidget;

class FocusKeeper : public QObject {
public:
    // Watches the focus inside `window` for as long as the keeper lives.
    explicit FocusKeeper(QWidget* window);

private:
    void focusChanged(QWidget* old, QWidget* now);
    bool eventFilter(QObject* watched, QEvent* event) override;
    void forget();

    QWidget* window;
    // The control that lost the focus by being disabled, and where Qt put it then.
    QPointer<QWidget> locked;
    QPointer<QWidget> landing;
    // The window's focus when another window took the keyboard.
    QPointer<QWidget> away;
};
