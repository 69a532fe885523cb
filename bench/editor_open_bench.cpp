// The editor's opening as a host pays for it, at each zoom: every sample is a fresh process
// (a child of this one) that loads the plug-in file, creates and switches on an instance,
// and opens its editor in a window of an Xvfb server of the benchmark's own, through
// effEditOpen and one effEditIdle, as a DAW does. Measured per sample:
//   first open   wall time of the process's first open (get-rect, open, first idle), the
//                process's CPU time over it, and the X server's (the window's pixels go to
//                it, and the editor waits for it): on a machine busy with other work the
//                wall time grows, while the two CPU times stay what the open costs
//   added        resident memory that first editor added to the process
//   later open   the median of seven opens after a close, and the memory they added
//   second       a second instance's editor opened beside the first: time and memory
// Figures are medians over interleaved rounds; with --before=OLD.so an earlier build is
// measured in the same rounds and every figure gets its ratio to it.
//
// Run: build-bench/bench/editor_open_bench [--rounds=N] [--before=OLD.so]
//      build-bench/bench/editor_open_bench --benchmark_filter=REGEX   (Google Benchmark cases)
#include "bench/common/Measure.h"
#include "bench/common/XServer.h"
#include "tools/VstHost.h"

#include <benchmark/benchmark.h>

#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace bench;

const double kZooms[] = {2.0, 1.5, 1.25, 1.0, 0.75};
constexpr int kLaterOpens = 7;

std::string display;      // the Xvfb server's
const XServer* server = nullptr;
std::string configHome;   // an empty settings folder: no remembered zoom
std::string beforePath;   // --before=PATH

struct Sample {
    double firstMs = 0, firstCpuMs = 0;     // the process's first editor
    double firstServerMs = 0;               // the X server's CPU time meanwhile
    double addedMb = 0;
    double laterMs = 0, laterGrowthMb = 0;  // opens after a close
    double secondMs = 0, secondAddedMb = 0; // another instance's editor beside it
    int ok = 0;
};

double mb(long kb) { return kb / 1024.0; }

// In the child: one instance switched on, its impulse built, a host window to open in.
struct Host {
    explicit Host(VstLibrary& lib, Display* d) : fx(lib.instantiate())
    {
        fx->dispatch(effOpen);
        fx->setSampleRate(44100.0f);
        fx->dispatch(effSetBlockSize, 0, 512);
        fx->dispatch(effMainsChanged, 0, 1);
        std::vector<float> l(512), r(512);
        for (int i = 0; i < 8; i++)
            fx->processStereo(l.data(), r.data(), 512);
        window = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1900, 1750, 0, 0, 0);
        XMapWindow(d, window);
        XSync(d, False);
    }
    double open()
    {
        const double w0 = wallSeconds();
        ERect* rect = nullptr;
        fx->dispatch(effEditGetRect, 0, 0, &rect);
        const bool opened = fx->dispatch(effEditOpen, 0, 0, (void*)(uintptr_t)window) == 1;
        fx->dispatch(effEditIdle);
        const double ms = (wallSeconds() - w0) * 1e3;
        return opened ? ms : -1;
    }
    void close() { fx->dispatch(effEditClose); }

    std::unique_ptr<VstInstance> fx;
    Window window = 0;
};

Sample childMeasure(const std::string& plugin, double zoom)
{
    Sample s;
    setenv("DISPLAY", display.c_str(), 1);
    setenv("XDG_CONFIG_HOME", configHome.c_str(), 1);
    setenv("LUSTRANA_SCALE", std::to_string(zoom).c_str(), 1);
    VstLibrary lib(plugin);
    Display* d = XOpenDisplay(display.c_str());
    if (!d)
        return s;
    Host one(lib, d);
    std::this_thread::sleep_for(std::chrono::milliseconds(700));  // the first impulse's synthesis is done
    const long rss0 = residentKb();
    const double c0 = processCpuSeconds(), x0 = server->cpuSeconds();
    s.firstMs = one.open();
    s.firstCpuMs = (processCpuSeconds() - c0) * 1e3;
    s.firstServerMs = (server->cpuSeconds() - x0) * 1e3;
    const long rss1 = residentKb();
    s.addedMb = mb(rss1 - rss0);
    std::vector<double> later;
    for (int i = 0; i < kLaterOpens; i++) {
        one.close();
        later.push_back(one.open());
    }
    s.laterMs = median(later);
    s.laterGrowthMb = mb(residentKb() - rss1);
    Host two(lib, d);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const long rss2 = residentKb();
    s.secondMs = two.open();
    s.secondAddedMb = mb(residentKb() - rss2);
    two.close();
    one.close();
    XCloseDisplay(d);
    s.ok = s.firstMs > 0 && *std::min_element(later.begin(), later.end()) > 0 && s.secondMs > 0;
    return s;
}

