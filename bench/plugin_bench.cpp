// The whole plug-in as a host runs it, side by side with its anchors in the same run:
// Dragonfly Plate Reverb (Debian dragonfly-reverb-vst) through the same VST host library,
// LSP Impulse Reverb (Debian lsp-plugins-vst) with an impulse file of the plug-in's length,
// zita-convolver's uniform 2048 convolution at the same impulse length, and a plain
// multiply-accumulate plus transforms. Every figure is a median over interleaved rounds, in
// CPU seconds per second of stereo audio at 44.1 kHz, printed with its ratio to the anchors,
// and the goals with their verdicts.
//
// Run: build-bench/bench/plugin_bench [--rounds=N] [--seconds=S] [--before=OLD.so]
//      (the summary, by default; --before measures an earlier build alongside)
//      build-bench/bench/plugin_bench --soak[=MINUTES]   (an hour of audio by default)
//      build-bench/bench/plugin_bench --benchmark_filter=REGEX     (Google Benchmark cases)
#include "bench/common/Anchors.h"
#include "bench/common/Calls.h"
#include "bench/common/LspReverb.h"
#include "bench/common/Measure.h"
#include "bench/common/Soak.h"
#include "bench/common/Streams.h"
#include "core/Controlsgui.h"
#include "core/Parameters.h"
#include "dsp/ComplexMac.h"
#include "dsp/QS_ConvolverP.h"
#include "dsp/RealFft.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace bench;

constexpr float kDefaultLength = 0.5f;   // the default program's "Length"
constexpr int kAnchorImpulse = 340000;   // the anchors' impulse length (166 partitions)
constexpr int kDefaultImpulse = 166025;  // the plug-in's impulse at the default "Length"

VstLibrary& lustrana()
{
    static VstLibrary lib(LUSTRANA_PLUGIN_PATH);
    return lib;
}

std::string beforePath;   // --before=PATH: an earlier build of the plug-in, measured alongside

VstLibrary* before()
{
    static std::unique_ptr<VstLibrary> lib =
        beforePath.empty() ? nullptr : std::make_unique<VstLibrary>(beforePath);
    return lib.get();
}

VstLibrary* dragonfly()
{
    static std::unique_ptr<VstLibrary> lib = [] {
        std::string path = dragonflyPlatePath();
        return path.empty() ? nullptr : std::make_unique<VstLibrary>(path);
    }();
    return lib.get();
}

struct Item {
    std::string key;               // short name
    std::function<void()> chunk;   // processes `samples` samples
    int samples;
    std::vector<double> values;    // one CPU/audio figure per round
};

struct Synthesis {
    double cpuMs = 0.0;    // CPU time of the synthesis thread (the bench thread sleeps)
    double wallMs = 0.0;   // the synthesis's own clock
};

// Plate synthesis plus loadImpulse, "Standard Steel", through the engine linked directly.
Synthesis synthesisTime(float length, int repeats)
{
    static VstIntPtr (*host)(AEffect*, VstInt32, VstInt32, VstIntPtr, void*, float) =
        [](AEffect*, VstInt32 op, VstInt32, VstIntPtr, void*, float) -> VstIntPtr { return op == 1 ? 2400 : 0; };
    Controlsgui fx(host);
    fx.setParameter(kLength, length);
    std::vector<float> silence(4096);
    float* io[2] = {silence.data(), silence.data()};
    std::vector<double> cpu, wall;
    for (int r = 0; r < repeats + 1; r++) {
        fx.setParameter(kSound, r % 2 ? 0.30001f : 0.3f);
        fx.processReplacing(io, io, 0);
        const double c0 = processCpuSeconds();
        while (fx.rebuildPending())
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        const double c1 = processCpuSeconds();
        fx.processReplacing(io, io, 4096);   // swap it in so that the next one may start
        if (r == 0)
            continue;   // the first one also faults the buffers in
        cpu.push_back((c1 - c0) * 1e3);
        wall.push_back((double)fx.lastSynthesisMicroseconds() * 1e-3);
    }
    return {median(cpu), median(wall)};
}

