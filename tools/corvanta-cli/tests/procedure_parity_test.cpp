// The window and corvanta-cli run the same procedures and must say the same
// of how each ended. Every row runs one request twice, each time against a
// fresh simulated printer in the same state: once through the worker's slots,
// as the window asks for it, and once through the built tool as a script
// runs it. Both must reach the same ending (done, failed on the printer,
// refused before anything was sent) with the same sentence.
//
// The window applies the software update's fit rules itself before it asks
// the worker, so for an update refused for its fit the window's sentence is
// the preparation's refusal, given what the printer says of itself; the tool
// adds the option that lifts the rule.
#include "dealer_worker.h"
#include "printer_facts.h"
#include "simulated_printer.h"
#include "software_update_operation.h"
#include "wifi_join_operation.h"
#include "worker.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <chrono>
#include <memory>

namespace {

enum class Request { Eject, MagWrite, PrintImage, TestPrint, UpdateSoftware, JoinWifi };
enum class PrinterState {
    Idle, // as it starts: no card at a station, no error
    CardsStuck, // its time stands still, so no card ever comes out, and its wait answers at once
    HoldingError, // an earlier job left an error the job may be cancelled from
    DropsItsConnection, // resets the connection once a request with a payload has arrived
};
enum class Ending { Done, PrinterFailed, RefusedBeforeSending, PrinterLost };

} // namespace

Q_DECLARE_METATYPE(Request)
Q_DECLARE_METATYPE(PrinterState)
Q_DECLARE_METATYPE(Ending)

