// Work that may take long (reading a user's file of up to 100 MiB from a slow
// disk, decoding an image) runs on a pool thread, and its result comes back to
// the GUI thread by a queued call, so the window keeps painting meanwhile.
//
//     prepareOffGuiThread(this, [path] { return prepareSomething(path); },
//         [this](Prepared<Request> prepared) { present(prepared); });
//
// `work` runs once on a thread of the global pool and must touch no widget
// (capture what it needs by value). `deliver` runs on the GUI thread with the
// result, only if `receiver` (an object of the GUI thread) still exists then:
// a page closed meanwhile gets nothing. Both are copied, so they capture
// nothing that cannot be copied.
#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QThreadPool>

#include <memory>
#include <type_traits>
#include <utility>

template <typename Work, typename Deliver>
void prepareOffGuiThread(QObject* receiver, Work work, Deliver deliver)
{
    using Result = std::decay_t<std::invoke_result_t<Work&>>;
    const QPointer<QObject> guard(receiver);
    QThreadPool::globalInstance()->start(
        [guard, work = std::move(work), deliver = std::move(deliver)]() mutable {
            auto result = std::make_shared<Result>(work());
            // The application object lives as long as any GUI-thread receiver and
            // is never deleted under the pool, unlike the receiver, which is
            // therefore looked at only once the call has reached its own thread.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [guard, deliver, result]() mutable {
                    if (guard)
                        deliver(std::move(*result));
                },
                Qt::QueuedConnection);
        });
}
