// QS_ConvolverP: partitioned overlap-save stereo convolver (transform 4096, partitions and hop
// of 2048, at most 394 partitions), driven one sample at a time. The wet output is one hop late
// and scaled by 0.05; a DC blocker follows the convolution. A loaded impulse takes over at the
// boundary after the hop whose first half saw it: its older partitions are summed in slices
// during that hop, as every block's are, so no call carries a whole sum.
//
// The tail: from partition kHeadPartitions on, for up to kMaxTailPartitions of them, the
// impulse is also held in partitions of kTailHops hops (transforms of twice that), which take
// over the sum there (beyond them, the uniform partitions go on as they are): their input
// spectra, products and inverse transforms for a tail block are spread over the slices of the
// kTailHops hops after it, so no call carries a whole large transform, and each result is due
// at the boundary where those hops end. The output is the uniform partitions' within rounding,
// Nyquist bin of every block dropped included: the tail's share of that bin is taken from the
// rows' Nyquist entries and removed as the uniform sum would remove it. Where the tail's results
// were not made with the impulse in use, or from input the uniform ring still holds (after a
// swap, until the tail's pipeline has been refilled with the new impulse; while the ring grows
// again), the uniform partitions cover the tail as they always did.
//
// Lifecycle: everything is allocated by the constructor, the large arrays as one anonymous
// mapping of zero pages that only become resident when written, so resident memory follows
// the partitions in use. [audio thread] processSample, which runs the block step and, at a
// block boundary, swapImpulse. [loader thread] writes the back impulse buffers through
// impulseBufferRef and calls loadImpulse (which transforms both the uniform and the tail
// partitions), but only while impulsePending() is false.
// impulseReady is the only handshake: set with release by the loader and read with acquire
// by the audio thread; cleared with release by swapImpulse and read with acquire by the loader.
#pragma once

#include "dsp/ComplexMac.h"

#include <atomic>
#include <cstddef>

class RealFft;

class QS_ConvolverP final {
public:
    static constexpr int kMaxPartitions = 394;          // usable partitions
    static constexpr int kRows = 395;                   // former row count; kMaxPartitions rows are stored
    static constexpr int kImpulseCapacity = 1600000;    // samples per impulse buffer
    static constexpr float kImpulseScale = 0.05f;       // gain applied by loadImpulse
    static constexpr int kMaxFftSize = 4096;            // largest transform the rows can hold
    static constexpr int kTailHops = 4;                 // hops per tail partition
    // Uniform partitions before the tail: a tail block's result is due kTailHops hops after
    // the block, which leaves it 2 kTailHops - 1 hops of impulse to start from.
    static constexpr int kHeadPartitions = 2 * kTailHops - 1;
    // The tail covers partitions 7 .. 262 (12 s at 44.1 kHz, 5.6 s at 96 kHz): as much as an
    // instance's mapping can hold while 20 of them fit half of a 32-bit address space.
    static constexpr int kMaxTailPartitions = 64;
    static constexpr int kTailEnd = kHeadPartitions + kTailHops * kMaxTailPartitions;
    static constexpr const char* kSchemeName =
        "7 partitions of one hop, up to 64 of 4 hops (transforms of 8 hops), then of one hop again";

    // fftSize must be a power of two from 16 to kMaxFftSize (std::invalid_argument otherwise);
    // throws std::bad_alloc when the storage cannot be mapped.
    QS_ConvolverP(const int& impulseLength, int fftSize, const float& inputLeft,
                  const float& inputRight);
    virtual ~QS_ConvolverP();
    QS_ConvolverP(const QS_ConvolverP&) = delete;
    QS_ConvolverP& operator=(const QS_ConvolverP&) = delete;

    virtual void processSample();                    // [audio thread]
    virtual float* outputCell(int channel);          // 0 left, other right
    virtual void loadImpulse();                      // [loader thread]
    virtual void swapImpulse();                      // [audio thread] at a block boundary
    // [audio thread, or any thread while processing is stopped] makes a loaded impulse
    // current at once instead of at the next block boundary; false if none was waiting.
    bool adoptImpulse();
    // [audio thread, or any thread while processing is stopped] forgets the signal: the
    // input history, the hop in progress, the partial sums, the output row and the DC
    // blocker are as after construction, so the output is silent until new input reaches
    // it. The impulse in use and a loaded one waiting for its swap stay. Writes a few rows
    // and the tail's input history only (the rings' old spectra count no more, see validRows
    // and tailValid); never allocates.
    void clearSignal();
    // [audio thread] samples until the next block step, where a loaded impulse is swapped in
    // (one loaded in the second half of a hop waits for the step after): after processing
    // this many samples the back set is free again, or after one more hop.
    int samplesToBlockStep() const { return fftSize - inPos; }
    virtual float*& impulseBufferRef(int channel);   // 1 right, other left