// Plate synthesis plus loadImpulse as a host sees it: a "Sound" change raises the request
// at the next block; the timer thread serves it within 500 ms while this thread sleeps, so
// the process's CPU time over that window is the synthesis's.
double synthesisViaHost(VstLibrary& lib, float length, int repeats)
{
    auto s = lustranaStream(lib, 512, length);
    std::vector<double> cpu;
    for (int r = 0; r < repeats; r++) {
        s->fx->setParameter(kSound, r % 2 ? 0.30001f : 0.3f);
        s->run(512);   // raises the request
        const double c0 = processCpuSeconds();
        std::this_thread::sleep_for(std::chrono::milliseconds(1100));
        const double c1 = processCpuSeconds();
        s->run(8192);  // swaps it in, so the next one may start
        cpu.push_back((c1 - c0) * 1e3);
    }
    return median(cpu);
}

// The silent tail after a loud burst against signal (denormals would show here).
double silentTailRatio()
{
    auto s = lustranaStream(lustrana(), 512, kDefaultLength);
    Noise loud(512, 0.9f, 11);
    std::vector<float> zero(512, 0.0f), oL(512), oR(512);
    float* outs[2] = {oL.data(), oR.data()};
    float* loudIn[2] = {loud.left.data(), loud.right.data()};
    float* silentIn[2] = {zero.data(), zero.data()};
    const int blocksPerSecond = 44100 / 512;
    const double audioSecond = blocksPerSecond * 512 / 44100.0;
    const double c0 = processCpuSeconds();
    for (int i = 0; i < 2 * blocksPerSecond; i++)
        s->fx->processReplacing(loudIn, outs, 512);
    const double signal = (processCpuSeconds() - c0) / (2.0 * audioSecond);
    double worstSecond = 0.0;
    for (int sec = 0; sec < 14; sec++) {
        const double t0 = processCpuSeconds();
        for (int i = 0; i < blocksPerSecond; i++)
            s->fx->processReplacing(silentIn, outs, 512);
        worstSecond = std::max(worstSecond, (processCpuSeconds() - t0) / audioSecond);
    }
    return worstSecond / signal;
}

// Single calls at blocks 64 and 32, "Length" 1: steady streaming, around impulse swaps of
// the same length ("Sound") and under "Length" automation (the ring grows and shrinks).
struct CallSet {
    CallTimes steady64, steady32, sound64, sound32, length64, length32;
    CallTimes intrinsicSound64, intrinsicSound32, intrinsicLength64, intrinsicLength32;
    // paced in real time: what the machine's other load adds is in these
    double worstCpu() const
    {
        return std::max({sound64.maxCpuUs, sound32.maxCpuUs, length64.maxCpuUs, length32.maxCpuUs,
                         steady64.maxCpuUs, steady32.maxCpuUs});
    }
    double p99At64() const { return std::max({steady64.p99CpuUs, sound64.p99CpuUs, length64.p99CpuUs}); }
    // the calls' own cost
    double intrinsicWorstCpu() const
    {
        return std::max({intrinsicSound64.maxCpuUs, intrinsicSound32.maxCpuUs, intrinsicLength64.maxCpuUs,
                         intrinsicLength32.maxCpuUs});
    }
    double intrinsicP99At64() const { return std::max(intrinsicSound64.p99CpuUs, intrinsicLength64.p99CpuUs); }
};
CallSet measureCalls(VstLibrary& lib)
{
    CallSet c;
    {
        auto s = lustranaStream(lib, 64, 1.0f);
        c.steady64 = callTimes(*s, 32 * 400);
    }
    {
        auto s = lustranaStream(lib, 32, 1.0f);
        c.steady32 = callTimes(*s, 64 * 400);
    }
    c.sound64 = swapCallTimes(lib, 8, 64, Change::Sound);
    c.sound32 = swapCallTimes(lib, 8, 32, Change::Sound);
    c.length64 = swapCallTimes(lib, 12, 64, Change::Length);
    c.length32 = swapCallTimes(lib, 12, 32, Change::Length);
    return c;
}

// The engine linked in: this build only.
void measureIntrinsic(CallSet& c)
{
    c.intrinsicSound64 = intrinsicCallTimes(8, 64, Change::Sound, 5);
    c.intrinsicSound32 = intrinsicCallTimes(8, 32, Change::Sound, 5);
    c.intrinsicLength64 = intrinsicCallTimes(12, 64, Change::Length, 5);
    c.intrinsicLength32 = intrinsicCallTimes(12, 32, Change::Length, 5);
}

