// A software image that does not fit the connected printer (built for another
// model, older than what it runs, or the very version it runs) is refused
// with the operations layer's sentence, unless the user, asked with No as the
// default, lifts the refusal; an image that fits goes after the usual
// confirmation. Against the simulated printer: a KV718 Duplex running 4.2.17.
#include "fake_page_host.h"
#include "simulated_window.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

class SoftwareFitTest : public QObject {
    Q_OBJECT

    SimulatedWindow w;
    QTemporaryDir dir;

    // A raw image that names the models it is for and its version, as an
    // image carries them: text inside the bytes, each ended by a zero byte.
    QString writeImage(const QStringList& labels)
    {
        QByteArray image("\x7fIMG ");
        for (const QString& label : labels)
            image += label.toUtf8() + '\0';
        image += QByteArray(64 * 1024, '\x5a');
        const QString path = dir.filePath(QStringLiteral("update.bin"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(image) != image.size())
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }

private slots:
    void initTestCase() { useTemporarySettings(); }

    void init()
    {
        openWindow(w);
        child<QCheckBox>(*w.window, "statusCheckBox")->setChecked(true); // keep every log line
        connectWindow(w);
        // The page's own read brings the version the printer runs.
        showPage(w, "softwareTab");
    }

    void cleanup() { w.close(); }

    void anImageThatDoesNotFitIsAskedAbout_data()
    {
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<int>("answer"); // to every question about the fit
        QTest::addColumn<QStringList>("questions"); // {path}: the file
        QTest::addColumn<QString>("refusal"); // logged when nothing is sent; empty: sent
        QTest::addColumn<QString>("installed"); // the version the printer runs afterwards

        const QString otherModel = QStringLiteral("\"{path}\" is software for KV900 Simplex, not for this "
                                                  "printer's model (KV718 Duplex).\n\nSend it "
                                                  "anyway?");
        const QString older = QStringLiteral(
            "\"{path}\" holds version 4.1.0, older than the 4.2.17 the printer runs.\n\nInstall the older "
            "version anyway?");
        QTest::newRow("another model, No")
            << QStringList { "id-model-name=KV900 Simplex", "id-version-system=9.0.0" }
            << int(QMessageBox::No) << QStringList { otherModel }
            << "\"{path}\" is software for KV900 Simplex, not for this printer's model (KV718 Duplex); "
               "nothing "
               "was sent."
            << "4.2.17";
        QTest::newRow("another model, Yes")
            << QStringList { "id-model-name=KV900 Simplex", "id-version-system=9.0.0" }
            << int(QMessageBox::Yes) << QStringList { otherModel } << QString() << "9.0.0";
        QTest::newRow("older, No")
            << QStringList { "id-version-system=4.1.0" } << int(QMessageBox::No) << QStringList { older }
            << "\"{path}\" holds version 4.1.0, older than the 4.2.17 the printer runs; "
               "nothing was sent."
            << "4.2.17";
        QTest::newRow("older, Yes") << QStringList { "id-version-system=4.1.0" } << int(QMessageBox::Yes)
                                    << QStringList { older } << QString() << "4.1.0";
        QTest::newRow("the version it runs, No")
            << QStringList { "id-model-name=KV718 Duplex", "id-version-system=4.2.17" }
            << int(QMessageBox::No)
            << QStringList { "The printer already runs 4.2.17, the version in \"{path}\".\n\nInstall it "
                             "again?" }
            << "The printer already runs 4.2.17, the version in \"{path}\"; nothing was sent."
            << "4.2.17";
        // Each refusal lifted brings the next one to light.
        QTest::newRow("another model and older, Yes to both")
            << QStringList { "id-model-name=KV900 Simplex", "id-version-system=4.1.0" }
            << int(QMessageBox::Yes)
            << QStringList { "\"{path}\" is software for KV900 Simplex, not for this printer's model (KV718 "
                             "Duplex).\n\nSend it anyway?",
                   older }
            << QString() << "4.1.0";
        QTest::newRow("newer, for this model")
            << QStringList { "id-model-name=KV718 Duplex", "id-model-name=KV718 Simplex",
                   "id-version-system=5.0.0" }
            << int(QMessageBox::No) << QStringList() << QString() << "5.0.0";
    }

    void anImageThatDoesNotFitIsAskedAbout()
    {
        QFETCH(QStringList, labels);
        QFETCH(int, answer);
        QFETCH(QStringList, questions);
        QFETCH(QString, refusal);
        const QString path = writeImage(labels);
        for (QString& question : questions)
            question.replace(QStringLiteral("{path}"), path);
        refusal.replace(QStringLiteral("{path}"), path);
        const bool sent = refusal.isEmpty();

        // The confirmation naming printer and file is answered Yes; every
        // question about the fit with the row's answer, and both default to No.
        QStringList asked;
        bool confirmed = false;
        bool defaultsToNo = true;
        QPointer<QTimer> timer = answerNextModal([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            if (!box) {
                modal->close();
                return;
            }
            defaultsToNo = defaultsToNo && box->defaultButton() == box->button(QMessageBox::No);
            if (box->windowTitle() == QLatin1String("Update printer software")) {
                confirmed = true;
                box->button(QMessageBox::Yes)->click();
                return;
            }
            asked << box->informativeText();
            box->button(QMessageBox::StandardButton(answer))->click();
        });
        child<QLineEdit>(*w.window, "softwareLineEdit")->setText(path);
        auto* upload = child<QPushButton>(*w.window, "softwareUploadPushButton");
        upload->click();

        if (sent) {
            QTRY_VERIFY_WITH_TIMEOUT(
                findLogLine(*w.window, QStringLiteral("Software update sent; the printer restarts."))
                    .isValid(),
                30000);
            // Upload comes back once the printer answers after its restart.
            waitForAnswers(w);
            QVERIFY(upload->isEnabled());
        } else {
            QTRY_VERIFY2(
                findLogLine(*w.window, refusal).isValid(), qPrintable(logLines(*w.window).join('\n')));
            QVERIFY(upload->isEnabled());
        }
        delete timer;
        waitForAnswers(w);

        QCOMPARE(asked, questions);
        QCOMPARE(confirmed, sent);
        QVERIFY(defaultsToNo);
        QCOMPARE(requestsOf(w.sim(), QStringLiteral("update-software")), sent ? 1 : 0);
        QTEST(QString::fromStdString(w.sim().setting("id-version-system")), "installed");
    }
};

QTEST_MAIN(SoftwareFitTest)
#include "software_fit_test.moc"
