/*
 * Runs a simulated printer over TCP, a pseudo-terminal or both. The constructor loads the printer
 * data, prepares the output folder and ties dispatcher, journal, faults and model into one
 * connection context; a failure is kept in loadError until start() reports it. start() opens the
 * stop signal and the transports, then starts a thread for each transport, and each accepted
 * socket gets a thread of its own. stop() raises the signal, joins the threads and only then
 * closes what they were using. The methods that read or change printer state go through
 * Impl::locked().
 */
#include "simulator.h"

#include "chaos.h"
#include "connection.h"
#include "descriptor_io.h"
#include "dispatcher.h"
#include "fault_injector.h"
#include "fd_session.h"
#include "journal.h"
#include "printer_data.h"
#include "pseudo_terminal.h"
#include "tcp_listener.h"
#include "wifi.h"

#include <atomic>
#include <filesystem>
#include <list>
#include <thread>

namespace printersim {

namespace {

// The flag is shared with the thread, which sets it as its last act, so accept() can join a
// finished thread without waiting on a client.
struct ConnectionThread {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
};

} // namespace

// Member order matters: members are destroyed in reverse, so the context goes before the
// dispatcher, journal, faults and model it was built from, and the socket layer outlives the
// listener.
struct Simulator::Impl {
    io::SocketLayer socketLayer;
    Options options;
    SharedModel shared;
    Journal journal;
    FaultInjector faults;
    std::unique_ptr<Chaos> chaos;
    std::unique_ptr<Dispatcher> dispatcher;
    std::unique_ptr<ConnectionContext> context;
    TcpListener listener;
    PseudoTerminal pty;
    io::StopSignal stopSignal;
    bool running = false;
    std::string loadError;
    std::string privateOutputDir; // removed again when the simulator goes

    std::thread acceptThread;
    std::thread ptyThread;
    std::mutex connectionsMutex;
    std::list<ConnectionThread> connections;

    // Runs f with the model locked and its WiFi state and card count brought up to date.
    template <class F> void locked(F&& f)
    {
        // Reads come through here too, because WiFi steps and finished cards depend on elapsed
        // time and must be caught up before the state is looked at.
        std::unique_lock<std::mutex> lock(shared.mutex);
        advanceWifi(shared.model);
        shared.model.finishPrintedCards();
        f(shared.model);
        // Released before notifying, so that a woken waiter does not run straight into a mutex
        // still held here.
        lock.unlock();
        shared.changed.notify_all();
    }

    bool prepareOutputDir(std::string* error)
    {
        std::string& outputDir = shared.model.outputDir;
        // A folder named in the options is created if need be and stays afterwards; only the
        // private one is remembered for removal.
        if (!options.outputDir.empty()) {
            std::error_code ec;
            std::filesystem::create_directories(options.outputDir, ec);
            if (ec) {
                *error = "cannot create the output folder " + options.outputDir + ": " + ec.message();
                return false;
            }
            outputDir = options.outputDir;
            return true;
        }
        privateOutputDir = io::makePrivateFolder("printersim", error);
        outputDir = privateOutputDir;
        return !privateOutputDir.empty();
    }

