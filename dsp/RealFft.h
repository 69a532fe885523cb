// RealFft: transform of a real row of N floats into its packed spectrum and back, for one
// power-of-two size fixed at construction.
//
// Packing: f[k] = Re X_k for k = 0..N/2, f[N/2 + k] = -Im X_k for k = 1..N/2-1, with
// X_k = sum_n x_n e^(-2 pi i k n / N). Neither direction scales; rescale() multiplies by 1/N.
//
// How: the N real samples are taken as N/2 complex ones (even samples real, odd imaginary),
// whose transform is split into 8 columns of N/16 rows: a transform down each column (radix-4
// passes, radix-2 first where the row count is an odd power of two, every row a vector of
// 8 columns, so the passes need no shuffles), a twiddle per entry, and an 8-point transform
// along each row; then the two interleaved halves are separated into the real spectrum. The
// inverse runs the separation backwards and the same complex transform with real and
// imaginary parts exchanged. Sizes below 32 use a direct sum over a table.
//
// A transform writes the object's working rows, so one object serves one thread. No allocation and no
// trigonometry during a transform. The kernels come in two builds of one source
// (RealFftBody.h), for the target's default vectors and for AVX2, chosen at construction;
// both compute every entry with the same single-precision operations, so they give the same
// bits.
//
// A transform can also run in pieces (forwardPieces, inversePieces): pieces() pieces of about
// equal work, run in order on the same rows, which must not change in between. A caller that
// spreads a large transform over many calls runs a few pieces per call.
#pragma once

// What the kernels work with, built once by the constructor.
struct RealFftPlan {
    static constexpr int kMaxPasses = 16;
    int n;                      // transform length N
    int m;                      // N/2 complex points
    int rows;                   // N/16 rows of 8 columns
    int passes;                 // column passes (radix-4, the first radix-2 when needed)
    bool firstRadix2;           // the first pass halves the rows instead of quartering them
    const float* passTwiddles[kMaxPasses];  // per pass, per butterfly group p: w1, w2, w3
                                            // (re, im each; w only for radix 2)
    const float* rowTwiddles;   // e^(-2 pi i c r / (N/2)) for row r, column c: re [8r + c],
                                // im at + N/2
    const float* halfTurn;      // cos, then sin (at + N/4 + 1), of 2 pi k / N, k = 0..N/4
    float* work[2];             // working rows: real parts, then imaginary parts at + imOffset,
                                // 16 floats of padding after every 1024 (padded())
    int imOffset;
};

// Where entry i of a working row's real (or imaginary) part lies. Without the padding the
// passes' streams, whose distances are powers of two, would meet in the same cache sets.
inline int padded(int i) { return i + 16 * (i >> 10); }

// The pieces of one transform, [first, last) of pieces(); rows as for RealFft::forwardPieces.
using RealFftForwardPieces = void (*)(const RealFftPlan& plan, float* f, const float* lowerHalf,
                                      const float* upperHalf, int first, int last);
using RealFftInversePieces = void (*)(const RealFftPlan& plan, const float* f, float* x, int first,
                                      int last);
// For lengths of 32 and more; the AVX2 build only where the processor has it.
void realFftForwardPortable(const RealFftPlan& plan, float* f, const float* lowerHalf,
                            const float* upperHalf, int first, int last);
void realFftInversePortable(const RealFftPlan& plan, const float* f, float* x, int first, int last);
void realFftForwardAvx2(const RealFftPlan& plan, float* f, const float* lowerHalf,
                        const float* upperHalf, int first, int last);
void realFftInverseAvx2(const RealFftPlan& plan, const float* f, float* x, int first, int last);

class RealFft {
public:
    static constexpr int kPiecesPerStage = 8;

    explicit RealFft(int length);   // a power of two (std::invalid_argument otherwise)
    ~RealFft();
    RealFft(const RealFft&) = delete;
    RealFft& operator=(const RealFft&) = delete;

    void forward(float* f, const float* x);  // f and x must be different rows
    void inverse(const float* f, float* x);  // inverse(forward(x)) = N x; f is not modified
    void rescale(float* row) const;          // × 1/N, last entry first

    // The same transforms in pieces. The forward one reads its input as two halves of N/2
    // samples each (lowerHalf first), which need not be adjacent.
    int pieces() const { return stages * kPiecesPerStage; }
    void forwardPieces(float* f, const float* lowerHalf, const float* upperHalf, int first, int last);
    void inversePieces(const float* f, float* x, int first, int last);

    int length() const { return plan.n; }
    // Tables and kernels for tests that run both builds on the same plan.
    const RealFftPlan& kernelPlan() const { return plan; }
    bool usesAvx2() const { return forwardKernel == realFftForwardAvx2; }

private:
    void smallForward(float* f, const float* x) const;
    void smallInverse(const float* f, float* x) const;

    RealFftPlan plan;                     // owned tables and working rows; empty below 32
    int stages;                           // passes + 2, or 1 for the direct sums
    float* tables;                        // every table of the plan in one block
    float* smallCos;                      // below 32: cos and sin of 2 pi j / N
    RealFftForwardPieces forwardKernel;   // the build of the kernels for this processor
    RealFftInversePieces inverseKernel;
};
