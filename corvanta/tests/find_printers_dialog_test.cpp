// "Find on network" against simulated printers on loopback addresses: the
// search lists every address with what became of it, printers first, can be
// stopped, saves its table, and a printer picked from the list fills the
// Connection tab's address, or replaces the printer connected once asked.
#include "address_range.h"
#include "find_printers_dialog.h"
#include "loopback_fleet.h"
#include "simulated_window.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

class FindPrintersDialogTest : public QObject {
    Q_OBJECT

private:
    // Hosts 1 and 2 answer; 3 accepts and never answers; 4 holds no printer.
    std::unique_ptr<LoopbackFleet> fleet;

    // Long enough for a printer to answer on a machine busy with other
    // tests; the silent printer takes it whole on every search.
    static constexpr ScanOptions patient { 64, 3000, 9100 };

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

    static bool searchEnded(FindPrintersDialog& dialog)
    {
        return child<QPushButton>(dialog, "searchPushButton")->isEnabled()
            && child<QTreeWidget>(dialog, "printersTreeWidget")->topLevelItemCount() > 0;
    }

    // Searches the fleet from the dialog the window opened and picks the
    // second printer.
    void pickSecondPrinter()
    {
        auto* dialog = qobject_cast<FindPrintersDialog*>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        dialog->setScanOptions(patient);
        search(*dialog, span());
        QTRY_VERIFY_WITH_TIMEOUT(searchEnded(*dialog), 10000);
        auto* list = child<QTreeWidget>(*dialog, "printersTreeWidget");
        list->setCurrentItem(list->topLevelItem(1));
        dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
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

    void listsEveryAddressAndSavesTheTable()
    {
        FindPrintersDialog dialog;
        dialog.setScanOptions(patient);
        dialog.show();
        // The first printer stays silent this once: the one after it leads the list.
        fleet->at(0).injectFault(printersim::Fault::NoReply, 1);
        search(dialog, span());
        QVERIFY(!child<QPushButton>(dialog, "searchPushButton")->isEnabled());
        auto* list = child<QTreeWidget>(dialog, "printersTreeWidget");
        QTRY_VERIFY_WITH_TIMEOUT(searchEnded(dialog), 10000);
        QCOMPARE(list->topLevelItemCount(), 4);
        const int result = list->columnCount() - 1;
        QCOMPARE(list->headerItem()->text(result), QStringLiteral("Result"));
        QCOMPARE(list->topLevelItem(0)->text(0), QString::fromStdString(fleet->address(2)));
        QCOMPARE(list->topLevelItem(0)->text(1), QStringLiteral("KV718 Duplex"));
        QCOMPARE(list->topLevelItem(0)->text(2), QStringLiteral("FIND0002"));
        QCOMPARE(list->topLevelItem(0)->text(result), QStringLiteral("printer answered"));
        for (int row : { 1, 2 }) {
            QCOMPARE(list->topLevelItem(row)->text(0), QString::fromStdString(fleet->address(2 * row - 1)));
            QCOMPARE(list->topLevelItem(row)->text(result), QStringLiteral("no answer within the deadline"));
        }
        QCOMPARE(list->topLevelItem(3)->text(0), QString::fromStdString(fleet->address(4)));
        QVERIFY2(list->topLevelItem(3)->text(result).startsWith(QStringLiteral("refused the connection")),
            qPrintable(list->topLevelItem(3)->text(result)));
        // Only a printer can be used.
        QVERIFY(list->topLevelItem(0)->flags().testFlag(Qt::ItemIsSelectable));
        QVERIFY(!list->topLevelItem(3)->flags().testFlag(Qt::ItemIsSelectable));
        QCOMPARE(child<QProgressBar>(dialog, "searchProgressBar")->value(), 4);

        // Every column is as wide as what it shows, and no wider than that
        // or its title: an empty column takes no room from the others.
        for (int column = 0; column < result; ++column) {
            int widest = 0;
            for (int row = 0; row < list->topLevelItemCount(); ++row)
                widest = std::max(
                    widest, list->fontMetrics().horizontalAdvance(list->topLevelItem(row)->text(column)));
            const QString title = list->headerItem()->text(column);
            QVERIFY2(list->columnWidth(column) >= widest, qPrintable(title));
            QVERIFY2(
                list->columnWidth(column) <= std::max(widest + 32, list->header()->sectionSizeHint(column)),
                qPrintable(title + QStringLiteral(": ") + QString::number(list->columnWidth(column))));
        }

        QTemporaryDir folder;
        const QString csv = folder.filePath(QStringLiteral("printers.csv"));
        QVERIFY(dialog.saveTable(csv));
        QFile saved(csv);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = saved.readAll().trimmed().split('\n');
        QCOMPARE(lines.size(), 5); // the header and the addresses in their order
        QVERIFY(lines.at(1).endsWith("no answer within the deadline"));
        QVERIFY(lines.at(2).contains(",FIND0002,4.2.17,18342,6120,412,false,"));
        QVERIFY(lines.at(4).contains("refused the connection"));
    }

    // Enter in the range searches; it does not also take a printer picked from an earlier search.
    void enterInTheRangeSearches()
    {
        FindPrintersDialog dialog;
        dialog.setScanOptions(patient);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        auto* range = child<QLineEdit>(dialog, "rangeLineEdit");
        auto* list = child<QTreeWidget>(dialog, "printersTreeWidget");
        range->setText(span());
        range->setFocus();
        QTest::keyClick(range, Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(searchEnded(dialog), 10000);
        QCOMPARE(list->topLevelItemCount(), 4);
        // Locked during the search, the range has the focus back after it.
        QTRY_COMPARE(QApplication::focusWidget(), range);

        list->setCurrentItem(list->topLevelItem(0));
        QVERIFY(dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->isEnabled());
        range->setText(QString::fromStdString(fleet->address(2)));
        range->setFocus();
        QTest::keyClick(range, Qt::Key_Enter);
        QTRY_VERIFY_WITH_TIMEOUT(searchEnded(dialog) && list->topLevelItemCount() == 1, 10000);
        QVERIFY(dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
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
        QTimer::singleShot(0, this, &FindPrintersDialogTest::pickSecondPrinter);
        QTest::mouseClick(child<QPushButton>(window, "findPrintersPushButton"), Qt::LeftButton);
        QCOMPARE(child<QLineEdit>(window, "ipLineEdit")->text(), QString::fromStdString(fleet->address(2)));
        QVERIFY(child<QRadioButton>(window, "connectEthernetRadioButton")->isChecked());
        QVERIFY(child<QLineEdit>(window, "ipLineEdit")->isEnabled());
    }

    // Picking another printer while connected ends that connection: asked
    // first, No by default; Yes connects to the one picked.
    void pickingAPrinterWhileConnected_data()
    {
        QTest::addColumn<bool>("yes");
        QTest::newRow("No keeps the connection") << false;
        QTest::newRow("Yes connects to the printer picked") << true;
    }

    void pickingAPrinterWhileConnected()
    {
        QFETCH(bool, yes);
        SimulatedWindow w;
        openWindow(w);
        w.window->show();
        QVERIFY(QTest::qWaitForWindowActive(w.window.get()));
        connectWindow(w);
        const QString first = w.printer->address();
        const QString picked = QString::fromStdString(fleet->address(2));
        const int readsBefore = requestsOf(fleet->at(1), QStringLiteral("get"));

        MessageBoxAnswerer answer(
            yes ? QMessageBox::Yes : QMessageBox::No, QStringLiteral("destructiveQuestionBox"));
        // From the keyboard, with the focus on Disconnect as Connect left it;
        // the Alt key does not move the focus.
        QTimer picker;
        connect(&picker, &QTimer::timeout, this, [this, &picker] {
            if (!qobject_cast<FindPrintersDialog*>(QApplication::activeModalWidget()))
                return;
            picker.stop();
            pickSecondPrinter();
        });
        picker.start(20);
        child<QPushButton>(*w.window, "connectPushButton")->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F, Qt::AltModifier);
        QTRY_VERIFY_WITH_TIMEOUT(answer.answered(), 15000);
        QVERIFY2(answer.text.contains(first) && answer.text.contains(picked), qPrintable(answer.text));

        const QString expected = yes ? picked : first;
        QTRY_VERIFY_WITH_TIMEOUT(
            w.window->isConnected() && w.window->currentPrinterName() == expected, 10000);
        waitForAnswers(w);
        QCOMPARE(child<QLineEdit>(*w.window, "ipLineEdit")->text(), expected);
        QCOMPARE(child<QPushButton>(*w.window, "connectPushButton")->text(), QStringLiteral("&Disconnect"));
        QVERIFY(child<QLabel>(*w.window, "connectedPrinterLabel")->text().contains(expected));
        // The keyboard is where it was: on the Connection page or its tab, not in the status area.
        QTRY_VERIFY(w.window->focusWidget()
            && child<QWidget>(*w.window, "mainTabWidget")->isAncestorOf(w.window->focusWidget()));
        // The printer picked was asked for its identity by the window only when chosen.
        QCOMPARE(requestsOf(fleet->at(1), QStringLiteral("get")) > readsBefore + 1, yes);
        w.close();
    }
};

QTEST_MAIN(FindPrintersDialogTest)
#include "find_printers_dialog_test.moc"
