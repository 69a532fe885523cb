#include "dsp/QS_ConvolverP.h"

#include "dsp/RealFft.h"
#include "dsp/ComplexMac.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>
#include <utility>

namespace {

constexpr size_t kPage = 4096;
// The products of the partitions older than the newest input do not need that input: they
// are summed in slices spread over the hop (this many slice points, the first and the last
// left out), so that the call which carries the block step only transforms, adds the newest
// partition and transforms back. A loaded
// impulse is summed so too, from the slice that first sees it: then it takes over at the
// coming boundary, unless that slice comes in the hop's second half (it waits a block).
constexpr int kSlices = 32;
constexpr int kRowPadding = 16;   // floats; keeps rows 64-byte aligned and off a 16 KiB stride
// The tail's work in units of about a third of a microsecond: a piece of one of its transforms
// is one, a tail partition's products over all its bins (per channel) kRowUnits. The products
// are summed a range of kTailChunk bins at a time over all partitions, so that the range of
// the sum stays in the cache. The units of a tail block are spread evenly over the slices of
// its hops.
constexpr int kRowUnits = 7;
constexpr int kTailChunk = 256;
enum TailKind { kForward, kProducts, kInverse };

size_t pageRound(size_t bytes) { return (bytes + kPage - 1) / kPage * kPage; }

long long wrap(long long at, long long length) { return ((at % length) + length) % length; }

} // namespace