// One sample in a fresh process.
Sample measure(const std::string& plugin, double zoom)
{
    int fds[2];
    if (pipe(fds) != 0)
        return {};
    std::fflush(stdout);
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        Sample s;
        try {
            s = childMeasure(plugin, zoom);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
        }
        ssize_t written = write(fds[1], &s, sizeof s);
        _exit(written == (ssize_t)sizeof s ? 0 : 1);
    }
    close(fds[1]);
    Sample s;
    ssize_t got = pid > 0 ? read(fds[0], &s, sizeof s) : -1;
    close(fds[0]);
    int status = 0;
    if (pid > 0)
        waitpid(pid, &status, 0);
    if (got != (ssize_t)sizeof s)
        s = Sample();
    return s;
}

struct Figures {
    std::vector<double> first, firstCpu, firstServer, added, later, growth, second, secondAdded;
    void add(const Sample& s)
    {
        if (!s.ok)
            return;
        first.push_back(s.firstMs);
        firstCpu.push_back(s.firstCpuMs);
        firstServer.push_back(s.firstServerMs);
        added.push_back(s.addedMb);
        later.push_back(s.laterMs);
        growth.push_back(s.laterGrowthMb);
        second.push_back(s.secondMs);
        secondAdded.push_back(s.secondAddedMb);
    }
};

void printRow(const char* build, const Figures& f)
{
    std::printf("  %-7s %8.1f ms %8.1f ms %8.1f ms %8.1f MB %8.1f ms %7.1f MB %8.1f ms %7.1f MB  (%zu)\n", build,
                median(f.first), median(f.firstCpu), median(f.firstServer), median(f.added), median(f.later),
                median(f.growth), median(f.second), median(f.secondAdded), f.first.size());
}

void printRatio(const Figures& a, const Figures& b)
{
    auto r = [](const std::vector<double>& x, const std::vector<double>& y) {
        double d = median(y);
        return d != 0 ? median(x) / d : 0.0;
    };
    std::printf("  %-7s %8.3f x  %8.3f x  %8.3f x  %8.3f x  %8.3f x  %10s %8.3f x  %7.3f x\n", "ratio",
                r(a.first, b.first), r(a.firstCpu, b.firstCpu), r(a.firstServer, b.firstServer), r(a.added, b.added),
                r(a.later, b.later), "", r(a.second, b.second), r(a.secondAdded, b.secondAdded));
}

void verdict(const char* what, double value, double goal, const char* unit)
{
    std::printf("%-52s %8.1f %-2s  goal < %5.0f %-2s  %s\n", what, value, unit, goal, unit,
                value < goal ? "met" : "MISSED");
}

// The machine's load: the wall times mean little when it is far above the core count.
std::string loadAverage()
{
    char text[64] = "?";
    if (FILE* f = std::fopen("/proc/loadavg", "r")) {
        if (!std::fgets(text, sizeof text, f))
            text[0] = 0;
        std::fclose(f);
    }
    std::string s = text;
    return s.substr(0, s.find(' ', s.find(' ', s.find(' ') + 1) + 1));
}