void callLine(const char* name, const CallTimes& t)
{
    std::printf("    %-30s p99 %6.1f us CPU %6.1f us wall; worst %6.1f us CPU %6.1f us wall "
                "(%ld faults); %ld of %ld calls took page faults\n", name, t.p99CpuUs, t.p99WallUs,
                t.maxCpuUs, t.maxWallUs, t.worstFaults, t.faultCalls, t.calls);
}
void callLines(const char* who, const CallSet& c)
{
    std::printf("    %s\n", who);
    callLine("steady, block 64", c.steady64);
    callLine("steady, block 32", c.steady32);
    callLine("new impulses (Sound), block 64", c.sound64);
    callLine("new impulses (Sound), block 32", c.sound32);
    callLine("Length automation, block 64", c.length64);
    callLine("Length automation, block 32", c.length32);
    if (c.intrinsicSound64.calls == 0)
        return;
    std::printf("    the same changes without the clock, each call its least over 5 identical runs:\n");
    callLine("new impulses (Sound), block 64", c.intrinsicSound64);
    callLine("new impulses (Sound), block 32", c.intrinsicSound32);
    callLine("Length automation, block 64", c.intrinsicLength64);
    callLine("Length automation, block 32", c.intrinsicLength32);
}

void goal(const char* name, double v, double g, const char* unit)
{
    std::printf("%-58s %9.4f %-2s %7.4g %-2s %s\n", name, v, unit, g, unit, v <= g ? "met" : "MISSED");
}