namespace {

struct Said {
    Ending ending = Ending::Done;
    QString sentence;
};

// A software image as the printer reads its label: text among the bytes.
template <std::size_t Size> QByteArray softwareImage(const char (&text)[Size])
{
    return QByteArray("\x7fIMG ") + QByteArray(text, int(Size - 1)) + QByteArray("\n\x00\x01", 3);
}

constexpr const char* WifiNetwork = "Front Office";
constexpr const char* WrongWifiPassword = "not-the-password";

std::unique_ptr<SimulatedPrinter> startPrinter(PrinterState state)
{
    printersim::Options options;
    options.wifiStepDuration = std::chrono::milliseconds(100);
    if (state == PrinterState::CardsStuck) {
        const auto frozen = std::chrono::steady_clock::now();
        options.clock = [frozen] { return frozen; };
        options.waitForPrinterLimit = std::chrono::milliseconds(0);
    }
    auto printer = std::make_unique<SimulatedPrinter>();
    QString error;
    if (!printer->start(options, &error))
        qFatal("%s", qPrintable(error));
    if (state == PrinterState::HoldingError)
        printer->simulator().setErrorRecord("2101\tPrint job refused\tThe job asked for more bits than a track "
                                            "holds.\t\ttrue");
    if (state == PrinterState::DropsItsConnection)
        printer->simulator().injectFault(printersim::Fault::ResetOnPayload, 1);
    return printer;
}

PrinterFacts factsOf(printersim::Simulator& simulator)
{
    Kestrum::KeyValStore settings;
    for (const std::string& key : factKeys())
        settings[key] = simulator.setting(key);
    return printerFactsFrom(settings);
}

std::string wifiOrder()
{
    WifiJoinInput input;
    input.network = WifiNetwork;
    input.password = std::string(WrongWifiPassword);
    return prepareWifiJoin(input).request.order;
}

// The window's side: the worker's last error line if it wrote one, its last
// log line otherwise.
Said viaWindow(Request request, PrinterState state, const QString& file)
{
    const std::unique_ptr<SimulatedPrinter> printer = startPrinter(state);
    const QString name = printer->name(PrinterLink::Network);
    if (request == Request::UpdateSoftware) {
        const Prepared<SoftwareUpdate> update
            = prepareSoftwareUpdate(file, SoftwareUpdateChoices {}, factsOf(printer->simulator()));
        if (!update.ready())
            return { Ending::RefusedBeforeSending, update.refusal };
    }
    DealerWorker worker;
    QStringList log;
    QStringList errors;
    QObject::connect(&worker, &Worker::workLogMessage, [&](const QString& line) { log << line; });
    QObject::connect(&worker, &Worker::workErrorMessage, [&](const QString& line) { errors << line; });
    bool lost = false;
    QObject::connect(&worker, &Worker::updateSoftwareCompleted, [&](bool commsOk) { lost = !commsOk; });
    Kestrum::KeyValStore wifi = { { "wifi-network", wifiOrder() } };
    switch (request) {
    case Request::Eject:
        worker.moveCard(name, int(Kestrum::MoveCardAction::Eject));
        break;
    case Request::MagWrite: {
        MagOptions options;
        options.tracks[1] = MagTrackBits { 20, QByteArray::fromHex("D43F50") }; // ";1?" and its LRC
        worker.magWrite(name, options);
        break;
    }
    case Request::PrintImage: {
        QImage image(ImageOptions {}.imageWidth, ImageOptions {}.imageHeight, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        worker.printImage(name, image, ImageOptions {}, QString());
        break;
    }
    case Request::TestPrint:
        worker.testPrint(name, int(Kestrum::TestId::Setup));
        break;
    case Request::UpdateSoftware:
        worker.updateSoftware(name, file);
        break;
    case Request::JoinWifi:
        worker.connectToWifi(name, &wifi);
        break;
    }
    // After the failure itself, what a lost printer cut short.
    if (lost)
        return { Ending::PrinterLost, errors.value(errors.size() - 1) };
    if (!errors.isEmpty())
        return { Ending::PrinterFailed, errors.last() };
    return { Ending::Done, log.value(log.size() - 1) };
}

// The tool's side: its exit status, and its result line when it succeeded or
// the last line on stderr when it did not.
Said viaTool(Request request, PrinterState state, const QString& file, const QString& folder)
{
    const std::unique_ptr<SimulatedPrinter> printer = startPrinter(state);
    QStringList arguments = { "--yes", "--ip", printer->name(PrinterLink::Network), "--port", "9100" };
    QByteArray input;
    switch (request) {
    case Request::Eject:
        arguments << "move-card" << "eject";
        break;
    case Request::MagWrite:
        arguments << "mag-write" << "--track2" << "1";
        break;
    case Request::PrintImage: {
        QImage image(ImageOptions {}.imageWidth, ImageOptions {}.imageHeight, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        const QString path = folder + "/card.png";
        if (!image.save(path))
            qFatal("cannot write %s", qPrintable(path));
        arguments << "print" << path;
        break;
    }
    case Request::TestPrint:
        arguments << "test-print" << "setup";
        break;
    case Request::UpdateSoftware:
        arguments << "update-software" << file;
        break;
    case Request::JoinWifi:
        arguments << "wifi" << "join" << "--password-stdin" << WifiNetwork;
        input = QByteArray(WrongWifiPassword) + "\n";
        break;
    }
    QProcess tool;
    // The caller's own choice of printer must not reach the tool.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const QString& variable : environment.keys())
        if (variable.startsWith("CORVANTA_"))
            environment.remove(variable);
    tool.setProcessEnvironment(environment);
    tool.start(qEnvironmentVariable("CORVANTA_CLI_PROGRAM"), arguments);
    if (!tool.waitForStarted())
        qFatal("corvanta-cli did not start: %s", qPrintable(tool.errorString()));
    tool.write(input);
    tool.closeWriteChannel();
    if (!tool.waitForFinished(120000))
        qFatal("corvanta-cli did not finish");
    const QStringList out = QString::fromUtf8(tool.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    const QStringList err = QString::fromUtf8(tool.readAllStandardError()).split('\n', Qt::SkipEmptyParts);
    switch (tool.exitCode()) {
    case 0:
        return { Ending::Done, out.value(out.size() - 1) };
    case 1:
        return { Ending::PrinterFailed, err.value(err.size() - 1).remove(QRegularExpression("^corvanta-cli: ")) };
    case 2:
        return { Ending::RefusedBeforeSending,
            err.value(0).remove(QRegularExpression("^corvanta-cli: ")) };
    case 3: // what a lost printer cut short comes before the failure
        return { Ending::PrinterLost, err.value(0).remove(QRegularExpression("^corvanta-cli: ")) };
    }
    qFatal("corvanta-cli ended with %d: %s", tool.exitCode(), qPrintable(err.join(" | ")));
    return {};
}

} // namespace

class ProcedureParityTest : public QObject {
    Q_OBJECT

private slots:
    void bothFrontEndsSayTheSame_data();
    void bothFrontEndsSayTheSame();
};

void ProcedureParityTest::bothFrontEndsSayTheSame_data()
{
    QTest::addColumn<Request>("request");
    QTest::addColumn<PrinterState>("state");
    QTest::addColumn<QByteArray>("image"); // the software update file's content
    QTest::addColumn<Ending>("ending");
    QTest::addColumn<QString>("opening"); // how the sentence begins
    QTest::addColumn<QString>("lifted"); // what the tool adds to a refusal the user may lift

    const QByteArray none;
    QTest::newRow("eject with no card")
        << Request::Eject << PrinterState::Idle << none << Ending::PrinterFailed
        << "The printer did not eject the card: There is no card in the printer to eject." << QString();
    QTest::newRow("magnetic write whose card never comes out")
        << Request::MagWrite << PrinterState::CardsStuck << none << Ending::PrinterFailed
        << "The printer is still encoding the card" << QString();
    QTest::newRow("image card still printing") << Request::PrintImage << PrinterState::CardsStuck << none
                                               << Ending::PrinterFailed << "The printer is still printing: 0 of 1"
                                               << QString();
    QTest::newRow("test card from a printer holding an error")
        << Request::TestPrint << PrinterState::HoldingError << none << Ending::PrinterFailed
        << "The printer did not print the test card: The job asked for more bits" << QString();
    QTest::newRow("test card printed")
        << Request::TestPrint << PrinterState::Idle << none << Ending::Done << "Test card printed." << QString();
    QTest::newRow("update for another model")
        << Request::UpdateSoftware << PrinterState::Idle
        << softwareImage("id-version-system=5.0.1\nid-model-name=KV518 Simplex") << Ending::RefusedBeforeSending
        << "\"{path}\" is software for KV518 Simplex, not for this printer's model (KV718 Duplex)"
        << " --force sends it anyway.";
    QTest::newRow("update older than the printer runs")
        << Request::UpdateSoftware << PrinterState::Idle << softwareImage("id-version-system=4.1.9")
        << Ending::RefusedBeforeSending << "\"{path}\" holds version 4.1.9, older than the 4.2.17"
        << " --allow-older installs it anyway.";
    QTest::newRow("update of the version the printer runs")
        << Request::UpdateSoftware << PrinterState::Idle
        << softwareImage("id-version-system=4.2.17") << Ending::RefusedBeforeSending
        << "The printer already runs 4.2.17, the version in \"{path}\"" << " --reinstall installs it again.";
    QTest::newRow("update sent") << Request::UpdateSoftware << PrinterState::Idle
                                 << softwareImage("id-version-system=5.0.1") << Ending::Done
                                 << "Sent {path} (31 bytes); the printer installs it and restarts." << QString();
    QTest::newRow("update whose answer is lost")
        << Request::UpdateSoftware << PrinterState::DropsItsConnection << softwareImage("id-version-system=5.0.1")
        << Ending::PrinterLost
        << "The connection failed after the whole software update was sent: the printer may be installing it"
        << QString();
    QTest::newRow("WiFi join with a wrong password")
        << Request::JoinWifi << PrinterState::Idle << none << Ending::PrinterFailed
        << "The printer could not join the WiFi network: the network refused the password." << QString();
}

void ProcedureParityTest::bothFrontEndsSayTheSame()
{
    QFETCH(Request, request);
    QFETCH(PrinterState, state);
    QFETCH(QByteArray, image);
    QFETCH(Ending, ending);
    QFETCH(QString, opening);
    QFETCH(QString, lifted);

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString file = folder.filePath("update.bin");
    if (request == Request::UpdateSoftware) {
        QFile update(file);
        QVERIFY(update.open(QIODevice::WriteOnly));
        QCOMPARE(update.write(image), qint64(image.size()));
    }

    const Said window = viaWindow(request, state, file);
    const Said tool = viaTool(request, state, file, folder.path());
    QVERIFY2(window.sentence.startsWith(opening.replace("{path}", file)), qPrintable(window.sentence));
    QCOMPARE(window.ending, ending);
    QCOMPARE(tool.ending, window.ending);
    QCOMPARE(tool.sentence, window.sentence + lifted);
}

QTEST_GUILESS_MAIN(ProcedureParityTest)
#include "procedure_parity_test.moc"
