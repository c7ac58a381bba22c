// Runs an operation's preparation (reading and decoding a user's file) on a
// thread of its own and hands the result to `done` on `context`'s thread, so
// a slow disk or a file that is not what it seems never stops the window
// from repainting. When `context` is gone by then, the result is dropped.
#pragma once

#include <QObject>
#include <QThread>

#include <memory>
#include <type_traits>
#include <utility>

template <class Prepare, class Done> void prepareOffGuiThread(QObject* context, Prepare prepare, Done done)
{
    using Result = std::invoke_result_t<Prepare&>;
    auto result = std::make_shared<Result>();
    QThread* thread
        = QThread::create([result, prepare = std::move(prepare)]() mutable { *result = prepare(); });
    QObject::connect(thread, &QThread::finished, context,
        [result, done = std::move(done)]() mutable { done(std::move(*result)); });
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
}
