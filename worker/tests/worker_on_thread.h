// A worker on a thread of its own, as the window runs it (parentless, moved
// to the thread, deleted when the thread finishes), and a log of what it
// emits in the order it arrives on the test's thread: completions, log lines
// and any other signal the test records.
#pragma once

#include "worker.h"

#include <QByteArray>
#include <QObject>
#include <QStringList>
#include <QTest>
#include <QThread>
#include <QVariantList>

#include <type_traits>
#include <vector>

struct WorkerEvent {
    QByteArray signal;
    QVariantList args;
};

class EventLog : public QObject {
public:
    // Records every emission of `signal` under `name`. The connection is
    // queued (the sender lives on another thread), so arrival order is the
    // order of emission.
    template <class Sender, class... Args>
    void record(Sender* sender, void (Sender::*signal)(Args...), const char* name)
    {
        connect(sender, signal, this, [this, name](Args... args) {
            events.push_back({ QByteArray(name), { QVariant::fromValue(std::decay_t<Args>(args))... } });
        });
    }

    const std::vector<WorkerEvent>& all() const { return events; }
    void clear() { events.clear(); }

    int count(const QByteArray& name) const
    {
        int n = 0;
        for (const WorkerEvent& event : events)
            n += event.signal == name;
        return n;
    }

    // The first recorded event of that name; null when there is none.
    const WorkerEvent* find(const QByteArray& name) const
    {
        for (const WorkerEvent& event : events)
            if (event.signal == name)
                return &event;
        return nullptr;
    }

    // The last recorded event of that name; null when there is none.
    const WorkerEvent* findLast(const QByteArray& name) const
    {
        for (auto event = events.rbegin(); event != events.rend(); ++event)
            if (event->signal == name)
                return &*event;
        return nullptr;
    }

    // Waits until `n` events of that name have arrived.
    bool waitFor(const QByteArray& name, int n = 1, int timeoutMs = 15000)
    {
        return QTest::qWaitFor([&] { return count(name) >= n; }, timeoutMs);
    }

    // The names of the events recorded so far, oldest first.
    QList<QByteArray> names() const
    {
        QList<QByteArray> list;
        for (const WorkerEvent& event : events)
            list << event.signal;
        return list;
    }

    // The first argument of every event of that name (the text of log lines).
    QStringList texts(const QByteArray& name) const
    {
        QStringList list;
        for (const WorkerEvent& event : events)
            if (event.signal == name && !event.args.isEmpty())
                list << event.args.first().toString();
        return list;
    }

private:
    std::vector<WorkerEvent> events;
};

template <class W> class WorkerOnThread {
public:
    WorkerOnThread()
        : worker(new W)
    {
        worker->moveToThread(&thread);
        QObject::connect(&thread, &QThread::finished, worker, &QObject::deleteLater);
        Worker* base = worker;
        log.record(base, &Worker::workLogMessage, "workLogMessage");
        log.record(base, &Worker::workErrorMessage, "workErrorMessage");
        thread.start();
    }
    ~WorkerOnThread()
    {
        thread.quit();
        thread.wait();
    }
    WorkerOnThread(const WorkerOnThread&) = delete;
    WorkerOnThread& operator=(const WorkerOnThread&) = delete;

    W* worker; // lives on `thread`; only for connections
    EventLog log;

private:
    QThread thread;
};