    void accept(int socket)
    {
        std::lock_guard<std::mutex> lock(connectionsMutex);
        // Joins and drops the connections that have ended, so the list does not grow with every
        // client that ever connected.
        for (auto it = connections.begin(); it != connections.end();) {
            if (*it->done) {
                it->thread.join();
                it = connections.erase(it);
            } else {
                ++it;
            }
        }
        auto done = std::make_shared<std::atomic<bool>>(false);
        std::shared_ptr<ConnectionGauge> gauge = options.connections;
        if (gauge) {
            const int open = ++gauge->open;
            // Raises the peak without a lock. With open 5 and peak 3, a failed exchange reloads
            // peak; if another thread has stored 6 meanwhile, the loop ends and 6 stays.
            for (int peak = gauge->peak; open > peak && !gauge->peak.compare_exchange_weak(peak, open);) { }
        }
        // The thread owns the socket and closes it itself. It holds its own references to the flag
        // and the gauge, so neither depends on the list entry.
        connections.push_back({ std::thread([this, socket, done, gauge] {
                                   FdSession session(socket, stopSignal.descriptor(), true);
                                   serveSocket(session, *context);
                                   // Counted out before the client can see the close, so that
                                   // a client which waits for it never finds itself counted twice.
                                   if (gauge)
                                       --gauge->open;
                                   io::closeDescriptor(socket, true);
                                   *done = true;
                               }),
            done });
    }
};

Simulator::Simulator(Options options)
    : impl(std::make_unique<Impl>())
{
    impl->options = std::move(options);
    PrinterModel& model = impl->shared.model;
    model.clock = impl->options.clock;
    model.wifiNeverReady = impl->options.wifiNeverReady;
    model.wifiStepDuration = impl->options.wifiStepDuration;
    model.waitForPrinterLimit = impl->options.waitForPrinterLimit;
    const bool loaded = impl->options.settingsFile.empty()
        ? loadBuiltInPrinterData(model, &impl->loadError)
        : loadPrinterDataFile(impl->options.settingsFile, model, &impl->loadError);
    // Text left behind by a successful load must go, because start() treats any text here as a
    // failure.
    if (loaded)
        impl->loadError.clear();
    // The folder is prepared only once the data has loaded, so the first error is the one kept.
    // The general text serves when the preparation failed without giving a reason.
    if (loaded && !impl->prepareOutputDir(&impl->loadError) && impl->loadError.empty())
        impl->loadError = "cannot prepare the output folder";
    impl->dispatcher = std::make_unique<Dispatcher>(impl->shared, makeHandlerTable());
    if (impl->options.chaos)
        impl->chaos = std::make_unique<Chaos>(*impl->options.chaos);
    // Built last, as it needs the finished dispatcher. The chaos and replay pointers do not own:
    // impl holds chaos, and the stored options keep their hold on the replay.
    impl->context = std::make_unique<ConnectionContext>(
        ConnectionContext { *impl->dispatcher, impl->journal, impl->faults, impl->shared, impl->chaos.get(),
            impl->options.lateReplyDelay, impl->options.faultFired, impl->options.replay.get() });
}

Simulator::~Simulator()
{
    // The threads must have ended before the folder is removed, or a connection could still be
    // writing into it.
    stop();
    if (!impl->privateOutputDir.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(impl->privateOutputDir, ignored);
    }
}

bool Simulator::start(std::string* error)
{
    // Every failure goes through stop(), which copes with a partial start: it joins only threads
    // that exist and closes whatever was opened.
    auto fail = [&](const std::string& reason) {
        if (error)
            *error = reason;
        stop();
        return false;
    };
    if (impl->running)
        return true;
    if (!impl->loadError.empty())
        return fail(impl->loadError);
    if (!impl->options.tcp && !impl->options.pty)
        return fail("neither TCP nor a pseudo-terminal was asked for");

    // stop() leaves this flag set, so a later start has to clear it before any handler waits
    // again.
    impl->shared.stopping = false;
    // Opened before the threads start, because each of them is given its descriptor.
    if (!impl->stopSignal.open())
        return fail("cannot create the stop event");

    std::string reason;
    // Both transports are opened before either thread starts, so a failure of the second leaves no
    // thread serving the first.
    if (impl->options.tcp && !impl->listener.open(impl->options.bindAddress, impl->options.port, &reason))
        return fail(reason);
    if (impl->options.pty && !impl->pty.open(&reason))
        return fail(reason);

    impl->running = true;
    if (impl->options.tcp)
        impl->acceptThread = std::thread([this] {
            impl->listener.acceptLoop(
                impl->stopSignal.descriptor(), [this](int socket) { impl->accept(socket); });
        });
    if (impl->options.pty)
        impl->ptyThread = std::thread([this] {
            FdSession session(impl->pty.masterFd(), impl->stopSignal.descriptor(), false);
            servePseudoTerminal(session, *impl->context, [this] { impl->pty.discardUnreadReplies(); });
        });
    return true;
}

void Simulator::stop()
{
    // The flag is set before the wake-up, so that a handler waiting on the model finds it set when
    // it checks again.
    impl->shared.stopping = true;
    impl->stopSignal.raise();
    impl->shared.changed.notify_all();
    // The accept thread goes first: it alone adds connections, so after this join the list can no
    // longer grow.
    if (impl->acceptThread.joinable())
        impl->acceptThread.join();
    if (impl->ptyThread.joinable())
        impl->ptyThread.join();
    {
        std::lock_guard<std::mutex> lock(impl->connectionsMutex);
        for (auto& connection : impl->connections)
            connection.thread.join();
        impl->connections.clear();
    }
    // Closed only now, since the joined threads were using these descriptors until they ended.
    impl->listener.close();
    impl->pty.close();
    impl->stopSignal.close();
    impl->running = false;
}

std::uint16_t Simulator::tcpPort() const
{
    return impl->listener.port();
}

std::string Simulator::ptyPath() const
{
    return impl->pty.slavePath();
}

void Simulator::injectFault(Fault fault, int times, const std::string& command)
{
    impl->faults.set(fault, times, command);
}

std::vector<Request> Simulator::requests() const
{
    return impl->journal.entries();
}

std::vector<FiredFault> Simulator::faultsFired() const
{
    return impl->journal.faults();
}

void Simulator::clearJournal()
{
    impl->journal.clear();
}

// f runs with the model's mutex held, so it must use the model it is given: calling setting() or
// another locking method from inside it would lock the same mutex twice.
void Simulator::withModel(const std::function<void(PrinterModel&)>& f)
{
    impl->locked(f);
}

std::string Simulator::setting(const std::string& key) const
{
    std::string value;
    impl->locked([&](PrinterModel& model) { value = model.value(key); });
    return value;
}

// Tells a missing setting from an empty one, which setting() returns alike.
bool Simulator::hasSetting(const std::string& key) const
{
    bool has = false;
    impl->locked([&](PrinterModel& model) { has = model.settings.count(key) != 0; });
    return has;
}

// Goes through assign(), so limits and read-only do not hold the value back as they would in a set
// request.
void Simulator::setSetting(const std::string& key, const std::string& value)
{
    withModel([&](PrinterModel& model) { model.assign(key, value); });
}

// Once removed, the key is unknown to get and set, which leave it out of their replies.
void Simulator::removeSetting(const std::string& key)
{
    withModel([&](PrinterModel& model) { model.settings.erase(key); });
}

// Returns a copy of the values, which later changes to the model do not touch.
std::map<std::string, std::string> Simulator::settings() const
{
    std::map<std::string, std::string> values;
    impl->locked([&](PrinterModel& model) {
        for (const auto& entry : model.settings)
            values[entry.first] = entry.second.value;
    });
    return values;
}

// Stored as given, without a check, so the caller supplies the TAB-separated fields; an empty text
// means no error.
void Simulator::setErrorRecord(const std::string& record)
{
    withModel([&](PrinterModel& model) { model.errorRecord = record; });
}

std::string Simulator::errorRecord() const
{
    std::string record;
    impl->locked([&](PrinterModel& model) { record = model.errorRecord; });
    return record;
}

std::string Simulator::outputDir() const
{
    std::string dir;
    impl->locked([&](PrinterModel& model) { dir = model.outputDir; });
    return dir;
}

void Simulator::setWifiNeverReady(bool never)
{
    withModel([&](PrinterModel& model) { model.wifiNeverReady = never; });
}

} // namespace printersim