QS_ConvolverP::QS_ConvolverP(const int& impulseLength_, int fftSize_, const float& inputLeft,
                             const float& inputRight)
    : impulseLength(impulseLength_), input{&inputLeft, &inputRight}, fftSize(fftSize_),
      half(fftSize_ / 2), hop(fftSize_ - fftSize_ / 2), stride(0), storage(nullptr),
      storageBytes(0), inPos(0), frontCount(0), validRows(0), historyIndex{}, dither(1e-24),
      processFft(nullptr), mac(spectrumMacRows()), macInput{}, macImpulse{}, macAdd(spectrumMacAdd()), sliceLength(1),
      firstSliceAt(0), lastSliceAt(0), nextSliceAt(0),
      nextPartitions(0), partialDone(1), partialEnd(1), tailServes(false), tailServedLast(false),
      partialValid(false), partialBack(false), backwards(false), nextInput{}, nextImpulse{},
      tailHop(kTailHops * (fftSize_ - fftSize_ / 2)), tailStride(0), blocks(0), frontGeneration(0), tailEnabled(true),
      frontTailCount(0), tailRingLength(1), tailValid(0), tailIndex{}, resultGeneration{~0u, ~0u},
      resultUsable{false, false}, tailFft(nullptr), macRange(spectrumMacRange()), tailSteps{}, tailStepCount(0),
      tailStepAt(0), tailPieceAt(0), tailUnits(0), tailUnitsDone(0), tailSlices(1), tailSliceAt(0), tailChunk(1),
      tailChunkUnits(1), tailGeneration(0),
      tailPartitions(0), tailBuffer(0), tailHistoryAt(0), tailRowsIn{}, tailRowsImpulse{}, backCount(0),
      backTailCount(0), loadFft(nullptr), loadTailFft(nullptr), loadRow(nullptr), loadTailRow(nullptr),
      channels{}, impulseReady(false)
{
    if (fftSize < 16 || fftSize > kMaxFftSize || (fftSize & (fftSize - 1)) != 0)
        throw std::invalid_argument("QS_ConvolverP transform length");

    stride = static_cast<size_t>(fftSize) + kRowPadding;
    tailStride = 2 * static_cast<size_t>(tailHop) + kRowPadding;
    const size_t impulseBytes = pageRound(sizeof(float) * kImpulseCapacity);
    const size_t rowsBytes = pageRound(sizeof(float) * stride * kMaxPartitions);
    const size_t rowBytes = pageRound(sizeof(float) * stride);
    const size_t entriesBytes = pageRound(sizeof(float) * kMaxPartitions);
    const size_t tailRowsBytes = pageRound(sizeof(float) * tailStride * kMaxTailPartitions);
    const size_t tailRowBytes = pageRound(sizeof(float) * tailStride);
    const size_t historyBytes = pageRound(sizeof(float) * 4 * static_cast<size_t>(tailHop));
    const size_t channelBytes = 2 * impulseBytes + 3 * rowsBytes + 4 * rowBytes + 3 * entriesBytes +
                                3 * tailRowsBytes + 3 * tailRowBytes + historyBytes;
    storageBytes = 2 * channelBytes + rowBytes + tailRowBytes;

    // Anonymous memory arrives zero-filled and untouched; a page becomes resident only when
    // it is first written, so only the partitions in use cost memory.
    void* mapping = mmap(nullptr, storageBytes, PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED)
        throw std::bad_alloc();
    storage = mapping;

    char* next = static_cast<char*>(storage);
    auto carve = [&next](size_t bytes) {
        float* block = reinterpret_cast<float*>(next);
        next += bytes;
        return block;
    };
    for (Channel& ch : channels) {
        ch.impulse[0] = carve(impulseBytes);
        ch.impulse[1] = carve(impulseBytes);
        ch.spectra[0] = carve(rowsBytes);
        ch.spectra[1] = carve(rowsBytes);
        ch.inputSpectra = carve(rowsBytes);
        ch.inputRow = carve(rowBytes);
        ch.accumulator = carve(rowBytes);
        ch.outputRow = carve(rowBytes);
        ch.partial = carve(rowBytes);
        ch.nyquistIn = carve(entriesBytes);
        ch.nyquistImpulse[0] = carve(entriesBytes);
        ch.nyquistImpulse[1] = carve(entriesBytes);
        ch.tailSpectra[0] = carve(tailRowsBytes);
        ch.tailSpectra[1] = carve(tailRowsBytes);
        ch.tailInput = carve(tailRowsBytes);
        ch.tailSum = carve(tailRowBytes);
        ch.tailOut[0] = carve(tailRowBytes);
        ch.tailOut[1] = carve(tailRowBytes);
        ch.history = carve(historyBytes);
        ch.continuityOffset = 0.0f;
        ch.lastRaw = 0.0f;
        ch.dcPreviousIn = 0.0f;
        ch.dcPreviousOut = 0.0f;
        ch.dcCoefficient = 0.996f;
        ch.out = 0.0f;
    }
    loadRow = carve(rowBytes);
    loadTailRow = carve(tailRowBytes);

    try {
        processFft = new RealFft(fftSize);
        loadFft = new RealFft(fftSize);
        tailFft = new RealFft(2 * tailHop);
        loadTailFft = new RealFft(2 * tailHop);
    } catch (...) {
        delete processFft;
        delete loadFft;
        delete tailFft;
        munmap(storage, storageBytes);
        throw;
    }
    for (int i = 0; i < kMaxTailPartitions; ++i)
        tailIndex[i] = i;

    for (int i = 0; i < kMaxPartitions; ++i)
        historyIndex[i] = i;
    inPos = hop;
    sliceLength = std::max(hop / kSlices, 1);
    // The slices keep clear of the block step: neither the first nor the last slice point of
    // a hop is used when there are enough of them, so the call that carries the block step
    // carries no slice as well, as long as calls are no longer than a slice.
    const int slices = hop / sliceLength;
    firstSliceAt = hop + (slices >= 3 ? sliceLength : 0);
    lastSliceAt = hop + (slices >= 3 ? slices - 2 : slices - 1) * sliceLength;
    nextSliceAt = firstSliceAt;
    // Empty start: a ring of 100000 samples' worth of zero partitions, silent until the
    // first impulse is swapped in.
    frontCount = std::min(100000 / half, kMaxPartitions);
}

QS_ConvolverP::~QS_ConvolverP()
{
    delete processFft;
    delete loadFft;
    delete tailFft;
    delete loadTailFft;
    munmap(storage, storageBytes);
}

float* QS_ConvolverP::outputCell(int channel)
{
    return &channels[channel == 0 ? 0 : 1].out;
}

