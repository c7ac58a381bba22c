// The program as started from a shell: --help and --version print and end
// without opening a window; an option it does not know is an error on
// standard error with a non-zero exit status.
#include <QProcess>
#include <QTest>

class ProgramOptionsTest : public QObject {
    Q_OBJECT

private slots:
    void options_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err");

        QTest::newRow("--help") << QStringList { "--help" } << 0 << "Usage: corvanta"
                                << "";
        QTest::newRow("--version") << QStringList { "--version" } << 0
                                   << QStringLiteral("corvanta " CORVANTA_VERSION) << "";
        QTest::newRow("unknown option") << QStringList { "--bogus" } << 2 << ""
                                        << "corvanta: unknown option --bogus";
        // Qt's own options and their values are Qt's, with one dash or two.
        QTest::newRow("unknown option after Qt's")
            << QStringList { "-style", "fusion", "--platformtheme=x", "-reverse", "--bogus" } << 2 << ""
            << "corvanta: unknown option --bogus";
        QTest::newRow("Qt's option, then --version")
            << QStringList { "--platform", "offscreen", "--version" } << 0
            << QStringLiteral("corvanta " CORVANTA_VERSION) << "";
        QTest::newRow("a value missing") << QStringList { "--demo", "--screenshots" } << 2 << ""
                                         << "corvanta: --screenshots needs a value.";
        QTest::newRow("Qt's value missing") << QStringList { "-style" } << 2 << ""
                                            << "corvanta: -style needs a value.";
    }

    void options()
    {
        QFETCH(QStringList, arguments);
        QProcess program;
        // No display: help, version and usage errors must not need one.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("nonexistent-platform"));
        environment.remove(QStringLiteral("DISPLAY"));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral(CORVANTA_PROGRAM), arguments);
        QVERIFY(program.waitForFinished(30000));
        const QString printed = QString::fromLocal8Bit(program.readAllStandardOutput());
        const QString complained = QString::fromLocal8Bit(program.readAllStandardError());
        QTEST(program.exitCode(), "exitCode");
        QFETCH(QString, out);
        QFETCH(QString, err);
        QVERIFY2(out.isEmpty() ? printed.isEmpty() : printed.startsWith(out), qPrintable(printed));
        QVERIFY2(complained.contains(err), qPrintable(complained));
    }
};

QTEST_GUILESS_MAIN(ProgramOptionsTest)
#include "program_options_test.moc"