int runSummary(int rounds, double seconds)
{
    std::printf("Lustrana side by side with its anchors: %d interleaved rounds of %.2f CPU s per "
                "figure, medians; CPU seconds per second of stereo audio at 44.1 kHz.\n", rounds, seconds);
    std::printf("multiply-accumulate kernel in use: %s; tube stage: %s\n\n",
                spectrumMacHasAvx2() ? "AVX2/FMA" : "portable", TubeShare().tube.usesAvx2() ? "AVX2" : "portable");

    // Construction (what a host's scan does) and switching on (effMainsChanged, which builds
    // the first impulse and warms the tube stage up) apart; the first instance of the process
    // also builds the shared tables.
    const long rssStart = residentKb();
    std::vector<double> construct, resume;
    for (int i = 0; i < 6; i++) {
        const double w0 = wallSeconds();
        auto fx = lustrana().instantiate();
        fx->dispatch(effOpen);
        fx->setSampleRate(44100.0f);
        fx->dispatch(effSetBlockSize, 0, 512);
        const double w1 = wallSeconds();
        fx->dispatch(effMainsChanged, 0, 1);
        construct.push_back((w1 - w0) * 1e3);
        resume.push_back((wallSeconds() - w1) * 1e3);
    }
    const double firstMs = construct[0];
    construct.erase(construct.begin());

    // Resident memory: a second instance with its default impulse in use and its ring full,
    // over a process that already holds one (the shared tables are counted once).
    auto holder = lustranaStream(lustrana(), 512, kDefaultLength);
    const long rssOne = residentKb();
    auto second = lustranaStream(lustrana(), 512, kDefaultLength);
    const long rssTwo = residentKb();
    second.reset();

    std::vector<Item> items;
    auto addStream = [&](const std::string& key, std::unique_ptr<Stream> s) {
        Stream* raw = s.release();
        items.push_back({key, [raw] { raw->run(4096); }, 4096, {}});
    };
    for (int b : {64, 512, 4096})
        addStream("lustrana " + std::to_string(b), lustranaStream(lustrana(), b, kDefaultLength));
    addStream("lustrana 512 length 1", lustranaStream(lustrana(), 512, 1.0f));
    if (before()) {
        for (int b : {64, 512, 4096})
            addStream("before " + std::to_string(b), lustranaStream(*before(), b, kDefaultLength));
        addStream("before 512 length 1", lustranaStream(*before(), 512, 1.0f));
    }
    const bool haveDragonfly = dragonfly() != nullptr;
    if (haveDragonfly)
        for (int b : {64, 512, 4096})
            addStream("dragonfly " + std::to_string(b), effectStream(*dragonfly(), b));
    std::string lspNote;
    if (auto lsp = lspImpulseReverbStream(512, kDefaultImpulse, lspNote))
        addStream("lsp 512", std::move(lsp));
    auto* zita = ZitaUniform::available() ? new ZitaUniform(kAnchorImpulse) : nullptr;
    if (zita)
        items.push_back({"zita 2048", [zita] { zita->block(); }, 2048, {}});
    auto* plain = new PlainMacFft(kAnchorImpulse / 2048);
    items.push_back({"plain mac+fft", [plain] { plain->block(); }, 2048, {}});
    auto* share = new ConvolverShare(kAnchorImpulse);
    items.push_back({"convolver", [share] { share->block(); }, 2048, {}});
    auto* shareDefault = new ConvolverShare(kDefaultImpulse);   // 81 partitions
    items.push_back({"convolver default", [shareDefault] { shareDefault->block(); }, 2048, {}});
    auto* shareLong = new ConvolverShare(321025);               // "Length" 1: 156 partitions
    items.push_back({"convolver length 1", [shareLong] { shareLong->block(); }, 2048, {}});
    // the same with the uniform partitions alone: what the tail saves, and the multiply-accumulate
    // per partition that a level of larger partitions would save
    auto* uniformDefault = new ConvolverShare(kDefaultImpulse, false);
    items.push_back({"uniform default", [uniformDefault] { uniformDefault->block(); }, 2048, {}});
    auto* uniformLong = new ConvolverShare(321025, false);
    items.push_back({"uniform length 1", [uniformLong] { uniformLong->block(); }, 2048, {}});
    // What a level of larger partitions would cost in transforms: both channels' forward and
    // inverse transform of twice the partition, once per partition length of audio.
    for (int n : {4096, 16384, 32768, 65536}) {
        auto* fft = new RealFft(n);
        auto* rows = new std::vector<float>(3 * (size_t)n, 0.25f);
        items.push_back({"fft " + std::to_string(n), [fft, rows, n] {
                             float* x = rows->data();
                             for (int c = 0; c < 2; c++) {
                                 fft->forward(x + n, x);
                                 fft->inverse(x + n, x + 2 * n);
                             }
                         }, n / 2, {}});
    }
    auto* tube = new TubeShare;
    items.push_back({"tube stage", [tube] { tube->block(); }, 2048, {}});

    // The memory bandwidth is taken once per round too; the machine's other load only ever
    // lowers it, so the best round is the figure.
    double bandwidth = 0.0;
    for (int r = 0; r < rounds; r++) {
        for (Item& it : items)
            it.values.push_back(cpuPerAudioSecond(it.chunk, it.samples, seconds));
        bandwidth = std::max(bandwidth, streamReadBandwidth());
    }
    std::map<std::string, double> m;
    for (Item& it : items)
        m[it.key] = median(it.values);
    auto get = [&](const std::string& k) { return m.count(k) ? m[k] : NAN; };

    CallTimes dragonflyCalls;
    CallSet calls = measureCalls(lustrana());
    measureIntrinsic(calls);
    CallSet callsBefore;
    if (before())
        callsBefore = measureCalls(*before());
    if (haveDragonfly) {
        auto d = effectStream(*dragonfly(), 64);
        dragonflyCalls = callTimes(*d, 32 * 400);
    }

    const double tailRatio = silentTailRatio();
    const Synthesis synthDefault = synthesisTime(kDefaultLength, 5);
    const Synthesis synthLong = synthesisTime(1.0f, 5);
    const double hostSynthDefault = synthesisViaHost(lustrana(), kDefaultLength, 3);
    const double hostSynthLong = synthesisViaHost(lustrana(), 1.0f, 3);
    const double beforeSynthDefault = before() ? synthesisViaHost(*before(), kDefaultLength, 3) : NAN;
    const double beforeSynthLong = before() ? synthesisViaHost(*before(), 1.0f, 3) : NAN;
    // bytes the multiply-accumulate streams per block: both channels' input and impulse rows
    auto macFloor = [&](int partitions) {
        return (double)partitions * 2 * 2 * 4096 * 4 / bandwidth / (2048.0 / kRate);
    };

    // The earlier build's convolver is inside its plug-in file: its share is taken as the whole
    // plug-in less what the rest of this build's chain costs (the rest is the same code).
    auto beforeConvolverDefault = [&] {
        return get("before 512") - (get("lustrana 512") - get("convolver default"));
    };

    // ---- report ----
    const double quotedDragonfly[3] = {0.0020, 0.0025, 0.0028};
    const double quotedZita = 0.0075, quotedPlain = 0.0031, quotedLsp = 0.0143;
    const double d512 = get("dragonfly 512"), z = get("zita 2048"), p = get("plain mac+fft");
    const double rest = get("lustrana 512") - get("tube stage") - get("convolver default");
    std::printf("%-34s %10s %10s %12s %12s %12s\n", "figure", "this run", "quoted", "/dragonfly", "/zita", "/plain");
    auto line = [&](const std::string& name, double v, double quoted, double dragon) {
        std::printf("%-34s %10.5f %10s %12.2f %12.2f %12.2f\n", name.c_str(), v,
                    std::isnan(quoted) ? "" : (std::to_string(quoted).substr(0, 6)).c_str(), v / dragon, v / z, v / p);
    };
    const int blocks[3] = {64, 512, 4096};
    for (int i = 0; i < 3; i++)
        line("Lustrana block " + std::to_string(blocks[i]), get("lustrana " + std::to_string(blocks[i])), NAN,
             get("dragonfly " + std::to_string(blocks[i])));
    line("Lustrana block 512, Length 1", get("lustrana 512 length 1"), NAN, d512);
    if (before()) {
        for (int i = 0; i < 3; i++)
            line("  before: block " + std::to_string(blocks[i]), get("before " + std::to_string(blocks[i])), NAN,
                 get("dragonfly " + std::to_string(blocks[i])));
        line("  before: block 512, Length 1", get("before 512 length 1"), NAN, d512);
    }
    line("Lustrana convolver, 166 partitions", get("convolver"), NAN, d512);
    line("Lustrana convolver, 81 (default)", get("convolver default"), NAN, d512);
    line("Lustrana convolver, 156 (Length 1)", get("convolver length 1"), NAN, d512);
    line("Lustrana tube stage", get("tube stage"), NAN, d512);
    if (before())
        line("  before: convolver, 81 (derived)", beforeConvolverDefault(), NAN, d512);
    line("rest of the chain (default Length)", rest, NAN, d512);
    for (int i = 0; i < 3; i++)
        line("Dragonfly Plate block " + std::to_string(blocks[i]), get("dragonfly " + std::to_string(blocks[i])),
             quotedDragonfly[i], d512);
    line("LSP Impulse Reverb block 512", get("lsp 512"), quotedLsp, d512);
    line("zita-convolver uniform 2048", z, quotedZita, d512);
    line("plain mac + 2 FFTs per channel", p, quotedPlain, d512);
    std::printf("  (plain: %s; LSP: %s)\n", plain->describe(), lspNote.c_str());
    std::printf("  this run's anchors against the quoted ones: Dragonfly %.2f, zita %.2f, plain %.2f\n",
                d512 / quotedDragonfly[1], z / quotedZita, p / quotedPlain);
    std::printf("  Lustrana block 512 against LSP (this run, else quoted): default Length %.2f, Length 1 %.2f\n",
                get("lustrana 512") / (std::isnan(get("lsp 512")) ? quotedLsp : get("lsp 512")),
                get("lustrana 512 length 1") / (std::isnan(get("lsp 512")) ? quotedLsp : get("lsp 512")));
    std::printf("  memory floor: one core reads %.1f GB/s beyond its caches (best round); the multiply-accumulate "
                "streams %.1f MB per block at 81 partitions (floor %.4f) and %.1f MB at 156 (floor %.4f)\n\n",
                bandwidth * 1e-9, 81 * 16 * 4096 * 1e-6, macFloor(81), 156 * 16 * 4096 * 1e-6, macFloor(156));

    std::printf("%-58s %12s %10s %8s\n", "goal", "this run", "goal", "");
    goal("tube stage alone / Dragonfly Plate (same run)", get("tube stage") / d512, 1.2, "x");
    goal("rest of the chain / Dragonfly Plate (same run)", rest / d512, 0.6, "x");
    goal("whole plug-in, block 512, default Length / Dragonfly", get("lustrana 512") / d512, 4.0, "x");
    goal("whole plug-in, block 512, Length 1 / Dragonfly", get("lustrana 512 length 1") / d512, 5.5, "x");
    if (before())
        std::printf("    before: %.2f x and %.2f x\n", get("before 512") / d512, get("before 512 length 1") / d512);
    const double lsp = std::isnan(get("lsp 512")) ? quotedLsp : get("lsp 512");
    goal("whole plug-in, block 512, default Length / LSP (same run)", get("lustrana 512") / lsp, 1.0, "x");
    goal("whole plug-in, block 512, Length 1 / LSP (same run)", get("lustrana 512 length 1") / lsp, 1.0, "x");
    if (before())
        std::printf("    before: %.2f x and %.2f x\n", get("before 512") / lsp, get("before 512 length 1") / lsp);
    goal("convolution / plain mac+fft (same run)", get("convolver") / p, 1.3, "x");
    goal("convolution / zita uniform 2048 (same run)", get("convolver") / z, 1.0, "x");
    goal("convolver, 156 partitions / zita uniform 2048 (same run)", get("convolver length 1") / z, 0.45, "x");
    if (before())
        goal("convolver, 81 partitions / the earlier build's (same run)",
             get("convolver default") / beforeConvolverDefault(), 0.6, "x");
    else
        std::printf("    (convolver at 81 partitions against the earlier build: run with --before=OLD.so)\n");
    goal("whole plug-in, block 512, default Length / LSP Impulse Reverb", get("lustrana 512") / get("lsp 512"),
         1.0, "x");
    {
        // The partition scheme, from this run's figures: a level of partitions of r hops takes
        // over the impulse from (2r - 1) hops on (its transforms are spread over the r hops
        // before its output is due) and saves (1 - 1/r) of the multiply-accumulate there, at
        // the cost of its own transforms. A second level of r2 hops above one of r1 saves
        // (1/r1 - 1/r2) of it from (2 r2 - 1) hops on.
        const double perPartition = (get("uniform length 1") - get("uniform default")) / (156 - 81);
        std::printf("    partition scheme in use: %s\n", QS_ConvolverP::kSchemeName);
        std::printf("    the uniform partitions alone (same run): %.5f at 81 partitions, %.5f at 156; "
                    "with the tail %.2f x and %.2f x of that\n", get("uniform default"), get("uniform length 1"),
                    get("convolver default") / get("uniform default"),
                    get("convolver length 1") / get("uniform length 1"));
        std::printf("    multiply-accumulate %.2e per 2048-sample partition, transforms %.5f for the 2048 "
                    "partitions\n", perPartition, get("fft 4096"));
        for (int r : {4, 8, 16}) {
            const double fft = get("fft " + std::to_string(4096 * r));
            const double breakEven = (2 * r - 1) + fft / (perPartition * (1.0 - 1.0 / r));
            std::printf("    a tail of %5d-sample partitions: transforms %.5f, pays beyond %.0f partitions "
                        "(Length 1 has 156 at 44.1 kHz, 341 at 96 kHz)\n", 2048 * r, fft, breakEven);
        }
        const double second = 31 + get("fft 65536") / (perPartition * (1.0 / 4 - 1.0 / 16));
        std::printf("    a second level of 32768-sample partitions above the 8192 ones: pays beyond %.0f "
                    "partitions\n", second);
    }
    goal("worst call, blocks 32 and 64, swaps and Length changes (own cost)", calls.intrinsicWorstCpu(), 250, "us");
    goal("p99 call, block 64, swaps and Length changes (own cost)", calls.intrinsicP99At64(), 80, "us");
    std::printf("    paced in real time on this machine: worst call %.1f us, p99 at block 64 %.1f us (thread CPU)\n",
                calls.worstCpu(), calls.p99At64());
    callLines("this build:", calls);
    if (before())
        callLines("before:", callsBefore);
    std::printf("    Dragonfly block 64: p99 %.1f us CPU, %.1f us wall\n", dragonflyCalls.p99CpuUs,
                dragonflyCalls.p99WallUs);
    goal("synthesis + loadImpulse, default Length (CPU, via host)", hostSynthDefault, 20, "ms");
    goal("synthesis + loadImpulse, Length 1 (CPU, via host)", hostSynthLong, 40, "ms");
    std::printf("    the engine driven directly: CPU %.1f ms and %.1f ms (polling the request every 2 ms), "
                "its own wall clock %.1f ms and %.1f ms\n", synthDefault.cpuMs, synthLong.cpuMs,
                synthDefault.wallMs, synthLong.wallMs);
    if (before())
        std::printf("    before, through the host: %.1f ms and %.1f ms\n", beforeSynthDefault, beforeSynthLong);
    goal("construction, first instance of the process", firstMs, 100, "ms");
    goal("construction, further instances (median)", median(construct), 10, "ms");
    std::printf("    switching on (effMainsChanged: first impulse, tube warm-up): median %.1f ms\n", median(resume));
    goal("resident memory per instance, default Length", (double)(rssTwo - rssOne) / 1024.0, 25, "MB");
    std::printf("    the first instance with the process's shared tables: %.1f MB\n",
                (double)(rssOne - rssStart) / 1024.0);
    goal("silent tail after a loud burst / signal (worst second)", tailRatio, 1.15, "x");
    std::printf("    (an hour of audio through one instance: plugin_bench --soak)\n");
    std::fflush(stdout);
    return 0;
}