float*& QS_ConvolverP::impulseBufferRef(int channel)
{
    return channels[channel == 1 ? 1 : 0].impulse[1];
}

void QS_ConvolverP::processSample()
{
    const int p = inPos;
    dither = -dither;
    for (int c = 0; c < 2; ++c) {
        Channel& ch = channels[c];
        const float raw = ch.continuityOffset + ch.outputRow[p];
        // DC blocker y = 0.996 y1 + x - x1, with the flipping 1e-24 against denormals
        const double y = static_cast<double>(ch.dcCoefficient * ch.dcPreviousOut) + dither +
                         static_cast<double>(raw - ch.dcPreviousIn);
        ch.dcPreviousIn = raw;
        ch.dcPreviousOut = static_cast<float>(y);
        ch.out = ch.dcPreviousOut;
        ch.lastRaw = raw;
        ch.inputRow[p] = *input[c];
    }
    if (p == nextSliceAt) {
        accumulateSlice((p - hop) / sliceLength);
        tailSlice();
        nextSliceAt = p + sliceLength <= lastSliceAt ? p + sliceLength : fftSize;
    }
    if (++inPos < fftSize)
        return;
    blockStep();
}

void QS_ConvolverP::accumulateSlice(int slice)
{
    const int slices = hop / sliceLength;
    const int slicesLeft = (lastSliceAt - hop) / sliceLength - slice + 1;
    // The loader leaves the back set alone while it waits for its swap (acquire).
    if (!partialBack && 2 * slice < slices && impulseReady.load(std::memory_order_acquire))
        startPartial(1);
    if (!partialValid || partialDone >= partialEnd)
        return;
    // the rows left, spread evenly over the slices left
    const int rows = (partialEnd - partialDone + slicesLeft - 1) / slicesLeft;
    for (int c = 0; c < 2; ++c)
        macAdd(channels[c].partial, nextInput[c] + partialDone, nextImpulse[c] + partialDone, rows, half);
    partialDone += rows;
}

void QS_ConvolverP::startPartial(int set)
{
    // Set 1 (the back set) as it will be after its swap: its own count and ring length.
    const int count = set == 0 ? frontCount : backCount;
    nextPartitions = std::min(validRows + 1, count);
    // the tail takes partitions kHeadPartitions .. kTailEnd-1 where its results for the next
    // block are the uniform sum's; a loaded impulse waiting for its swap has no tail results yet
    tailServes = set == 0 && tailReadyForNextBlock();
    const int skipped = tailServes ? std::min(nextPartitions, static_cast<int>(kTailEnd)) - kHeadPartitions : 0;
    partialEnd = nextPartitions - skipped;
    // Every other block runs through the partitions backwards: the rows read last in one
    // block are read first in the next, while they are still in the cache. (The sum's order
    // alternates with it; the difference is single-precision rounding.)
    if (set == 0)
        backwards = !backwards;
    for (int c = 0; c < 2; ++c) {
        Channel& ch = channels[c];
        std::memset(ch.partial, 0, sizeof(float) * fftSize);
        for (int k = 1; k < partialEnd; ++k) {
            const int j = backwards ? partialEnd - k : k;
            const int i = j < kHeadPartitions ? j : j + skipped;
            nextInput[c][k] = row(ch.inputSpectra, historyIndex[i]);
            nextImpulse[c][k] = row(ch.spectra[set], i);
        }
    }
    partialDone = 1;
    partialValid = true;
    partialBack = set == 1;
}

