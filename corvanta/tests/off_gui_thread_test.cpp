#include "page_support/off_gui_thread.h"

#include <QSemaphore>
#include <QThread>
#include <QtTest>

#include <memory>

class OffGuiThreadTest : public QObject {
    Q_OBJECT

private slots:
    // The GUI thread keeps handling events while the work is held up, and the
    // result arrives on the GUI thread afterwards.
    void workRunsAwayFromTheGuiThreadAndTheResultComesBack()
    {
        QObject receiver;
        QSemaphore release;
        QThread* workThread = nullptr;
        QThread* deliveryThread = nullptr;
        int delivered = 0;
        prepareOffGuiThread(
            &receiver,
            [&release, &workThread] {
                workThread = QThread::currentThread();
                release.acquire();
                return 42;
            },
            [&](int result) {
                deliveryThread = QThread::currentThread();
                delivered = result;
            });
        bool guiThreadRan = false;
        QTimer::singleShot(0, [&] {
            guiThreadRan = true;
            release.release();
        });
        QTRY_COMPARE(delivered, 42);
        QVERIFY(guiThreadRan);
        QVERIFY(workThread != nullptr && workThread != qApp->thread());
        QCOMPARE(deliveryThread, qApp->thread());
    }

    void aReceiverGoneMeanwhileGetsNothing()
    {
        auto receiver = std::make_unique<QObject>();
        QSemaphore release;
        bool delivered = false;
        prepareOffGuiThread(
            receiver.get(),
            [&release] {
                release.acquire();
                return QString("late");
            },
            [&delivered](const QString&) { delivered = true; });
        receiver.reset();
        release.release();
        // Once the first job has posted its delivery, a second one posted
        // after it to the same queue shows when the first has been handled.
        QThreadPool::globalInstance()->waitForDone();
        QObject witness;
        bool witnessed = false;
        prepareOffGuiThread(
            &witness, [] { return 0; }, [&witnessed](int) { witnessed = true; });
        QTRY_VERIFY(witnessed);
        QVERIFY(!delivered);
    }
};

QTEST_MAIN(OffGuiThreadTest)
#include "off_gui_thread_test.moc"
