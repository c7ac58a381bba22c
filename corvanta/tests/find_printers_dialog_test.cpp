// "Find on network" against simulated printers on loopback addresses: the
// search lists the ones that answer, can be stopped, saves its table, and a
// printer picked from the list fills the Connection tab's address.
#include "address_range.h"
#include "find_printers_dialog.h"
#include "loopback_fleet.h"
#include "window_test_support.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

// One fleet serves all the cases, so the serials and the fault set in initTestCase must hold for
// the whole run. Each case builds its own dialog or window and leaves the fleet as it found it.
class FindPrintersDialogTest : public QObject {
    Q_OBJECT

private:
    // Hosts 1 and 2 answer; 3 accepts and never answers; 4 holds no printer.
    std::unique_ptr<LoopbackFleet> fleet;

    // Joins the first address to "-4", so an address ending in .1 gives a range over hosts 1 to 4,
    // one for each kind of behaviour.
    QString span() const { return QString::fromStdString(fleet->address(1)) + QStringLiteral("-4"); }

    // Only starts the search. Scan options have to be set before the call, and the caller waits
    // for the results itself.
    static void search(FindPrintersDialog& dialog, const QString& range)
    {
        child<QLineEdit>(dialog, "rangeLineEdit")->setText(range);
        QTest::mouseClick(child<QPushButton>(dialog, "searchPushButton"), Qt::LeftButton);
    }

private slots:
    void initTestCase()
    {
        useTemporarySettings();
        fleet = std::make_unique<LoopbackFleet>(std::vector<int> { 1, 2, 3 });
        // A skip in initTestCase skips the whole class, so a machine without the loopback
        // addresses reports no failures.
        if (!fleet->started())
            QSKIP(qPrintable(
                QStringLiteral("no loopback block free: ") + QString::fromStdString(fleet->error())));
        // at() counts from 0 while address() takes the host number: at(0) is the printer at
        // address(1).
        fleet->at(0).setSetting("id-printer-serial", "FIND0001");
        fleet->at(1).setSetting("id-printer-serial", "FIND0002");
        // This is host 3. The table case needs it silent to get a missed deadline, and the stop
        // case needs it to occupy the only connection.
        fleet->at(2).injectFault(printersim::Fault::NoReply, -1);
    }

    void proposesARangeBeforeSearching()
    {
        FindPrintersDialog dialog;
        const QString proposed = child<QLineEdit>(dialog, "rangeLineEdit")->text();
        // Either this machine's network, shown for the user to confirm, or a request to name one.
        QVERIFY(proposed.isEmpty() || parseAddressRange(proposed).ready());
        QVERIFY(!child<QLabel>(dialog, "rangeHintLabel")->text().isEmpty());
        QCOMPARE(child<QTreeWidget>(dialog, "printersTreeWidget")->topLevelItemCount(), 0);
        // With nothing listed there is nothing to pick, so OK starts disabled.
        QVERIFY(!dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->isEnabled());
    }

    void listsTheAnsweringPrintersAndSavesTheTable()
    {
        FindPrintersDialog dialog;
        // The first value is the number of connections at a time; 64 covers all four addresses at
        // once.
        dialog.setScanOptions({ 64, 1000, 9100 });
        search(dialog, span());
        QVERIFY(!child<QPushButton>(dialog, "searchPushButton")->isEnabled());
        auto* list = child<QTreeWidget>(dialog, "printersTreeWidget");
        // The search button coming back on marks the end of the search. Waiting for two rows
        // instead could end before the silent host's deadline has passed.
        QTRY_VERIFY_WITH_TIMEOUT(child<QPushButton>(dialog, "searchPushButton")->isEnabled(), 10000);
        QCOMPARE(list->topLevelItemCount(), 2);
        QCOMPARE(list->topLevelItem(0)->text(0), QString::fromStdString(fleet->address(1)));
        QCOMPARE(list->topLevelItem(0)->text(2), QStringLiteral("FIND0001"));
        QCOMPARE(list->topLevelItem(1)->text(1), QStringLiteral("KV718 Duplex"));
        // Progress counts addresses dealt with, not printers found: 4 here, although only 2 are
        // listed.
        QCOMPARE(child<QProgressBar>(dialog, "searchProgressBar")->value(), 4);

        QTemporaryDir folder;
        const QString csv = folder.filePath(QStringLiteral("printers.csv"));
        QVERIFY(dialog.saveTable(csv));
        QFile saved(csv);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        // trimmed() drops a closing line break, which split() would otherwise turn into an extra,
        // empty line.
        const QList<QByteArray> lines = saved.readAll().trimmed().split('\n');
        QCOMPARE(lines.size(), 5); // the header, two printers, the silent and the empty address
        QVERIFY(lines.at(1).contains(",FIND0001,4.2.17,18342,6120,412,false,"));
        QVERIFY(lines.at(3).endsWith("no answer within the deadline"));
    }

    void aStoppedSearchStartsNoFurtherAddress()
    {
        FindPrintersDialog dialog;
        // One connection at a time, the silent printer first: the empty address comes after it.
        dialog.setScanOptions({ 1, 4000, 9100 });
        search(dialog, QString::fromStdString(fleet->address(3)) + QStringLiteral("-4"));
        // Pressed while host 3 still holds the single connection, so host 4 cannot have been
        // started.
        QTest::mouseClick(child<QPushButton>(dialog, "stopPushButton"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(child<QPushButton>(dialog, "searchPushButton")->isEnabled(), 10000);
        QVERIFY(child<QLabel>(dialog, "rangeHintLabel")
                    ->text()
                    .startsWith(QStringLiteral("The search was stopped.")));

        QTemporaryDir folder;
        const QString csv = folder.filePath(QStringLiteral("stopped.csv"));
        QVERIFY(dialog.saveTable(csv));
        QFile saved(csv);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = saved.readAll().trimmed().split('\n');
        // The header and hosts 3 and 4: an address that was never tried still gets its line.
        QCOMPARE(lines.size(), 3);
        QVERIFY(lines.at(2).endsWith("not tried (the search was stopped)"));
    }

    void pickingAPrinterFillsTheConnectionAddress()
    {
        Corvanta window;
        // Queued before the click because the click opens a modal dialog and returns only when
        // that closes. The timer then fires inside the dialog's own event loop.
        QTimer::singleShot(0, this, [this] {
            auto* dialog = qobject_cast<FindPrintersDialog*>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            dialog->setScanOptions({ 64, 1000, 9100 });
            search(*dialog, span());
            auto* list = child<QTreeWidget>(*dialog, "printersTreeWidget");
            QTRY_COMPARE_WITH_TIMEOUT(list->topLevelItemCount(), 2, 10000);
            // A row must be current before OK is clicked, since click() does nothing on a disabled
            // button. Row 1 is host 2, the address expected below.
            list->setCurrentItem(list->topLevelItem(1));
            dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        });
        QTest::mouseClick(child<QPushButton>(window, "findPrintersPushButton"), Qt::LeftButton);
        QCOMPARE(child<QLineEdit>(window, "ipLineEdit")->text(), QString::fromStdString(fleet->address(2)));
        QVERIFY(child<QRadioButton>(window, "connectEthernetRadioButton")->isChecked());
        QVERIFY(child<QLineEdit>(window, "ipLineEdit")->isEnabled());
    }
};

QTEST_MAIN(FindPrintersDialogTest)
#include "find_printers_dialog_test.moc"