void QS_ConvolverP::blockStep()
{
    ++blocks;
    // 1. A loaded impulse takes over at this boundary if this hop's partial sums were made
    // with it (or there are none to keep). The input ring keeps its order, so the new impulse
    // meets the same past input as the old one did; a longer ring grows into rows that only
    // count once they have received input (validRows).
    if ((partialBack || !partialValid) && impulseReady.load(std::memory_order_acquire))
        swapImpulse();
    validRows = std::min(validRows + 1, ringLength());
    const int partitions = std::min(validRows, frontCount);
    // Normally the older partitions were summed during the hop and only the newest is added
    // here; the tail partitions were summed in the tail's own blocks when it serves.
    const bool partialPath = partialValid && nextPartitions == partitions && partitions > 0;
    const bool serve = partialPath && tailServes;

    const int current = historyIndex[0];
    const float scale = 1.0f / static_cast<float>(fftSize);   // what rescale multiplies by
    for (Channel& ch : channels) {
        const int c = static_cast<int>(&ch - channels);
        // 2. spectrum of the newest input row into the ring (older input rows are not kept:
        // only their spectra are used again)
        float* const newest = row(ch.inputSpectra, current);
        processFft->forward(newest, ch.inputRow);
        ch.nyquistIn[current] = newest[half];

        // 3., 4. sum of the partition products, DC and Nyquist dropped; rows never written
        // since a ring change (validRows) hold no input yet and are skipped.
        // (The partial sums take the newest partition in place: the next hop's startPartial
        // clears them anyway.)
        const float* spectrum = ch.accumulator;
        if (partialPath) {
            if (partialDone < partialEnd)
                macAdd(ch.partial, nextInput[c] + partialDone, nextImpulse[c] + partialDone,
                       partialEnd - partialDone, half);
            const float* newestInput = newest;
            const float* newestImpulse = row(ch.spectra[0], 0);
            macAdd(ch.partial, &newestInput, &newestImpulse, 1, half);
            ch.partial[0] = 0.0f;
            ch.partial[half] = 0.0f;
            spectrum = ch.partial;
        } else {
            for (int i = 0; i < partitions; ++i) {
                macInput[i] = row(ch.inputSpectra, historyIndex[i]);
                macImpulse[i] = row(ch.spectra[0], i);
            }
            mac(ch.accumulator, macInput, macImpulse, partitions, half);
        }

        // 5. back to time (the inverse writes the whole row): entries hop .. fftSize-1 are
        // the next block's output
        processFft->inverse(spectrum, ch.outputRow);
        for (int i = hop - 1; i < fftSize; ++i)                    // the entries read
            ch.outputRow[i] *= scale;

        // 5a. the tail's share of the entries read: its results for their times, less the
        // Nyquist term the uniform sum would have dropped with them
        if (serve) {
            double nyquist = 0.0;
            for (int i = kHeadPartitions; i < std::min(partitions, static_cast<int>(kTailEnd)); ++i)
                nyquist += static_cast<double>(ch.nyquistIn[historyIndex[i]]) * ch.nyquistImpulse[0][i];
            const float q = static_cast<float>(nyquist) * scale;
            const float tailScale = 1.0f / static_cast<float>(2 * tailHop);
            const long long first = static_cast<long long>(blocks) * hop - 1;   // entry hop - 1
            auto tailAt = [&](long long t) {
                return ch.tailOut[(t / tailHop - 1) & 1] + tailHop + t % tailHop;
            };
            ch.outputRow[hop - 1] += *tailAt(first) * tailScale + ((hop - 1) & 1 ? q : -q);
            const float* tail = tailAt(first + 1);
            for (int i = hop; i < fftSize; ++i)
                ch.outputRow[i] += tail[i - hop] * tailScale + (i & 1 ? q : -q);
        }

        // 6. the new block starts where the old one ended, whatever changed in between
        ch.continuityOffset = ch.lastRaw - ch.outputRow[hop - 1];
    }
    tailServedLast = serve;

    // 7. rotate the ring of the first ringLength() rows: the oldest row takes the new input
    const int last = ringLength() - 1;
    const int oldest = historyIndex[last];
    std::memmove(historyIndex + 1, historyIndex, sizeof(int) * last);
    historyIndex[0] = oldest;
    // what the oldest row held is gone: should the ring grow later, that row counts again
    // only once it holds new input
    validRows = std::min(validRows, last);

    // 8. the hop just transformed goes to the tail's history; the new input row starts with it
    const long long at = wrap(static_cast<long long>(blocks - 1) * hop, 4LL * tailHop);
    for (Channel& ch : channels) {
        std::memcpy(ch.history + at, ch.inputRow + half, sizeof(float) * hop);
        std::memcpy(ch.inputRow, ch.inputRow + half, sizeof(float) * hop);
    }
    inPos = hop;
    nextSliceAt = firstSliceAt;
    if (blocks % kTailHops == 0)
        startTailBlock();
    startPartial(0);
}

