// A software update on its way: the progress dialog cannot be dismissed, says
// when the printer stops taking data, and closing the window asks first and
// never ends the program with an exception from the worker's thread.
#include "maintenance/update_progress_dialog.h"
#include "simulated_window.h"

#include <QProgressDialog>
#include <QTemporaryDir>

namespace {

// Tests the progress dialog first by itself, fed through report(), and then inside a window that
// sends an update file to the simulated printer. The last test refuses the close question once,
// accepts it the second time, and destroys the window while Qt's log messages are collected in
// this list. The list is at file scope because a Qt message handler is a plain function and cannot
// carry an object with it.
QStringList capturedMessages;

void captureMessage(QtMsgType, const QMessageLogContext&, const QString& message)
{
    capturedMessages << message;
}

} // namespace

class UpdateTransferTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { useTemporarySettings(); }

    void dialogStaysUntilTheUpdateEnds_data();
    void dialogStaysUntilTheUpdateEnds();
    void dialogSaysWhenNoByteMoves();
    void closingDuringTheUpdateAsks();
};

void UpdateTransferTest::dialogStaysUntilTheUpdateEnds_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("Escape") << "escape";
    QTest::newRow("window manager close") << "close";
    QTest::newRow("reject") << "reject";
}

void UpdateTransferTest::dialogStaysUntilTheUpdateEnds()
{
    QFETCH(QString, how);
    QWidget parent;
    parent.show();
    UpdateProgressDialog dialog(&parent);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // Gives the dialog a value of its own, so that a reset caused by the attempt to dismiss it
    // would show in the last check.
    dialog.report(100, 1000);
    if (how == QLatin1String("escape"))
        QTest::keyClick(&dialog, Qt::Key_Escape);
    else if (how == QLatin1String("close"))
        QVERIFY(!dialog.close());
    else
        dialog.reject();
    QVERIFY(dialog.isVisible());
    QCOMPARE(dialog.value(), 100);
}

void UpdateTransferTest::dialogSaysWhenNoByteMoves()
{
    QWidget parent;
    UpdateProgressDialog dialog(&parent);
    // The notice has to come within the five seconds that QTRY_VERIFY waits by default.
    dialog.setStallNoticeAfter(300);
    dialog.report(0, 1000);
    // Progress from 0 to 200 comes just before the check, so the notice must not be there yet.
    dialog.report(200, 1000);
    QVERIFY(!dialog.labelText().contains(QLatin1String("the printer is not taking data")));
    QTRY_VERIFY(dialog.labelText().contains(QLatin1String("the printer is not taking data")));
    // A byte that moves takes the notice back.
    dialog.report(300, 1000);
    QVERIFY(!dialog.labelText().contains(QLatin1String("the printer is not taking data")));
    QVERIFY(dialog.labelText().contains(QLatin1String("300 of 1,000 bytes sent")));
}

void UpdateTransferTest::closingDuringTheUpdateAsks()
{
    SimulatedWindow w;
    openWindow(w);
    connectWindow(w);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("update.bin"));
    {
        // The inner block closes the file, so all its bytes are on disk before the upload reads
        // it.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QByteArray image(2 * 1024 * 1024, '\x5a');
        // The version text is exactly 26 characters long and replaces 26 bytes, so the image keeps
        // its size of 2,097,152 bytes.
        image.replace(1000, 26, "id-version-system=7.7.7-t ");
        file.write(image);
    }
    showPage(w, "softwareTab");
    child<QLineEdit>(*w.window, "softwareLineEdit")->setText(path);
    // Slow replies keep the update running while the window is closed.
    w.sim().injectFault(printersim::Fault::Trickle, -1);
    {
        MessageBoxAnswerer yes(QMessageBox::Yes);
        child<QPushButton>(*w.window, "softwareUploadPushButton")->click();
        QTRY_VERIFY(yes.answered());
    }
    QTRY_VERIFY(w.window->findChild<QProgressDialog*>());

    {
        MessageBoxAnswerer no(QMessageBox::No);
        // close() returns false when the window refuses to go, and the dialog found below shows
        // that the update is still on.
        QVERIFY(!w.window->close());
        QVERIFY(no.answered());
        QCOMPARE(no.title, QStringLiteral("Software update running"));
    }
    QVERIFY(w.window->findChild<QProgressDialog*>());

    MessageBoxAnswerer yes(QMessageBox::Yes);
    QVERIFY(w.window->close());
    QVERIFY(yes.answered());
    capturedMessages.clear();
    // The handler is in place only while the window is destroyed. The earlier one is back before
    // the list is read, so a failing check below cannot leave the capture installed.
    const QtMessageHandler previous = qInstallMessageHandler(captureMessage);
    w.window.reset();
    qInstallMessageHandler(previous);
    for (const QString& message : capturedMessages)
        QVERIFY2(!message.contains(QLatin1String("exception")), qPrintable(message));
    w.close();
}

QTEST_MAIN(UpdateTransferTest)
#include "update_transfer_test.moc"
