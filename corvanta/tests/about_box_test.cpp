// The About box as the menu opens it: the program's name and version, and
// each library the program links with the licence it is used under.
#include "corvanta.h"
#include "installed_version.h"
#include "window_test_support.h"

#include <QAction>
#include <QTest>
#include <QTextDocument>

// The box is opened once, in initTestCase(), and its title and text are kept; the data rows then
// check the kept strings, so a failed opening stops them all before they run.
class AboutBoxTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        useTemporarySettings();
        Corvanta window;
        // Queued before trigger() because shown must be filled by the time trigger() returns: the
        // timer has to fire while the box is still open, inside trigger(). accept() then ends the
        // box.
        QTimer::singleShot(0, this, [this] {
            for (QWidget* widget : QApplication::topLevelWidgets())
                if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) {
                    title = box->windowTitle();
                    QTextDocument document;
                    // Tags go and line breaks become "\n", which is why a row can expect
                    // "pugixml\nUsed under the MIT license." across two lines.
                    document.setHtml(box->text());
                    shown = document.toPlainText();
                    box->accept();
                }
        });
        child<QAction>(window, "actionAbout")->trigger();
        QVERIFY2(!shown.isEmpty(), "the About box did not open");
    }

    void namesProgramAndLicences_data()
    {
        QTest::addColumn<QString>("expected");
        QTest::newRow("program") << QStringLiteral("Corvanta");
        QTest::newRow("version") << QStringLiteral("Version ") + installedVersion();
        // qVersion() is the version of the Qt library loaded at run time, not of the headers
        // compiled against.
        QTest::newRow("Qt and its version") << QStringLiteral("Qt ") + QString::fromLatin1(qVersion());
        QTest::newRow("Qt licence") << QStringLiteral("GNU Lesser General Public License version 3");
        QTest::newRow("pugixml licence") << QStringLiteral("pugixml\nUsed under the MIT license.");
        QTest::newRow("libsodium licence") << QStringLiteral("libsodium\nUsed under the ISC license.");
        QTest::newRow("zlib licence") << QStringLiteral("zlib\nUsed under the zlib license.");
    }

    void namesProgramAndLicences()
    {
        QFETCH(QString, expected);
        QVERIFY2(shown.contains(expected), qPrintable(shown));
        QCOMPARE(title, QStringLiteral("About Corvanta"));
    }

private:
    QString title;
    QString shown; // the box's text as the reader sees it
};

QTEST_MAIN(AboutBoxTest)
#include "about_box_test.moc"