int QS_ConvolverP::tailCountFor(int partitions)
{
    if (partitions <= kHeadPartitions)
        return 0;
    return std::min((partitions - kHeadPartitions + kTailHops - 1) / kTailHops, static_cast<int>(kMaxTailPartitions));
}

bool QS_ConvolverP::tailReadyForNextBlock() const
{
    // The uniform sum would take every partition of the front impulse, or skip only rows of
    // the silence before the first block (no row of real input was dropped yet); and the
    // results for the times of the entries the next block step reads (from the last sample of
    // this hop on) were made with this impulse from a ring that holds the same input.
    if (!tailEnabled || frontTailCount == 0)
        return false;
    if (nextPartitions != frontCount && static_cast<unsigned long long>(validRows) + 1 < blocks + 1)
        return false;
    const long long next = static_cast<long long>(blocks + 1) * hop;
    for (long long t : {next - 1, next}) {
        const long long block = t / tailHop - 1;
        if (block < 0 || !resultUsable[block & 1] || resultGeneration[block & 1] != frontGeneration)
            return false;
    }
    return true;
}

void QS_ConvolverP::startTailBlock()
{
    // A block's work ends in the slices before the step that starts the next (tailSlices
    // counts them exactly); should any be left, it is finished here.
    while (runTailStep(1 << 30)) {
    }
    if (!tailEnabled) {
        tailStepCount = 0;
        tailValid = 0;
        return;
    }

    // The ring of tail input spectra follows the front impulse's partitions as the uniform
    // ring does (the empty start's too, so that a first impulse finds the input the uniform
    // ring kept): the oldest row takes this block's spectrum, rows that come back after the
    // ring grew count only once they hold new input.
    tailRingLength = std::max(tailCountFor(frontCount), 1);
    tailValid = std::min(tailValid, tailRingLength);
    const int oldest = tailIndex[tailRingLength - 1];
    std::memmove(tailIndex + 1, tailIndex, sizeof(int) * (tailRingLength - 1));
    tailIndex[0] = oldest;
    tailValid = std::min(tailValid + 1, tailRingLength);

    const long long block = static_cast<long long>(blocks) / kTailHops;   // this block ends now
    tailBuffer = static_cast<int>(block & 1);
    tailGeneration = frontGeneration;
    tailPartitions = frontTailCount;
    // rows never written hold the spectra of the silence before the first block: as long as
    // no row of real input was dropped, a ring that is still filling holds all the input
    const bool usable = tailPartitions > 0 && (tailValid >= tailPartitions || tailValid >= block);
    tailChunk = std::min(kTailChunk, tailHop);
    tailChunkUnits = std::max(1, (kRowUnits * tailPartitions * tailChunk + tailHop - 1) / tailHop);
    resultGeneration[tailBuffer] = frontGeneration;
    resultUsable[tailBuffer] = usable;
    tailHistoryAt = wrap(block * tailHop - 2LL * tailHop, 4LL * tailHop);

    // the input spectra always (the ring needs them); products and inverse transforms only for
    // a result that can serve
    const int pieces = tailFft->pieces();
    tailStepCount = 0;
    tailUnits = 0;
    for (int c = 0; c < 2; ++c) {
        tailSteps[tailStepCount++] = {kForward, c, 0, pieces};
        tailUnits += pieces;
    }
    if (usable) {
        for (int c = 0; c < 2; ++c) {
            for (int i = 0; i < tailPartitions; ++i) {
                tailRowsIn[c][i] = tailRow(channels[c].tailInput, tailIndex[i]);
                tailRowsImpulse[c][i] = tailRow(channels[c].tailSpectra[0], i);
            }
            tailSteps[tailStepCount++] = {kProducts, c, 0, tailHop / tailChunk};
            tailUnits += tailHop / tailChunk * tailChunkUnits;
        }
        for (int c = 0; c < 2; ++c) {
            tailSteps[tailStepCount++] = {kInverse, c, 0, pieces};
            tailUnits += pieces;
        }
    }
    tailStepAt = 0;
    tailPieceAt = 0;
    tailUnitsDone = 0;
    tailSliceAt = 0;
    const int slicesPerHop = (lastSliceAt - firstSliceAt) / sliceLength + 1;
    tailSlices = kTailHops * slicesPerHop;
}

