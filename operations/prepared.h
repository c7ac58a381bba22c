// What every service operation answers: the request ready for the worker, or
// the one sentence that says why nothing is sent. The window and the tool show
// the same sentence; neither holds a check of its own.
#pragma once

#include <QCoreApplication>
#include <QString>
#include <QStringList>

#include <utility>

template <typename Request>
struct Prepared {
    Request request; // meaningful only when ready()
    QString refusal; // names the input and the reason; empty when ready
    QStringList warnings; // sent anyway, but the user should know first

    bool ready() const { return refusal.isEmpty(); }

    static Prepared accepted(Request request, QStringList warnings = {})
    {
        return { std::move(request), QString(), std::move(warnings) };
    }
    static Prepared refused(QString sentence) { return { Request {}, std::move(sentence), {} }; }
};

// What is said when the user declines the question asked before a lasting
// change (the window's Yes/No, the tool's [y/N]); `what` names the change as
// the question did.
inline QString notConfirmedSentence(const QString& what)
{
    return QCoreApplication::translate("Prepared", "Nothing was changed: %1 was not confirmed.").arg(what);
}