int runSummary(int rounds)
{
    std::printf("The editor's opening in fresh processes (Xvfb), %d interleaved rounds, medians; %u cores, "
                "load average %s.\nplug-in: %s%s%s\n\n",
                rounds, std::thread::hardware_concurrency(), loadAverage().c_str(), LUSTRANA_PLUGIN_PATH,
                beforePath.empty() ? "" : "\nbefore:  ", beforePath.c_str());
    std::map<double, Figures> now, before;
    for (int round = 0; round < rounds; round++)
        for (double z : kZooms) {
            now[z].add(measure(LUSTRANA_PLUGIN_PATH, z));
            if (!beforePath.empty())
                before[z].add(measure(beforePath, z));
        }
    std::printf("  %-7s %11s %11s %11s %11s %11s %10s %11s %10s\n", "", "first open", "its CPU", "X server",
                "added", "later open", "growth", "second ed.", "added");
    for (double z : kZooms) {
        std::printf("%d %%\n", (int)(z * 100 + 0.5));
        printRow("this", now[z]);
        if (!beforePath.empty()) {
            printRow("before", before[z]);
            printRatio(now[z], before[z]);
        }
    }
    std::printf("\nload average now %s\n", loadAverage().c_str());
    bool met = true;
    for (double z : kZooms) {
        const Figures& f = now[z];
        if (f.first.empty()) {
            std::printf("%d %%: no sample succeeded\n", (int)(z * 100 + 0.5));
            met = false;
            continue;
        }
        char what[80];
        std::snprintf(what, sizeof what, "first open at %d %%", (int)(z * 100 + 0.5));
        verdict(what, median(f.first), 250, "ms");
        std::snprintf(what, sizeof what, "  its CPU time, and the X server's");
        verdict(what, median(f.firstCpu) + median(f.firstServer), 250, "ms");
        std::snprintf(what, sizeof what, "resident memory added by the first editor at %d %%", (int)(z * 100 + 0.5));
        verdict(what, median(f.added), 40, "MB");
        met = met && median(f.first) < 250 && median(f.added) < 40;
    }
    return met ? 0 : 1;
}

// Google Benchmark cases: the first open at a zoom (argument: percent), each iteration a
// fresh process; the memory as counters.
void BM_FirstOpen(benchmark::State& state)
{
    const double zoom = state.range(0) / 100.0;
    Figures f;
    for (auto _ : state) {
        Sample s = measure(LUSTRANA_PLUGIN_PATH, zoom);
        if (!s.ok) {
            state.SkipWithError("the editor did not open");
            break;
        }
        state.SetIterationTime(s.firstMs * 1e-3);
        f.add(s);
    }
    if (!f.first.empty()) {
        state.counters["cpu_ms"] = median(f.firstCpu);
        state.counters["x_server_ms"] = median(f.firstServer);
        state.counters["added_MB"] = median(f.added);
        state.counters["later_ms"] = median(f.later);
        state.counters["second_ms"] = median(f.second);
        state.counters["second_added_MB"] = median(f.secondAdded);
    }
}
BENCHMARK(BM_FirstOpen)->Arg(200)->Arg(150)->Arg(125)->Arg(100)->Arg(75)->UseManualTime()->Iterations(5)->Unit(
    benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    int rounds = 5;
    bool gbench = false;
    for (int i = 1; i < argc; i++) {
        if (std::strncmp(argv[i], "--rounds=", 9) == 0)
            rounds = std::max(1, std::atoi(argv[i] + 9));
        else if (std::strncmp(argv[i], "--before=", 9) == 0)
            beforePath = argv[i] + 9;
        else if (std::strncmp(argv[i], "--benchmark", 11) == 0)
            gbench = true;
    }
    XServer xserver;
    std::string error;
    if (!xserver.start(error)) {
        std::fprintf(stderr, "editor_open_bench: %s\n", error.c_str());
        return 1;
    }
    display = xserver.displayName();
    server = &xserver;
    char folder[] = "/tmp/lustrana-bench-XXXXXX";
    if (!mkdtemp(folder)) {
        std::fprintf(stderr, "editor_open_bench: no temporary folder\n");
        return 1;
    }
    configHome = folder;
    int rc = 0;
    if (!gbench)
        rc = runSummary(rounds);
    else {
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
    }
    std::filesystem::remove_all(configHome);
    return rc;
}