void QS_ConvolverP::tailSlice()
{
    if (tailStepAt >= tailStepCount)
        return;
    tailSliceAt = std::min(tailSliceAt + 1, tailSlices);
    const int target = static_cast<int>(static_cast<long long>(tailUnits) * tailSliceAt / tailSlices);
    while (tailUnitsDone < target && runTailStep(target - tailUnitsDone)) {
    }
}

bool QS_ConvolverP::runTailStep(int units)
{
    if (tailStepAt >= tailStepCount)
        return false;
    TailStep& step = tailSteps[tailStepAt];
    Channel& ch = channels[step.channel];
    const int from = tailPieceAt;
    int to = from;
    // A swap since the block started makes its products and inverse transforms worthless
    // (and its impulse rows are the loader's again): they are skipped.
    const bool stale = step.kind != kForward && tailGeneration != frontGeneration;
    if (stale) {
        to = step.last;
        tailUnitsDone += (step.kind == kProducts ? tailChunkUnits : 1) * (to - from);
    } else if (step.kind == kForward) {
        to = std::min(step.last, from + std::max(units, 1));
        tailFft->forwardPieces(tailRow(ch.tailInput, tailIndex[0]), ch.history + tailHistoryAt,
                               ch.history + wrap(tailHistoryAt + tailHop, 4LL * tailHop), from, to);
        tailUnitsDone += to - from;
    } else if (step.kind == kProducts) {
        const int c = step.channel;
        to = std::min(step.last, from + std::max(units / tailChunkUnits, 1));
        const int begin = from * tailChunk, end = to * tailChunk;
        std::memset(ch.tailSum + begin, 0, sizeof(float) * (end - begin));
        std::memset(ch.tailSum + tailHop + begin, 0, sizeof(float) * (end - begin));
        macRange(ch.tailSum, tailRowsIn[c], tailRowsImpulse[c], tailPartitions, tailHop, begin, end);
        if (to == step.last) {
            // the kernel multiplies DC and Nyquist as one complex number: both are real
            double dc = 0.0, nyquist = 0.0;
            for (int i = 0; i < tailPartitions; ++i) {
                dc += static_cast<double>(tailRowsIn[c][i][0]) * tailRowsImpulse[c][i][0];
                nyquist += static_cast<double>(tailRowsIn[c][i][tailHop]) * tailRowsImpulse[c][i][tailHop];
            }
            ch.tailSum[0] = static_cast<float>(dc);
            ch.tailSum[tailHop] = static_cast<float>(nyquist);
        }
        tailUnitsDone += tailChunkUnits * (to - from);
    } else {
        to = std::min(step.last, from + std::max(units, 1));
        tailFft->inversePieces(ch.tailSum, ch.tailOut[tailBuffer], from, to);
        tailUnitsDone += to - from;
    }
    tailPieceAt = to;
    if (to >= step.last) {
        ++tailStepAt;
        tailPieceAt = 0;
    }
    return tailStepAt < tailStepCount;
}