    // [loader thread] true while a loaded impulse still waits for its swap: the back set
    // belongs to the audio thread until then and must not be written.
    bool impulsePending() const { return impulseReady.load(std::memory_order_acquire); }

    int partitionsInUse() const { return frontCount; }   // [audio thread]
    // [audio thread] the tail partitions served the last block step's sum (tests, benchmarks)
    bool tailServed() const { return tailServedLast; }
    // [audio thread, or before processing] false: the uniform partitions cover the whole
    // impulse, as the tail does whenever it cannot serve (to compare the two: tests,
    // benchmarks). Turned on again, the tail serves once its input ring has refilled.
    void useTailPartitions(bool use) { tailEnabled = use; }
    int hopSize() const { return hop; }
    const void* storageBase() const { return storage; }  // the zero-page mapping
    size_t storageSize() const { return storageBytes; }

private:
    // The front set, the input row and spectra, the accumulator and the output row belong to
    // the audio thread; the back set (impulse[1], spectra[1]) to the loader until the swap.
    struct Channel {
        float* impulse[2];        // time-domain impulse buffers: [0] front, [1] back
        float* spectra[2];        // partition spectra, kMaxPartitions rows: [0] front, [1] back
        float* inputRow;          // transform input: the previous hop, then the new hop
        float* inputSpectra;      // kMaxPartitions rows, the ring of past input spectra
        float* accumulator;       // the block's summed spectrum
        float* outputRow;         // inverse transform of the accumulator, scaled
        float* partial;           // the next block's products of partitions 1.., summed
                                  // slice by slice during the hop
        float* nyquistIn;         // per spectrum row of the ring: its Nyquist entry
        float* nyquistImpulse[2]; // per partition of the front and back set: its Nyquist entry
        float* tailSpectra[2];    // tail partition spectra, front and back
        float* tailInput;         // kMaxTailPartitions rows, the ring of past tail input spectra
        float* tailSum;           // a tail block's summed spectrum
        float* tailOut[2];        // inverse transforms of tail blocks of even and odd number
        float* history;           // the last 4 tail blocks of input, a ring
        float continuityOffset;   // added to every raw output of the block
        float lastRaw;            // raw output of the most recent sample
        float dcPreviousIn;       // DC blocker: previous raw input
        float dcPreviousOut;      // DC blocker: previous output
        float dcCoefficient;      // DC blocker pole, 0.996
        float out;                // output cell, DC-blocked
    };

    // a step of the tail's work: one part of a block's transforms and products
    struct TailStep {
        int kind;                 // forward, products, inverse
        int channel;
        int first, last;          // pieces of the transform, or ranges of bins of the products
    };
    void blockStep();
    void startTailBlock();            // [audio thread] at every kTailHops-th block step
    void tailSlice();                 // [audio thread] the tail's share of a slice
    bool runTailStep(int units);      // runs about `units` of work; false when the block is done
    // the tail partitions' results for the block after the next step were made with the
    // impulse in use, from input the uniform ring holds
    bool tailReadyForNextBlock() const;
    static int tailCountFor(int partitions);
    void accumulateSlice(int slice);  // slice 0 … of the hop: next block's older partitions
    // the next block's rows of the front (0) or the loaded back set (1), their sum at 0
    void startPartial(int set);
    // the input ring keeps one row even while an impulse shorter than a partition is in use
    int ringLength() const { return frontCount > 0 ? frontCount : 1; }
    float* row(float* base, int r) const { return base + static_cast<size_t>(r) * stride; }
    float* tailRow(float* base, int r) const { return base + static_cast<size_t>(r) * tailStride; }

    // fixed at construction
    const int& impulseLength;         // engine's impulse length, read by loadImpulse
    const float* input[2];            // the engine's input cells
    int fftSize;                      // transform length
    int half;                         // partition length
    int hop;                          // new samples per block
    size_t stride;                    // floats between rows (transform length + padding)
    void* storage;                    // one anonymous mapping holding the large arrays
    size_t storageBytes;              // its size

