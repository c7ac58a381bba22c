// The shared cases of files offered to the printer (software updates,
// Glintmark pictures), through the window against the simulated printer: each
// refused case shows the layer's sentence in the log and reaches the printer
// not at all.
#include "operation_cases.h"
#include "simulated_window.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTest>
#include <QTextBlock>

Q_DECLARE_METATYPE(QJsonObject)

class FileOperationsWindowTest : public QObject {
    Q_OBJECT

    SimulatedWindow w;
    QTemporaryDir dir;

    int requestCount(const std::string& command) const
    {
        int count = 0;
        for (const auto& request : w.sim().requests())
            count += request.text.find("<" + command) != std::string::npos ? 1 : 0;
        return count;
    }

    // Rows of `table` that are refused, with the slot count the window's
    // printer reports (the simulated printer has 4 Glintmark slots).
    static void refusedRows(const QString& table)
    {
        QTest::addColumn<QJsonObject>("row");
        for (const QJsonValue& value : operationCases(table)) {
            const QJsonObject row = value.toObject();
            const bool refused = !row["refusal"].isNull();
            const bool printerMatches = !row.contains("slots") || row["slots"].toInt(-1) == 4;
            if (refused && printerMatches)
                QTest::newRow(qPrintable(row["name"].toString())) << row;
        }
    }

private slots:
    void initTestCase() { useTemporarySettings(); }

    void init()
    {
        openWindow(w);
        child<QCheckBox>(*w.window, "statusCheckBox")->setChecked(true); // keep every log line
        connectWindow(w);
    }

    void cleanup() { w.close(); }

    void softwareUpdateCasesAreRefused_data() { refusedRows("software_update"); }

    void softwareUpdateCasesAreRefused()
    {
        QFETCH(QJsonObject, row);
        showPage(w, "softwareTab");
        const QString path = writtenCaseFile(dir, row);
        child<QLineEdit>(*w.window, "softwareLineEdit")->setText(path);
        auto* upload = child<QPushButton>(*w.window, "softwareUploadPushButton");
        // A refusal the user may lift (a name or a look that is not an
        // update's) is asked about first: No keeps it.
        const MessageBoxAnswerer keepTheRefusal(QMessageBox::No, QStringLiteral("destructiveQuestionBox"));
        upload->click();
        const QString sentence = expectedRefusal(row, path);
        QTRY_VERIFY2(findLogLine(*w.window, sentence).isValid(), qPrintable(sentence));
        QVERIFY(upload->isEnabled());
        waitForAnswers(w);
        QCOMPARE(requestCount("update-software"), 0);
        QCOMPARE(w.sim().setting("id-version-system"), std::string("4.2.17"));
    }

    void glintmarkCasesAreRefused_data() { refusedRows("glintmark_upload"); }

    void glintmarkCasesAreRefused()
    {
        QFETCH(QJsonObject, row);
        showPage(w, "glintmarkTab");
        auto* slot = child<QSpinBox>(*w.window, "glintmarkSlotSpinBox");
        // The page reads the slot count when shown: the spin box stops at 4.
        QTRY_COMPARE(slot->maximum(), 4);
        // A slot beyond the printer's is what a spin box left from an earlier
        // printer, would send; blocked, so that no new read pulls it back.
        {
            const QSignalBlocker quiet(slot);
            slot->setMaximum(std::max(4, row["slot"].toInt()));
            slot->setValue(row["slot"].toInt());
        }
        const QString path = glintmarkCaseFile(row);
        child<QLineEdit>(*w.window, "glintmarkJfifLineEdit")->setText(path);
        auto* upload = child<QPushButton>(*w.window, "glintmarkUploadPushButton");
        // Upload is off for a path that does not exist; the page's own slot
        // shows the refusal the layer gives for it all the same.
        if (upload->isEnabled())
            upload->click();
        else
            QMetaObject::invokeMethod(child<QWidget>(*w.window, "glintmarkTab"), "uploadGlintmark");
        const QString sentence = expectedRefusal(row, path);
        QTRY_VERIFY2(findLogLine(*w.window, sentence).isValid(), qPrintable(sentence));
        waitForAnswers(w);
        QCOMPARE(requestCount("update-glintmark"), 0);
    }
};

QTEST_MAIN(FileOperationsWindowTest)
#include "file_operations_window_test.moc"
