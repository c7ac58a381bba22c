// Start-up of `corvanta --demo` on the offscreen platform, from process start
// to "Ready." with the window shown, and the peak memory of that process,
// against a bare QMainWindow with ten empty tabs measured in the same run.
// Each iteration starts a fresh process (this program in a child role), so
// library loading and first-time initialisation are part of the figure.
#include "corvanta.h"
#include "demo_printer.h"
#include "ratio_reporter.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QMainWindow>
#include <QTabWidget>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// Child role: build the window, then write one byte to `readyFd` once the
// event loop runs with the window shown, and quit.
int runChild(const char* role, int readyFd, int argc, char** argv)
{
    QApplication application(argc, argv);
    const auto signalReady = [readyFd] {
        const char byte = 'r';
        if (write(readyFd, &byte, 1) != 1)
            std::perror("write");
        QApplication::quit();
    };
    if (std::strcmp(role, "bare") == 0) {
        QMainWindow window;
        auto* tabs = new QTabWidget;
        for (int tab = 0; tab < 10; ++tab)
            tabs->addTab(new QWidget, QStringLiteral("Tab %1").arg(tab));
        window.setCentralWidget(tabs);
        window.show();
        QTimer::singleShot(0, signalReady);
        return QApplication::exec();
    }
    DemoPrinter printer;
    QString error;
    if (!printer.start(&error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    Corvanta window;
    window.useSimulatedPrinter(printer.address());
    window.run(); // logs "Ready." and shows the window
    QTimer::singleShot(0, signalReady);
    return QApplication::exec();
}

struct ChildRun {
    double secondsToReady = 0;
    long peakKilobytes = 0;
    bool ok = false;
};

ChildRun spawnChild(const char* role)
{
    ChildRun result;
    int fds[2];
    if (pipe(fds) != 0)
        return result;
    const std::string fd = std::to_string(fds[1]);
    char self[] = "/proc/self/exe";
    std::string roleArgument = std::string("--child=") + role;
    char* arguments[] = { self, roleArgument.data(), const_cast<char*>(fd.c_str()), nullptr };

    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, arguments, environ) != 0) {
        close(fds[0]);
        close(fds[1]);
        return result;
    }
    close(fds[1]);
    char byte = 0;
    const bool ready = read(fds[0], &byte, 1) == 1;
    result.secondsToReady = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    close(fds[0]);

    int status = 0;
    rusage usage {};
    wait4(pid, &status, 0, &usage);
    result.peakKilobytes = usage.ru_maxrss;
    result.ok = ready && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return result;
}

std::map<std::string, double> peakMemory; // child role -> mean peak kilobytes

void measureStartup(benchmark::State& state, const char* role)
{
    double kilobytes = 0;
    for (auto _ : state) {
        const ChildRun run = spawnChild(role);
        if (!run.ok) {
            state.SkipWithError("the child process failed");
            return;
        }
        state.SetIterationTime(run.secondsToReady);
        kilobytes += static_cast<double>(run.peakKilobytes);
    }
    const double mean = kilobytes / static_cast<double>(state.iterations());
    state.counters["peak_kB"] = mean;
    peakMemory[role] = mean;
}

void BM_BareTenTabWindow(benchmark::State& state)
{
    measureStartup(state, "bare");
}
void BM_CorvantaDemo(benchmark::State& state)
{
    measureStartup(state, "corvanta");
}

BENCHMARK(BM_BareTenTabWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_CorvantaDemo)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 3 && std::strncmp(argv[1], "--child=", 8) == 0) {
        char* childArgv[] = { argv[0], nullptr };
        int childArgc = 1;
        return runChild(argv[1] + 8, std::atoi(argv[2]), childArgc, childArgv);
    }
    // The children inherit the environment: no display is needed.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);

    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatio(
        "BM_CorvantaDemo/iterations:10/manual_time", "BM_BareTenTabWindow/iterations:10/manual_time");
    const auto demo = peakMemory.find("corvanta");
    const auto bare = peakMemory.find("bare");
    if (demo != peakMemory.end() && bare != peakMemory.end() && bare->second > 0)
        std::printf("peak memory BM_CorvantaDemo / BM_BareTenTabWindow = %.2f (%.0f kB / %.0f kB)\n",
            demo->second / bare->second, demo->second, bare->second);
    return 0;
}