    // [audio thread]
    int inPos;                        // write position in the input row
    int frontCount;                   // partitions of the front impulse
    int validRows;                    // ring positions 0.. holding spectra of real input
    int historyIndex[kMaxPartitions]; // permutation of spectrum rows; entry i < ringLength()
                                      // is the row i blocks old, the rest are free rows
    double dither;                    // ±1e-24, flips every sample
    RealFft* processFft;              // audio thread's transform
    SpectrumMacRows mac;              // multiply-accumulate kernel for this processor
    const float* macInput[kMaxPartitions];   // the block's input-spectrum rows, newest first
    const float* macImpulse[kMaxPartitions]; // the matching impulse-spectrum rows
    SpectrumMacAdd macAdd;            // accumulate-only kernel
    int sliceLength;                  // samples between two slices of the partial sums
    int firstSliceAt, lastSliceAt;    // the hop's first and last slice point (inPos)
    int nextSliceAt;                  // the next slice point, fftSize after the last
    int nextPartitions;               // partitions the next block will use (without a swap)
    int partialDone;                  // partitions 1 .. partialDone-1 are in the partial sums
    int partialEnd;                   // the partial sums cover rows 1 .. partialEnd-1 of the
                                      // next block's lists: partitions 1 .., less the tail's
    bool tailServes;                  // the tail partitions serve the next block step's sum
    bool tailServedLast;              // they served the last one
    bool partialValid;                // false after a swap: the next block sums everything
    bool partialBack;                 // the partial sums are the loaded back set's
    bool backwards;                   // this hop's partial sums run from the oldest partition
    const float* nextInput[2][kMaxPartitions];   // per channel, the next block's rows 1..
    const float* nextImpulse[2][kMaxPartitions];

    // [audio thread] the tail
    int tailHop;                      // tail partition length, kTailHops hops
    size_t tailStride;                // floats between tail rows
    unsigned long long blocks;        // block steps so far
    unsigned frontGeneration;         // counts the swaps
    bool tailEnabled;                 // useTailPartitions
    int frontTailCount;               // tail partitions of the front impulse
    int tailRingLength;               // tail input rows in the ring (at least 1): as many as the
                                      // front impulse's partitions would have
    int tailValid;                    // ring positions 0.. holding spectra of real input
    int tailIndex[kMaxTailPartitions];   // permutation of tail input rows, as historyIndex
    unsigned resultGeneration[2];     // the impulse each tail result was made with
    bool resultUsable[2];             // ... from a full ring of real input
    RealFft* tailFft;                 // the tail block in progress's transforms
    SpectrumMacRange macRange;        // the tail's products, a range of bins at a time
    // the tail block in progress
    TailStep tailSteps[6];            // its steps: forward transforms, products, inverse
    int tailStepCount;                // steps in this block (2 when its result cannot serve)
    int tailStepAt;                   // the step in progress
    int tailPieceAt;                  // the next piece or range of bins of that step
    int tailUnits;                    // the block's work in units
    int tailUnitsDone;                // ... done so far
    int tailSlices;                   // slices over which it is spread
    int tailSliceAt;                  // slices passed
    int tailChunk;                    // bins per range of the products
    int tailChunkUnits;               // the units of one range over all tail partitions
    unsigned tailGeneration;          // the impulse it uses
    int tailPartitions;               // its tail partitions
    int tailBuffer;                   // its result buffer (0, 1)
    long long tailHistoryAt;          // where its input window starts in the history ring
    const float* tailRowsIn[2][kMaxTailPartitions];      // per channel, its input rows, newest
    const float* tailRowsImpulse[2][kMaxTailPartitions]; // first, and the impulse rows

    // [loader thread] until the swap
    int backCount;                    // partitions of the back impulse
    int backTailCount;                // tail partitions of the back impulse
    RealFft* loadFft;                 // loader thread's transform
    RealFft* loadTailFft;             // ... and its tail transform
    float* loadRow;                   // zero-padded time-domain partition being transformed
    float* loadTailRow;               // the same for a tail partition

    Channel channels[2];              // left, right
    std::atomic<bool> impulseReady;   // a loaded back set waits for its swap
};
