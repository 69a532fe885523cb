// The tube stage's block of host samples, written once and compiled twice (TubeKernel.cpp for
// the target's default vectors, TubeKernelAvx2.cpp for AVX2). Include it only there:
// everything here has internal linkage, so each build keeps its own copy.
//
// Both channels run in lockstep, left in lane 0 and right in lane 1; two rows of the network's
// matrices share a quad (lanes a, a, b, b), four share an octet. Every lane performs the same
// single-precision operations in the same order in both builds, multiplies and adds kept
// apart (no fused multiply-add): the model is chaotic, and a rounding that differed between
// the builds would show in its output. Sums are grouped so that each internal step waits for
// as little of the previous one as possible.
#pragma once

#include "core/TubeKernel.h"
#include "core/TubeTables.h"

#include <cmath>
#include <initializer_list>

#if defined(__SSE__)
#include <immintrin.h>
#endif

// The octets below pass between inlined functions of this file only; that their calling
// convention differs without AVX concerns no interface.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

namespace {

typedef TubePair Pair;
typedef TubeQuad Quad;

constexpr float kSupply = 270.0f;           // V_B, the supply voltage
constexpr int kOrder = 8;                   // the resampling low-passes
constexpr int kMaxStepsPerSample = 48;      // 192 kHz over 4 kHz; below that the clock lags
constexpr float kWarmupSteps = 192000.0f;   // one second of internal time
constexpr float kInternalStep = 1.0f / 192000.0f;
constexpr float kWarmCoefficient = 0.9999f;
constexpr int kAheadRing = 4;               // at least kTubeLead, a power of two
static_assert(kAheadRing >= kTubeLead && (kAheadRing & (kAheadRing - 1)) == 0);

// The resampling low-pass (both directions).
constexpr float kB[9] = { 0.0009299486f, -0.0005963771f, 0.002155852f, -0.0003243943f,
                          0.002212866f, -0.0003243943f, 0.002155852f, -0.0005963771f,
                          0.0009299486f };
constexpr float kA[9] = { 1.0f, -5.656637f, 15.062768f, -24.344265f, 25.960777f,
                          -18.640486f, 8.786409f, -2.4853153f, 0.32344225f };

// The network. Columns: the state s0 … s6, the tube currents i1 … i4, the upsampled input u
// and the supply V_B.
enum Column { S0, S1, S2, S3, S4, S5, S6, I1, I2, I3, I4, U, VB, kColumnCount };

// The argument voltages P1, G1 (tube 1) and P2, G2 (tube 2), from the state and currents
// before the update.
constexpr float kArgument[4][kColumnCount] = {
    { 24753.896f, -0.10415943f, 1577.5487f, 7.9880314f, 9.127805f, 0.53458506f, 0.0f, 0.0f, 0.0f,
      -26271.012f, -24727.646f, 0.022813192f, 0.9158387f },
    { -62530.023f, -0.10415943f, 93.03283f, 0.47107843f, 0.5382943f, 0.031526104f, 0.0f, 0.0f, 0.0f,
      0.0f, 0.0f, 0.9423723f, 0.054009784f },
    { 23269.38f, 0.0f, -136.27536f, 7.508981f, 8.580401f, 0.50252545f, -0.10415943f, 0.0f,
      -24727.646f, 0.0f, 0.0f, 0.021445062f, 0.920886f },
    { 24721.73f, 0.0f, 1575.4988f, -122.06148f, 9.16108f, -19.771725f, -0.10415943f, 0.0f,
      -26271.012f, 0.0f, 0.0f, 0.022783548f, 0.91464865f } };
// The state update, from the state before it and this step's currents.
constexpr float kUpdate[7][kColumnCount] = {
    { -0.8391183f, 0.0f, 0.0027362597f, 1.3855248e-5f, 1.5832185e-5f, 9.272383e-7f, 0.0f,
      0.11525533f, -0.045626383f, -0.045567095f, -0.042890124f, -1.6949314e-6f, 1.5885231e-6f },
    { 0.0f, 0.9998611f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.9998611f, 1.9998611f, 0.0f, 0.0f, 0.0f, 0.0f },
    { 1.7101623f, 0.0f, 0.9743253f, 0.00055186584f, 0.0006306089f, 3.693266e-5f, 0.0f,
      -0.107173815f, -1.8173361f, -1.8149745f, 0.1569892f, 1.5760855e-6f, -5.814415e-6f },
    { 0.115460396f, 0.0f, 0.007358211f, 0.99942994f, -0.0006514175f, -3.815135e-5f, 0.0f,
      -0.0072357645f, -0.12269616f, 1.8748643f, -0.11533795f, 1.064083e-7f, 4.271776e-6f },
    { 0.06596744f, 0.0f, 0.0042040595f, -0.00032570874f, 0.9993302f, 1.4316865e-6f, 0.0f,
      -0.0041341004f, -0.070101544f, -0.0703571f, -0.06589749f, 6.079559e-8f, 2.4406474e-6f },
    { 0.00019317465f, 0.0f, 1.2310886e-5f, -9.537837e-7f, 7.158433e-8f, 0.95934284f, 0.0f,
      -1.2106023e-5f, -0.00020528067f, 0.007592343f, -0.00019296978f, 1.7802976e-10f, 7.147029e-9f },
    { 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.9998611f, 0.0f, 0.0f, 1.9998611f, 1.9998611f, 0.0f, 0.0f } };
// The output voltage, from the updated state and this step's currents.
constexpr float kOutput[kColumnCount] = { 23269.38f, 0.0f, -136.27536f, 7.508981f, 8.580401f,
    0.50252545f, 0.0f, -1458.2642f, -24727.646f, -24695.514f, -39863.92f, 0.021445062f, 0.920886f };

// Table positions: each argument voltage less the table's lowest voltage, times the scale
// (the single-precision reciprocals 1/150, 1/24 and 1/200, 1/40), times the last row or column
// index; held to 0 … that index when read.
constexpr double kLowest[4] = { 50.0, -4.0, 100.0, 5.0 };
constexpr double kToPosition[4] = { double(1.0f / 150.0f) * 9.0, double(1.0f / 24.0f) * 44099.0,
                                    double(1.0f / 200.0f) * 9.0, double(1.0f / 40.0f) * 44099.0 };
constexpr float kLastG1Column = 44099.0f;   // G1 = 20 V: tube 1's currents extend linearly above

// The state update folded into the argument rows: the share of column c of the state two
// steps back (or of the input one step back, or the constant) in a step's positions.
constexpr double folded(int row, int column)
{
    double sum = 0.0;
    for (int m = S0; m <= S6; ++m)
        sum += double(kArgument[row][m]) * double(kUpdate[m][column]);
    return sum;
}
// The share of column c of the latest step's currents in the next step's positions.
constexpr float currentShare(int row, int column)
{
    return float(kToPosition[row] * (folded(row, column) + double(kArgument[row][column])));
}
constexpr float stateShare(int row, int column) { return float(kToPosition[row] * folded(row, column)); }
constexpr float inputShare(int row) { return float(kToPosition[row] * double(kArgument[row][U])); }
// The constant part: of a fresh network's positions, and of every later step's.
constexpr float freshConstant(int row)
{
    return float(kToPosition[row] * (double(kArgument[row][VB]) * kSupply - kLowest[row]));
}
constexpr float foldedConstant(int row)
{
    return float(kToPosition[row] *
                 ((folded(row, VB) + double(kArgument[row][VB])) * kSupply - kLowest[row]));
}
// The output voltage from the state before the update and this step's currents.
constexpr float outputShare(int column)
{
    double sum = column >= I1 ? double(kOutput[column]) : 0.0;
    for (int m = S0; m <= S6; ++m)
        sum += double(kOutput[m]) * double(kUpdate[m][column]);
    return float(column == VB ? sum * kSupply : sum);
}
// Neither the update of s0, s2 … s5 nor the output voltage reads the integrators s1 and s6;
// tube 1's arguments do not read s6 nor tube 2's s1, in either form.
static_assert(kUpdate[0][S1] == 0.0f && kUpdate[2][S6] == 0.0f && kUpdate[5][S1] == 0.0f);
static_assert(outputShare(S1) == 0.0f && outputShare(S6) == 0.0f);
static_assert(stateShare(0, S6) == 0.0f && stateShare(1, S6) == 0.0f && stateShare(2, S1) == 0.0f &&
              stateShare(3, S1) == 0.0f);

typedef int Int4 __attribute__((vector_size(16)));

// An octet: one 32-byte vector where the processor has them, else two quads (the compiler's
// own splitting of 32-byte vectors goes through memory lane by lane). The helpers below give
// both the same lanes and the same operations.
#if defined(__AVX__)
typedef float Oct __attribute__((vector_size(32)));
typedef int Int8 __attribute__((vector_size(32)));
// Four coefficients, each for both channels: lanes (a, a, b, b, c, c, d, d).
constexpr Oct o(float a, float b, float c, float d) { return Oct{ a, a, b, b, c, c, d, d }; }
inline Quad lowQuad(const Oct& v) { return __builtin_shufflevector(v, v, 0, 1, 2, 3); }
inline Quad highQuad(const Oct& v) { return __builtin_shufflevector(v, v, 4, 5, 6, 7); }
inline Oct join(Quad a, Quad b) { return __builtin_shufflevector(a, b, 0, 1, 2, 3, 4, 5, 6, 7); }
inline float lane(const Oct& v, int k) { return v[k]; }
inline void setLane(Oct& v, int k, float x) { v[k] = x; }
inline int lane(const Int8& v, int k) { return v[k]; }
// Pair p (0 … 3) in every pair.
template <int p> inline Oct every(const Oct& v)
{
#if defined(__AVX2__)
    return (Oct)_mm256_permute4x64_pd((__m256d)v, p * 0x55);   // one 64-bit permute
#else
    return __builtin_shufflevector(v, v, 2 * p, 2 * p + 1, 2 * p, 2 * p + 1, 2 * p, 2 * p + 1, 2 * p,
                                   2 * p + 1);
#endif
}
// In each half, its first pair twice, or its second.
inline Oct firstPairs(const Oct& v) { return __builtin_shufflevector(v, v, 0, 1, 0, 1, 4, 5, 4, 5); }
inline Oct secondPairs(const Oct& v) { return __builtin_shufflevector(v, v, 2, 3, 2, 3, 6, 7, 6, 7); }
// In each half, the lanes interleaved as unpacklo and unpackhi do.
inline Oct interleaveLow(const Oct& a, const Oct& b)
{
    return __builtin_shufflevector(a, b, 0, 8, 1, 9, 4, 12, 5, 13);
}
inline Oct interleaveHigh(const Oct& a, const Oct& b)
{
    return __builtin_shufflevector(a, b, 2, 10, 3, 11, 6, 14, 7, 15);
}
inline Int8 truncate(const Oct& v) { return __builtin_convertvector(v, Int8); }
inline Oct toFloat(const Int8& v) { return __builtin_convertvector(v, Oct); }
#else
struct Oct {
    Quad low, high;
};
struct Int8 {
    Int4 low, high;
};
constexpr Oct o(float a, float b, float c, float d) { return Oct{ Quad{ a, a, b, b }, Quad{ c, c, d, d } }; }
inline Quad lowQuad(const Oct& v) { return v.low; }
inline Quad highQuad(const Oct& v) { return v.high; }
inline Oct join(Quad a, Quad b) { return Oct{ a, b }; }
inline float lane(const Oct& v, int k) { return k < 4 ? v.low[k] : v.high[k - 4]; }
inline void setLane(Oct& v, int k, float x)
{
    // one branch per half: clang takes a vector element as no lvalue in a conditional
    if (k < 4)
        v.low[k] = x;
    else
        v.high[k - 4] = x;
}
inline int lane(const Int8& v, int k) { return k < 4 ? v.low[k] : v.high[k - 4]; }
inline Oct operator+(const Oct& a, const Oct& b) { return Oct{ a.low + b.low, a.high + b.high }; }
inline Oct operator-(const Oct& a, const Oct& b) { return Oct{ a.low - b.low, a.high - b.high }; }
inline Oct operator*(const Oct& a, const Oct& b) { return Oct{ a.low * b.low, a.high * b.high }; }
inline Oct operator-(float a, const Oct& b) { return Oct{ a - b.low, a - b.high }; }
template <int p> inline Oct every(const Oct& v)
{
    const Quad half = p < 2 ? v.low : v.high;
    const Quad q = p % 2 ? __builtin_shufflevector(half, half, 2, 3, 2, 3)
                         : __builtin_shufflevector(half, half, 0, 1, 0, 1);
    return Oct{ q, q };
}
inline Oct firstPairs(const Oct& v)
{
    return Oct{ __builtin_shufflevector(v.low, v.low, 0, 1, 0, 1),
                __builtin_shufflevector(v.high, v.high, 0, 1, 0, 1) };
}
inline Oct secondPairs(const Oct& v)
{
    return Oct{ __builtin_shufflevector(v.low, v.low, 2, 3, 2, 3),
                __builtin_shufflevector(v.high, v.high, 2, 3, 2, 3) };
}
inline Oct interleaveLow(const Oct& a, const Oct& b)
{
    return Oct{ __builtin_shufflevector(a.low, b.low, 0, 4, 1, 5),
                __builtin_shufflevector(a.high, b.high, 0, 4, 1, 5) };
}
inline Oct interleaveHigh(const Oct& a, const Oct& b)
{
    return Oct{ __builtin_shufflevector(a.low, b.low, 2, 6, 3, 7),
                __builtin_shufflevector(a.high, b.high, 2, 6, 3, 7) };
}
inline Int8 truncate(const Oct& v)
{
    return Int8{ __builtin_convertvector(v.low, Int4), __builtin_convertvector(v.high, Int4) };
}
inline Oct toFloat(const Int8& v)
{
    return Oct{ __builtin_convertvector(v.low, Quad), __builtin_convertvector(v.high, Quad) };
}
#endif
constexpr Quad q(float a, float b) { return Quad{ a, a, b, b }; }

// Position octets, lanes (P1, G1, P2, G2) × (left, right).
constexpr Oct positions(float (*f)(int)) { return o(f(0), f(1), f(2), f(3)); }
constexpr Oct currentShares(int column)
{
    return o(currentShare(0, column), currentShare(1, column), currentShare(2, column),
             currentShare(3, column));
}
constexpr Oct stateShares(int column)
{
    return o(stateShare(0, column), stateShare(1, column), stateShare(2, column), stateShare(3, column));
}
constexpr Oct kFreshBase = positions(freshConstant);
constexpr Oct kBaseConstant = positions(foldedConstant);
constexpr Oct kInputShare = positions(inputShare);
constexpr Oct kCurrentShare[4] = { currentShares(I1), currentShares(I2), currentShares(I3),
                                   currentShares(I4) };
constexpr Oct kStateShare[5] = { stateShares(S0), stateShares(S2), stateShares(S3), stateShares(S4),
                                 stateShares(S5) };
constexpr Oct kIntegratorShare = o(stateShare(0, S1), stateShare(1, S1), stateShare(2, S6),
                                   stateShare(3, S6));
constexpr Oct kFoldedInputShare = o(stateShare(0, U), stateShare(1, U), stateShare(2, U),
                                    stateShare(3, U));

// The update of s0, s2, s3, s4 (an octet) and of s5 with the output voltage (a quad).
constexpr Oct update0234(int column)
{
    const float v = column == VB ? kSupply : 1.0f;
    return o(kUpdate[0][column] * v, kUpdate[2][column] * v, kUpdate[3][column] * v,
             kUpdate[4][column] * v);
}
constexpr Quad update5y(int column)
{
    return q(column == VB ? kUpdate[5][column] * kSupply : kUpdate[5][column], outputShare(column));
}

inline Quad lowTwice(Quad v) { return __builtin_shufflevector(v, v, 0, 1, 0, 1); }
inline Quad highTwice(Quad v) { return __builtin_shufflevector(v, v, 2, 3, 2, 3); }

inline Quad load4(const float* p)
{
    Quad v;
    __builtin_memcpy(&v, p, sizeof v);
    return v;
}

// One step of the resampling low-pass on four lanes (up left, up right, down left, down right),
// direct form I: in and out are the rings, history the position of the eight latest entries.
// The older terms are summed first, pairwise, so that each step waits only for the latest
// output. The caller stores x and the result at the next position back (both copies) in the
// lanes that took part.
constexpr Quad all(float v) { return Quad{ v, v, v, v }; }
alignas(16) constexpr Quad kB4[9] = { all(kB[0]), all(kB[1]), all(kB[2]), all(kB[3]), all(kB[4]),
                                      all(kB[5]), all(kB[6]), all(kB[7]), all(kB[8]) };
alignas(16) constexpr Quad kA4[9] = { all(kA[0]), all(kA[1]), all(kA[2]), all(kA[3]), all(kA[4]),
                                      all(kA[5]), all(kA[6]), all(kA[7]), all(kA[8]) };

inline __attribute__((always_inline)) Quad lowpass(const TubeState& st, int history, Quad x)
{
    const Quad* in = st.in + history;
    const Quad* out = st.out + history;
    const Quad forward = ((kB4[1] * in[0] + kB4[2] * in[1]) + (kB4[3] * in[2] + kB4[4] * in[3])) +
                         ((kB4[5] * in[4] + kB4[6] * in[5]) + (kB4[7] * in[6] + kB4[8] * in[7]));
    const Quad back = ((kA4[2] * out[1] + kA4[3] * out[2]) + (kA4[4] * out[3] + kA4[5] * out[4])) +
                      ((kA4[6] * out[5] + kA4[7] * out[6]) + kA4[8] * out[7]);
    return ((forward - back) + kB4[0] * x) - kA4[1] * out[0];
}

inline int newer(int position) { return (position + kOrder - 1) & (kOrder - 1); }

// Positions held to the tables: 0 … the last row or column index, a NaN as 0.
constexpr Oct kLastIndex = o(9.0f, 44099.0f, 9.0f, 44099.0f);
inline Oct clampPositions(const Oct& p)
{
#if defined(__AVX__)
    // max first: it takes the second operand (0) for a NaN
    return _mm256_min_ps(_mm256_max_ps(p, Oct{}), kLastIndex);
#elif defined(__SSE__)
    return Oct{ _mm_min_ps(_mm_max_ps(p.low, Quad{}), kLastIndex.low),
                _mm_min_ps(_mm_max_ps(p.high, Quad{}), kLastIndex.high) };
#else
    auto hold = [](Quad t, Quad last) { return t > 0.0f ? (t < last ? t : last) : 0.0f; };
    return Oct{ hold(p.low, kLastIndex.low), hold(p.high, kLastIndex.high) };
#endif
}

// Reads the four tables bilinearly for both channels at the positions (P1, G1, P2, G2) ×
// (left, right); returns the currents (i1, i2, i3, i4) × (left, right). The two tables of a tube
// are interleaved: one 16-byte read per channel and row holds both at the column and the next
// one (column 44100 copies 44099, so the read at the last column interpolates towards itself,
// as the model clamps it). The four corner weights are formed while the reads are under way.
inline __attribute__((always_inline)) Oct lookup(const float* tube1, const float* tube2, const Oct& positions)
{
    const Oct p = clampPositions(positions);
    const Int8 index = truncate(p);   // truncation, as (int)
    const Oct frac = p - toFloat(index);
    constexpr int kRowFloats = 2 * TubeTables::kColumns;
    constexpr int kLastRow = TubeTables::kRows - 1;
    const int rowL1 = lane(index, 0), rowR1 = lane(index, 1), rowL2 = lane(index, 4), rowR2 = lane(index, 5);
    const float* l1 = tube1 + rowL1 * kRowFloats + 2 * lane(index, 2);
    const float* r1 = tube1 + rowR1 * kRowFloats + 2 * lane(index, 3);
    const float* l2 = tube2 + rowL2 * kRowFloats + 2 * lane(index, 6);
    const float* r2 = tube2 + rowR2 * kRowFloats + 2 * lane(index, 7);
    // (A, B, A next, B next, C, D, C next, D next) of one channel, this row and the next
    const Oct upperL = join(load4(l1), load4(l2));
    const Oct upperR = join(load4(r1), load4(r2));
    const Oct lowerL = join(load4(l1 + (rowL1 < kLastRow ? kRowFloats : 0)),
                            load4(l2 + (rowL2 < kLastRow ? kRowFloats : 0)));
    const Oct lowerR = join(load4(r1 + (rowR1 < kLastRow ? kRowFloats : 0)),
                            load4(r2 + (rowR2 < kLastRow ? kRowFloats : 0)));
    const Oct c00 = interleaveLow(upperL, upperR);
    const Oct c01 = interleaveHigh(upperL, upperR);
    const Oct c10 = interleaveLow(lowerL, lowerR);
    const Oct c11 = interleaveHigh(lowerL, lowerR);
    const Oct fr = firstPairs(frac);
    const Oct fc = secondPairs(frac);
    const Oct gr = 1.0f - fr;
    const Oct gc = 1.0f - fc;
    return (c00 * (gr * gc) + c01 * (gr * fc)) + (c10 * (fr * gc) + c11 * (fr * fc));
}

// The network's state between two steps, kept in registers over a block.
struct Network {
    Oct s0234;      // s0, s2, s3, s4
    Quad s5y;       // s5 and the output voltage
    Quad s16;       // s1 and s6
    Oct currents;   // i1 … i4 of the latest step
    Oct base;       // the next step's positions less its input's and those currents' shares
};

// The network's part of one internal step of both channels: u the upsampled input, gain
// the warm-up gain; returns the DC-free, faded output that the downsampling filter takes.
inline __attribute__((always_inline)) Pair network(Network& n, Pair& dcIn, Pair& dcOut, Pair u,
                                                   float gain, float dcCoefficient,
                                                   const float* tube1, const float* tube2)
{
    const Quad u4 = { u[0], u[1], u[0], u[1] };
    const Oct u8 = join(u4, u4);

    // This step's table positions.
    const Oct i = n.currents;
    const Oct currentPart = (kCurrentShare[0] * every<0>(i) + kCurrentShare[1] * every<1>(i)) +
                            (kCurrentShare[2] * every<2>(i) + kCurrentShare[3] * every<3>(i));
    const Oct positions = (n.base + kInputShare * u8) + currentPart;

    // The state before the update, column by column.
    const Oct s0 = every<0>(n.s0234), s2 = every<1>(n.s0234), s3 = every<2>(n.s0234),
              s4 = every<3>(n.s0234);
    const Oct s5 = join(lowTwice(n.s5y), lowTwice(n.s5y));
    const Oct s16 = join(lowTwice(n.s16), highTwice(n.s16));   // s1 for tube 1, s6 for tube 2

    // The next step's positions but for its input and this step's currents.
    n.base = ((kBaseConstant + kFoldedInputShare * u8) + (kStateShare[0] * s0 + kIntegratorShare * s16)) +
             ((kStateShare[1] * s2 + kStateShare[2] * s3) + (kStateShare[3] * s4 + kStateShare[4] * s5));

    // The currents. Tube 1: a grid above the table extends both currents linearly, in double
    // precision. Tube 2: clamped at the table edges.
    Oct c = lookup(tube1, tube2, positions);
    const Quad g1 = __builtin_shufflevector(lowQuad(positions), lowQuad(positions), 2, 3, 2, 3);
    if (__builtin_expect(g1[0] > kLastG1Column || g1[1] > kLastG1Column, 0)) {
        for (int k = 0; k < 2; ++k) {
            if (g1[k] > kLastG1Column) {
                const double over = (static_cast<double>(g1[k]) - 44099.0) / kToPosition[1];
                setLane(c, k, static_cast<float>(lane(c, k) + over * 1.43245574543015e-5));
                setLane(c, k + 2, static_cast<float>(lane(c, k + 2) + over * 4.75537924389167e-5));
            }
        }
    }
    const Oct c1 = every<0>(c), c2 = every<1>(c), c3 = every<2>(c), c4 = every<3>(c);

    // State update and output voltage, from the state before the update and these currents.
    n.s0234 = (((((update0234(VB) + update0234(S0) * s0) + update0234(S2) * s2) + update0234(S3) * s3) +
                (update0234(S4) * s4 + update0234(S5) * s5)) + update0234(U) * u8) +
              ((update0234(I1) * c1 + update0234(I2) * c2) + (update0234(I3) * c3 + update0234(I4) * c4));
    n.s5y = (((((update5y(VB) + update5y(S0) * lowQuad(s0)) + update5y(S2) * lowQuad(s2)) +
               update5y(S3) * lowQuad(s3)) + (update5y(S4) * lowQuad(s4) + update5y(S5) * lowQuad(s5))) +
             update5y(U) * u4) +
            ((update5y(I1) * lowQuad(c1) + update5y(I2) * lowQuad(c2)) +
             (update5y(I3) * lowQuad(c3) + update5y(I4) * lowQuad(c4)));
    const Quad i13 = __builtin_shufflevector(lowQuad(c), highQuad(c), 0, 1, 4, 5);
    const Quad i24 = __builtin_shufflevector(lowQuad(c), highQuad(c), 2, 3, 6, 7);
    n.s16 = (0.9998611f * n.s16 + 1.9998611f * i13) + 1.9998611f * i24;
    n.currents = c;

    // DC blocker and warm-up fade.
    const Pair y = { n.s5y[2], n.s5y[3] };
    const Pair d = y - dcIn + dcCoefficient * dcOut;
    dcIn = y;
    dcOut = d;
    return d * gain;
}

// Where the upsampling filter's next step falls: the host sample it belongs to, and the
// internal clock as the network's own loop will have it there (the same operations).
struct Cursor {
    int sample;          // host sample of the block
    float accumulator;   // internal time past the previous host sample
    int steps;           // steps already made in this host sample, less one
};

inline void advance(Cursor& c, float period)
{
    c.accumulator += kInternalStep;
    if (c.accumulator < period && ++c.steps < kMaxStepsPerSample)
        return;
    if (period > 0.0f) {
        c.accumulator -= period;
        if (c.accumulator < 0.0f)
            c.accumulator = 0.0f;
        else if (c.accumulator > period)
            c.accumulator = period;
    } else {
        c.accumulator = 0.0f;
    }
    c.steps = 0;
    ++c.sample;
}

inline Pair heldInput(const float* a, const float* b, int k)
{
    return Pair{ std::isfinite(a[k]) ? a[k] : 0.0f, std::isfinite(b[k]) ? b[k] : 0.0f };
}

// Zero one channel's state (lane 0 left, 1 right), then recompute its upsampling filter's
// steps made ahead from their held inputs, as they come out of a cleared filter.
inline void restartChannel(TubeState& st, Network& n, Pair* ahead, const Pair* aheadInput,
                           int oldest, int lead, int lane)
{
    for (Oct* v : { &n.s0234, &n.currents, &n.base })
        for (int k = lane; k < 8; k += 2)
            setLane(*v, k, v == &n.base ? ::lane(kFreshBase, k) : 0.0f);
    for (Quad* v : { &n.s5y, &n.s16 })
        (*v)[lane] = (*v)[lane + 2] = 0.0f;
    for (int k = 0; k < 2 * kOrder; ++k) {
        st.in[k][lane] = st.in[k][lane + 2] = 0.0f;
        st.out[k][lane] = st.out[k][lane + 2] = 0.0f;
    }
    st.dcIn[lane] = st.dcOut[lane] = 0.0f;
    st.last[lane] = st.previous[lane] = 0.0f;
    for (int j = 0; j < lead; ++j) {
        const int position = (st.upPosition + lead - 1 - j) & (kOrder - 1);
        Quad x = {};
        const int entry = (oldest + j) & (kAheadRing - 1);
        x[lane] = aheadInput[entry][lane];
        const Quad y = lowpass(st, (position + 1) & (kOrder - 1), x);
        st.in[position][lane] = st.in[position + kOrder][lane] = x[lane];
        st.out[position][lane] = st.out[position + kOrder][lane] = y[lane];
        ahead[entry][lane] = y[lane];
    }
}

inline __attribute__((always_inline)) void runBlock(TubeState& st, const float* tube1,
                                                    const float* tube2, const float* a,
                                                    const float* b, float period, float* ta,
                                                    float* tb, int count)
{
    if (count <= 0)
        return;
    Network n = { join(st.s0234[0], st.s0234[1]), st.s5y, st.s16,
                  join(st.currents[0], st.currents[1]), join(st.base[0], st.base[1]) };
    Pair dcIn = st.dcIn, dcOut = st.dcOut;
    Pair last = st.last, previous = st.previous;
    float accumulator = st.accumulator;
    float warmCounter = st.warmCounter, warmGain = st.warmGain;
    const float dcCoefficient = st.dcCoefficient;

    // The upsampling filter's outputs made ahead and their held inputs: a ring, from oldest.
    Pair ahead[kAheadRing], aheadInput[kAheadRing];
    int oldest = 0, lead = 0;
    // The held input of the host sample the upsampling filter is in, non-finite values as 0.
    int heldSample = -1;
    Pair held = {};
    auto holdInput = [&](int k) {
        if (k != heldSample) {
            held = heldInput(a, b, k);
            heldSample = k;
        }
        return held;
    };
    Cursor cursor = { 0, accumulator, 0 };
    while (lead < kTubeLead && cursor.sample < count) {
        const Pair x = holdInput(cursor.sample);
        const Quad y = lowpass(st, st.upPosition, Quad{ x[0], x[1], 0.0f, 0.0f });
        const int p = st.upPosition = newer(st.upPosition);
        st.in[p][0] = st.in[p + kOrder][0] = x[0];
        st.in[p][1] = st.in[p + kOrder][1] = x[1];
        st.out[p][0] = st.out[p + kOrder][0] = y[0];
        st.out[p][1] = st.out[p + kOrder][1] = y[1];
        ahead[lead] = Pair{ y[0], y[1] };
        aheadInput[lead++] = x;
        advance(cursor, period);
    }

    for (int k = 0; k < count; ++k) {
        int steps = 0;
        do {
            // The warm-up, shared by both channels.
            if (warmCounter < kWarmupSteps)
                warmCounter += 1.0f;
            const float target = warmCounter >= kWarmupSteps ? 1.0f : 0.0f;
            warmGain = (1.0f - kWarmCoefficient) * target + kWarmCoefficient * warmGain;

            const Pair u = ahead[oldest];
            oldest = (oldest + 1) & (kAheadRing - 1);
            --lead;
            const Pair z = network(n, dcIn, dcOut, u, warmGain, dcCoefficient, tube1, tube2);

            previous = last;     // across host samples when this one gets a single step
            if (cursor.sample < count) {
                // Both filters: this step down, a later one up (the positions agree).
                const Pair x = holdInput(cursor.sample);
                const Quad in = { x[0], x[1], z[0], z[1] };
                const Quad y = lowpass(st, st.downPosition, in);
                const int p = st.upPosition = st.downPosition = newer(st.downPosition);
                st.in[p] = st.in[p + kOrder] = in;
                st.out[p] = st.out[p + kOrder] = y;
                const int entry = (oldest + lead++) & (kAheadRing - 1);
                ahead[entry] = Pair{ y[0], y[1] };
                aheadInput[entry] = x;
                last = Pair{ y[2], y[3] };
                advance(cursor, period);
            } else {
                // The block's last steps: the downsampling filter alone.
                const Quad y = lowpass(st, st.downPosition, Quad{ 0.0f, 0.0f, z[0], z[1] });
                const int p = st.downPosition = newer(st.downPosition);
                st.in[p][2] = st.in[p + kOrder][2] = z[0];
                st.in[p][3] = st.in[p + kOrder][3] = z[1];
                st.out[p][2] = st.out[p + kOrder][2] = y[2];
                st.out[p][3] = st.out[p + kOrder][3] = y[3];
                last = Pair{ y[2], y[3] };
            }
            accumulator += kInternalStep;
        } while (accumulator < period && ++steps < kMaxStepsPerSample);

        float f = 1.0f;
        if (period > 0.0f) {             // false for 0 and NaN
            accumulator -= period;
            if (accumulator < 0.0f)
                accumulator = 0.0f;      // the step cap cut this host sample short
            else if (accumulator > period)
                accumulator = period;    // host rate above the internal rate: do not run ahead
            f = accumulator / period;
        } else {
            accumulator = 0.0f;
        }

        for (int lane = 0; lane < 2; ++lane) {
            if (__builtin_expect(!std::isfinite(last[lane]) || !std::isfinite(previous[lane]), 0)) {
                // An input beyond what the network can hold overflowed it: start the channel
                // afresh rather than emit non-finite samples for ever.
                st.dcIn = dcIn;
                st.dcOut = dcOut;
                st.last = last;
                st.previous = previous;
                restartChannel(st, n, ahead, aheadInput, oldest, lead, lane);
                dcIn = st.dcIn;
                dcOut = st.dcOut;
                last = st.last;
                previous = st.previous;
            }
        }
        const Pair t = f * last + (1.0f - f) * previous;
        ta[k] = t[0];
        tb[k] = t[1];
    }

    st.s0234[0] = lowQuad(n.s0234);
    st.s0234[1] = highQuad(n.s0234);
    st.s5y = n.s5y;
    st.s16 = n.s16;
    st.currents[0] = lowQuad(n.currents);
    st.currents[1] = highQuad(n.currents);
    st.base[0] = lowQuad(n.base);
    st.base[1] = highQuad(n.base);
    st.dcIn = dcIn;
    st.dcOut = dcOut;
    st.last = last;
    st.previous = previous;
    st.accumulator = accumulator;
    st.warmCounter = warmCounter;
    st.warmGain = warmGain;
}

}  // namespace