// ---- Google Benchmark cases, for closer looks ----------------------------------------------

void perAudioSecond(benchmark::State& state, int samples)
{
    state.counters["cpu_s_per_audio_s"] = benchmark::Counter(
        (double)samples / kRate, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_Lustrana(benchmark::State& state)
{
    auto s = lustranaStream(lustrana(), (int)state.range(0), state.range(1) ? 1.0f : kDefaultLength);
    for (auto _ : state)
        s->run(s->block);
    perAudioSecond(state, s->block);
}
BENCHMARK(BM_Lustrana)->ArgsProduct({{64, 512, 4096}, {0}})->Args({512, 1})->Unit(benchmark::kMicrosecond);

void BM_Dragonfly(benchmark::State& state)
{
    if (!dragonfly()) {
        state.SkipWithError("dragonfly-reverb-vst is not installed");
        return;
    }
    auto s = effectStream(*dragonfly(), (int)state.range(0));
    for (auto _ : state)
        s->run(s->block);
    perAudioSecond(state, s->block);
}
BENCHMARK(BM_Dragonfly)->Arg(64)->Arg(512)->Arg(4096)->Unit(benchmark::kMicrosecond);

void BM_ConvolverShare(benchmark::State& state)
{
    auto share = std::make_unique<ConvolverShare>((int)state.range(0));
    for (auto _ : state)
        share->block();
    perAudioSecond(state, 2048);
}
BENCHMARK(BM_ConvolverShare)->Arg(kAnchorImpulse)->Arg(kDefaultImpulse)->Unit(benchmark::kMicrosecond);

void BM_TubeStage(benchmark::State& state)
{
    auto tube = std::make_unique<TubeShare>();
    for (auto _ : state)
        tube->block();
    perAudioSecond(state, 2048);
}
BENCHMARK(BM_TubeStage)->Unit(benchmark::kMicrosecond);

void BM_Synthesis(benchmark::State& state)
{
    for (auto _ : state) {
        Synthesis s = synthesisTime(state.range(0) ? 1.0f : kDefaultLength, 1);
        state.SetIterationTime(s.cpuMs * 1e-3);
    }
}
BENCHMARK(BM_Synthesis)->Arg(0)->Arg(1)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    int rounds = 7;
    double seconds = 0.25;
    int soakMinutes = 0;
    bool gbench = false;
    bool callsOnly = false;
    for (int i = 1; i < argc; i++) {
        if (std::strncmp(argv[i], "--rounds=", 9) == 0)
            rounds = std::max(1, std::atoi(argv[i] + 9));
        else if (std::strncmp(argv[i], "--seconds=", 10) == 0)
            seconds = std::max(0.01, std::atof(argv[i] + 10));
        else if (std::strncmp(argv[i], "--before=", 9) == 0)
            beforePath = argv[i] + 9;
        else if (std::strcmp(argv[i], "--calls") == 0)
            callsOnly = true;
        else if (std::strcmp(argv[i], "--soak") == 0)
            soakMinutes = 60;
        else if (std::strncmp(argv[i], "--soak=", 7) == 0)
            soakMinutes = std::max(2, std::atoi(argv[i] + 7));
        else if (std::strncmp(argv[i], "--benchmark", 11) == 0)
            gbench = true;
    }
    if (soakMinutes > 0) {
        std::printf("Lustrana, %d minutes of audio through one instance, rendered offline, block 512\n\n",
                    soakMinutes);
        return reportSoak(soak(lustrana(), soakMinutes)) ? 0 : 1;
    }
    if (callsOnly) {
        CallSet c = measureCalls(lustrana());
        measureIntrinsic(c);
        callLines("this build:", c);
        if (before())
            callLines("before:", measureCalls(*before()));
        return 0;
    }
    if (!gbench)
        return runSummary(rounds, seconds);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