void QS_ConvolverP::loadImpulse()
{
    backCount = std::clamp(impulseLength / half, 0, kMaxPartitions);
    backTailCount = tailCountFor(backCount);
    // loadRow's and loadTailRow's second halves are never written: the zero padding of the
    // linear convolution.
    for (Channel& ch : channels) {
        const float* source = ch.impulse[1];
        for (int p = 0; p < backCount; ++p) {
            const float* part = source + static_cast<size_t>(p) * half;
            for (int k = 0; k < half; ++k)
                loadRow[k] = part[k] * kImpulseScale;
            float* spectrum = row(ch.spectra[1], p);
            loadFft->forward(spectrum, loadRow);
            ch.nyquistImpulse[1][p] = spectrum[half];
        }
        // the same samples in the tail's partitions, the last one ending with the impulse
        for (int p = 0; p < backTailCount; ++p) {
            const size_t first = static_cast<size_t>(kHeadPartitions + kTailHops * p) * half;
            const int used = std::min(tailHop, static_cast<int>(static_cast<size_t>(backCount) * half - first));
            for (int k = 0; k < used; ++k)
                loadTailRow[k] = source[first + k] * kImpulseScale;
            std::fill(loadTailRow + used, loadTailRow + tailHop, 0.0f);
            loadTailFft->forward(tailRow(ch.tailSpectra[1], p), loadTailRow);
        }
    }
    impulseReady.store(true, std::memory_order_release);
}

bool QS_ConvolverP::adoptImpulse()
{
    if (!impulseReady.load(std::memory_order_acquire))
        return false;
    swapImpulse();
    partialValid = false;   // the next block step sums every partition of the new impulse
    return true;
}

void QS_ConvolverP::clearSignal()
{
    for (Channel& ch : channels) {
        std::memset(ch.inputRow, 0, sizeof(float) * fftSize);
        std::memset(ch.accumulator, 0, sizeof(float) * fftSize);
        std::memset(ch.outputRow, 0, sizeof(float) * fftSize);
        std::memset(ch.partial, 0, sizeof(float) * fftSize);
        ch.continuityOffset = 0.0f;
        ch.lastRaw = 0.0f;
        ch.dcPreviousIn = 0.0f;
        ch.dcPreviousOut = 0.0f;
        ch.out = 0.0f;
        // (the tail's results need no clearing: none counts before new ones are made)
        std::memset(ch.history, 0, sizeof(float) * 4 * static_cast<size_t>(tailHop));
    }
    // No row of the ring holds input any more; the permutation and the summing order start
    // as after construction, so the sums round as a fresh convolver's do.
    validRows = 0;
    for (int i = 0; i < kMaxPartitions; ++i)
        historyIndex[i] = i;
    // Nor does a row of the tail's ring. The block count runs on: the tail's rows still hold
    // their old spectra, which only the silence before a first block may stand for, so the
    // tail serves again once its ring holds new input throughout (the uniform partitions
    // cover its range until then). The block in progress is dropped with its results.
    tailValid = 0;
    for (int i = 0; i < kMaxTailPartitions; ++i)
        tailIndex[i] = i;
    resultGeneration[0] = resultGeneration[1] = ~0u;
    resultUsable[0] = resultUsable[1] = false;
    tailStepCount = tailStepAt = tailPieceAt = 0;
    tailUnits = tailUnitsDone = tailSliceAt = 0;
    tailServes = false;
    tailServedLast = false;
    inPos = hop;
    nextSliceAt = firstSliceAt;
    dither = 1e-24;
    nextPartitions = 0;
    partialDone = 1;
    partialValid = false;
    partialBack = false;
    backwards = false;
}

void QS_ConvolverP::swapImpulse()
{
    for (Channel& ch : channels) {
        std::swap(ch.impulse[0], ch.impulse[1]);
        std::swap(ch.spectra[0], ch.spectra[1]);
        std::swap(ch.nyquistImpulse[0], ch.nyquistImpulse[1]);
        std::swap(ch.tailSpectra[0], ch.tailSpectra[1]);
    }
    std::swap(frontCount, backCount);
    std::swap(frontTailCount, backTailCount);
    ++frontGeneration;   // tail results made with the old impulse serve no more
    tailServes = false;
    // partial sums made with the old impulse are of no use any more
    partialValid = partialValid && partialBack;
    partialBack = false;
    impulseReady.store(false, std::memory_order_release);
}
