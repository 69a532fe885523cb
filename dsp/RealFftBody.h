// The kernels of RealFft's transforms, written once and compiled twice (RealFft.cpp with the
// target's default vectors, RealFftAvx2.cpp for AVX2). Include it only there: everything here
// has internal linkage.
//
// Every entry is computed by the same scalar expression whatever the width of the vectors that
// carry it: the column passes work on whole rows of 8 columns (one octet, two quads), the row
// transforms and the separation of the two halves take as many rows or bins at a time as the
// vectors hold and finish with narrower ones. Shuffles (transposes, reversals, interleaving)
// only move values. So the two builds give the same bits.
#pragma once

#include "dsp/RealFft.h"

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wpsabi"   // the octets never leave this file's inlined code
#endif

#define RFFT_INLINE inline __attribute__((always_inline))

namespace {

typedef float Quad __attribute__((vector_size(16)));
typedef float Oct __attribute__((vector_size(32)));

constexpr float kHalfSqrt2 = 0.70710678118654752440f;   // √2/2 rounded to single precision

template <typename V> constexpr int widthOf() { return sizeof(V) / sizeof(float); }

template <typename V> RFFT_INLINE V load(const float* p)
{
    V v;
    __builtin_memcpy(&v, p, sizeof v);
    return v;
}
template <typename V> RFFT_INLINE void store(float* p, V v) { __builtin_memcpy(p, &v, sizeof v); }

RFFT_INLINE float reversed(float v) { return v; }
RFFT_INLINE Quad reversed(Quad v) { return __builtin_shufflevector(v, v, 3, 2, 1, 0); }
RFFT_INLINE Oct reversed(Oct v) { return __builtin_shufflevector(v, v, 7, 6, 5, 4, 3, 2, 1, 0); }

// Interleaved complex values (re, im, re, im, …) into real and imaginary parts, and back.
RFFT_INLINE void split(const float* p, float& re, float& im)
{
    re = p[0];
    im = p[1];
}
RFFT_INLINE void split(const float* p, Quad& re, Quad& im)
{
    const Quad a = load<Quad>(p), b = load<Quad>(p + 4);
    re = __builtin_shufflevector(a, b, 0, 2, 4, 6);
    im = __builtin_shufflevector(a, b, 1, 3, 5, 7);
}
RFFT_INLINE void split(const float* p, Oct& re, Oct& im)
{
    const Oct a = load<Oct>(p), b = load<Oct>(p + 8);
    re = __builtin_shufflevector(a, b, 0, 2, 4, 6, 8, 10, 12, 14);
    im = __builtin_shufflevector(a, b, 1, 3, 5, 7, 9, 11, 13, 15);
}
RFFT_INLINE void merge(float* p, float re, float im)
{
    p[0] = re;
    p[1] = im;
}
RFFT_INLINE void merge(float* p, Quad re, Quad im)
{
    store(p, __builtin_shufflevector(re, im, 0, 4, 1, 5));
    store(p + 4, __builtin_shufflevector(re, im, 2, 6, 3, 7));
}
RFFT_INLINE void merge(float* p, Oct re, Oct im)
{
    store(p, __builtin_shufflevector(re, im, 0, 8, 1, 9, 2, 10, 3, 11));
    store(p + 8, __builtin_shufflevector(re, im, 4, 12, 5, 13, 6, 14, 7, 15));
}

// The 8 columns of as many consecutive rows (8 floats each) as the vector holds: c[j] holds
// column j of those rows.
RFFT_INLINE void columns(const float* rows, float c[8])
{
    for (int j = 0; j < 8; ++j)
        c[j] = rows[j];
}
RFFT_INLINE void columns(const float* rows, Quad c[8])
{
    for (int half = 0; half < 2; ++half) {
        const Quad r0 = load<Quad>(rows + 4 * half), r1 = load<Quad>(rows + 8 + 4 * half);
        const Quad r2 = load<Quad>(rows + 16 + 4 * half), r3 = load<Quad>(rows + 24 + 4 * half);
        const Quad t0 = __builtin_shufflevector(r0, r1, 0, 4, 1, 5);
        const Quad t1 = __builtin_shufflevector(r0, r1, 2, 6, 3, 7);
        const Quad t2 = __builtin_shufflevector(r2, r3, 0, 4, 1, 5);
        const Quad t3 = __builtin_shufflevector(r2, r3, 2, 6, 3, 7);
        c[4 * half] = __builtin_shufflevector(t0, t2, 0, 1, 4, 5);
        c[4 * half + 1] = __builtin_shufflevector(t0, t2, 2, 3, 6, 7);
        c[4 * half + 2] = __builtin_shufflevector(t1, t3, 0, 1, 4, 5);
        c[4 * half + 3] = __builtin_shufflevector(t1, t3, 2, 3, 6, 7);
    }
}
RFFT_INLINE void columns(const float* rows, Oct c[8])
{
    Oct r[8];
    for (int i = 0; i < 8; ++i)
        r[i] = load<Oct>(rows + 8 * i);
    Oct t[8], u[8];
    for (int i = 0; i < 4; ++i) {
        t[2 * i] = __builtin_shufflevector(r[2 * i], r[2 * i + 1], 0, 8, 1, 9, 4, 12, 5, 13);
        t[2 * i + 1] = __builtin_shufflevector(r[2 * i], r[2 * i + 1], 2, 10, 3, 11, 6, 14, 7, 15);
    }
    for (int i = 0; i < 2; ++i) {
        for (int k = 0; k < 2; ++k) {
            const Oct a = t[4 * i + k], b = t[4 * i + 2 + k];
            u[4 * i + 2 * k] = __builtin_shufflevector(a, b, 0, 1, 8, 9, 4, 5, 12, 13);
            u[4 * i + 2 * k + 1] = __builtin_shufflevector(a, b, 2, 3, 10, 11, 6, 7, 14, 15);
        }
    }
    for (int j = 0; j < 4; ++j) {
        c[j] = __builtin_shufflevector(u[j], u[4 + j], 0, 1, 2, 3, 8, 9, 10, 11);
        c[j + 4] = __builtin_shufflevector(u[j], u[4 + j], 4, 5, 6, 7, 12, 13, 14, 15);
    }
}

template <typename V> struct Cx {
    V re, im;
};

template <typename V, typename W> RFFT_INLINE Cx<V> times(Cx<V> a, W wr, W wi)
{
    return {a.re * wr - a.im * wi, a.re * wi + a.im * wr};
}

// Row r of a working row's real or imaginary part, 8 floats.
RFFT_INLINE int rowAt(int r) { return 8 * r + 16 * (r >> 7); }

// Where a column pass reads: a working row (row r at re + rowAt(r), im + rowAt(r)), or the
// interleaved input halves (row r at lower + 16r, or upper + 16(r - rows/2)).
struct Source {
    const float* re;
    const float* im;
    const float* lower;
    const float* upper;
};

template <typename C, bool Interleaved>
RFFT_INLINE Cx<C> loadRow(const Source& s, bool upper, int r, int j)
{
    Cx<C> v;
    if constexpr (Interleaved)
        split((upper ? s.upper : s.lower) + 16 * r + 2 * j, v.re, v.im);
    else
        v = {load<C>(s.re + rowAt(r) + j), load<C>(s.im + rowAt(r) + j)};
    return v;
}

template <typename C> RFFT_INLINE void storeRow(float* re, float* im, int r, int j, Cx<C> v)
{
    store(re + rowAt(r) + j, v.re);
    store(im + rowAt(r) + j, v.im);
}

// The entry twiddles of the complex transform, applied by the last column pass to its rows.
template <typename C> RFFT_INLINE Cx<C> rowTwiddle(const RealFftPlan& plan, Cx<C> v, int r, int j)
{
    const float* w = plan.rowTwiddles + rowAt(r) + j;
    return times(v, load<C>(w), load<C>(w + plan.imOffset));
}

// Butterflies [begin, end) of a radix-4 decimation-in-frequency pass that splits transforms of
// `length` rows, `stride` of them interleaved (butterfly b = p · stride + q). Self-sorting:
// it writes its outputs where the next pass reads them.
template <typename C, bool Interleaved, bool Last>
void radix4Pass(const RealFftPlan& plan, const Source& src, float* dre, float* dim, int length,
                const float* twiddles, int begin, int end)
{
    constexpr int w = widthOf<C>();
    const int stride = plan.rows / length;
    const int quarter = length / 4;
    for (int b = begin; b < end;) {
        const int p = b / stride, q0 = b - p * stride;
        const int q1 = q0 + (end - b) < stride ? q0 + (end - b) : stride;
        float w1r = 1.0f, w1i = 0.0f, w2r = 1.0f, w2i = 0.0f, w3r = 1.0f, w3i = 0.0f;
        if constexpr (!Last) {
            const float* tw = twiddles + 6 * p;
            w1r = tw[0], w1i = tw[1], w2r = tw[2], w2i = tw[3], w3r = tw[4], w3i = tw[5];
        }
        for (int q = q0; q < q1; ++q) {
            const int in = q + stride * p;
            const int out = q + stride * 4 * p;
            for (int j = 0; j < 8; j += w) {
                Cx<C> a, bb, c, d;
                if constexpr (Interleaved) {
                    // the first pass: rows in and rows + quarter in the lower half, the rest above
                    a = loadRow<C, true>(src, false, in, j);
                    bb = loadRow<C, true>(src, false, in + quarter, j);
                    c = loadRow<C, true>(src, true, in, j);
                    d = loadRow<C, true>(src, true, in + quarter, j);
                } else {
                    a = loadRow<C, false>(src, false, in, j);
                    bb = loadRow<C, false>(src, false, in + stride * quarter, j);
                    c = loadRow<C, false>(src, false, in + 2 * stride * quarter, j);
                    d = loadRow<C, false>(src, false, in + 3 * stride * quarter, j);
                }
                const Cx<C> t0{a.re + c.re, a.im + c.im}, t1{a.re - c.re, a.im - c.im};
                const Cx<C> t2{bb.re + d.re, bb.im + d.im}, t3{bb.re - d.re, bb.im - d.im};
                Cx<C> y0{t0.re + t2.re, t0.im + t2.im};
                Cx<C> y2{t0.re - t2.re, t0.im - t2.im};
                Cx<C> y1{t1.re + t3.im, t1.im - t3.re};
                Cx<C> y3{t1.re - t3.im, t1.im + t3.re};
                if constexpr (Last) {
                    y0 = rowTwiddle(plan, y0, out, j);
                    y1 = rowTwiddle(plan, y1, out + stride, j);
                    y2 = rowTwiddle(plan, y2, out + 2 * stride, j);
                    y3 = rowTwiddle(plan, y3, out + 3 * stride, j);
                } else {
                    y1 = times(y1, w1r, w1i);
                    y2 = times(y2, w2r, w2i);
                    y3 = times(y3, w3r, w3i);
                }
                storeRow(dre, dim, out, j, y0);
                storeRow(dre, dim, out + stride, j, y1);
                storeRow(dre, dim, out + 2 * stride, j, y2);
                storeRow(dre, dim, out + 3 * stride, j, y3);
            }
        }
        b += q1 - q0;
    }
}

// Butterflies [begin, end) of the radix-2 first pass (all rows in one transform).
template <typename C, bool Interleaved, bool Last>
void radix2Pass(const RealFftPlan& plan, const Source& src, float* dre, float* dim,
                const float* twiddles, int begin, int end)
{
    constexpr int w = widthOf<C>();
    const int half = plan.rows / 2;
    for (int p = begin; p < end; ++p) {
        float wr = 1.0f, wi = 0.0f;
        if constexpr (!Last) {
            wr = twiddles[2 * p];
            wi = twiddles[2 * p + 1];
        }
        for (int j = 0; j < 8; j += w) {
            const Cx<C> a = loadRow<C, Interleaved>(src, false, p, j);
            const Cx<C> b = Interleaved ? loadRow<C, true>(src, true, p, j)
                                        : loadRow<C, false>(src, false, p + half, j);
            Cx<C> y0{a.re + b.re, a.im + b.im};
            Cx<C> y1{a.re - b.re, a.im - b.im};
            if constexpr (Last) {
                y0 = rowTwiddle(plan, y0, 2 * p, j);
                y1 = rowTwiddle(plan, y1, 2 * p + 1, j);
            } else {
                y1 = times(y1, wr, wi);
            }
            storeRow(dre, dim, 2 * p, j, y0);
            storeRow(dre, dim, 2 * p + 1, j, y1);
        }
    }
}

// Piece `part` of column pass `pass`.
template <typename C>
void columnPass(const RealFftPlan& plan, int pass, int part, const Source& src, bool interleaved,
                float* dre, float* dim)
{
    const bool last = pass == plan.passes - 1;
    const float* const tw = plan.passTwiddles[pass];
    const int parts = RealFft::kPiecesPerStage;
    if (pass == 0 && plan.firstRadix2) {
        const int count = plan.rows / 2;
        const int begin = count * part / parts, end = count * (part + 1) / parts;
        if (interleaved)
            last ? radix2Pass<C, true, true>(plan, src, dre, dim, tw, begin, end)
                 : radix2Pass<C, true, false>(plan, src, dre, dim, tw, begin, end);
        else
            last ? radix2Pass<C, false, true>(plan, src, dre, dim, tw, begin, end)
                 : radix2Pass<C, false, false>(plan, src, dre, dim, tw, begin, end);
        return;
    }
    const int length = plan.rows >> (2 * pass - (plan.firstRadix2 ? 1 : 0));
    const int count = plan.rows / 4;
    const int begin = count * part / parts, end = count * (part + 1) / parts;
    if (interleaved)
        last ? radix4Pass<C, true, true>(plan, src, dre, dim, length, tw, begin, end)
             : radix4Pass<C, true, false>(plan, src, dre, dim, length, tw, begin, end);
    else
        last ? radix4Pass<C, false, true>(plan, src, dre, dim, length, tw, begin, end)
             : radix4Pass<C, false, false>(plan, src, dre, dim, length, tw, begin, end);
}

// The 8-point transforms along rows [begin, end), as many rows at a time as V holds: output
// k1 + rows · k2 for row k1, column k2; into a working row, or interleaved with real and
// imaginary parts exchanged (the inverse's last step).
template <typename V, bool Interleaved>
void rowTransforms(const RealFftPlan& plan, const float* sre, const float* sim, float* out, int begin,
                   int end)
{
    constexpr int w = widthOf<V>();
    const int rows = plan.rows, imOffset = plan.imOffset;
    for (int k1 = begin; k1 < end; k1 += w) {
        Cx<V> y[8];
        {
            V re[8], im[8];
            columns(sre + rowAt(k1), re);
            columns(sim + rowAt(k1), im);
            for (int j = 0; j < 8; ++j)
                y[j] = {re[j], im[j]};
        }
        // even and odd columns, 4 points each
        Cx<V> e[4], o[4];
        for (int h = 0; h < 2; ++h) {
            Cx<V>* r = h ? o : e;
            const Cx<V> a = y[h], b = y[h + 2], c = y[h + 4], d = y[h + 6];
            const Cx<V> t0{a.re + c.re, a.im + c.im}, t1{a.re - c.re, a.im - c.im};
            const Cx<V> t2{b.re + d.re, b.im + d.im}, t3{b.re - d.re, b.im - d.im};
            r[0] = {t0.re + t2.re, t0.im + t2.im};
            r[2] = {t0.re - t2.re, t0.im - t2.im};
            r[1] = {t1.re + t3.im, t1.im - t3.re};
            r[3] = {t1.re - t3.im, t1.im + t3.re};
        }
        const Cx<V> o1{(o[1].re + o[1].im) * kHalfSqrt2, (o[1].im - o[1].re) * kHalfSqrt2};
        const Cx<V> o3{(o[3].im - o[3].re) * kHalfSqrt2, -((o[3].re + o[3].im) * kHalfSqrt2)};
        Cx<V> x[8];
        x[0] = {e[0].re + o[0].re, e[0].im + o[0].im};
        x[4] = {e[0].re - o[0].re, e[0].im - o[0].im};
        x[1] = {e[1].re + o1.re, e[1].im + o1.im};
        x[5] = {e[1].re - o1.re, e[1].im - o1.im};
        x[2] = {e[2].re + o[2].im, e[2].im - o[2].re};
        x[6] = {e[2].re - o[2].im, e[2].im + o[2].re};
        x[3] = {e[3].re + o3.re, e[3].im + o3.im};
        x[7] = {e[3].re - o3.re, e[3].im - o3.im};
        for (int k2 = 0; k2 < 8; ++k2) {
            const int k = k1 + rows * k2;
            if constexpr (Interleaved) {
                merge(out + 2 * k, x[k2].im, x[k2].re);
            } else {
                store(out + padded(k), x[k2].re);
                store(out + imOffset + padded(k), x[k2].im);
            }
        }
    }
}

template <typename Wide, bool Interleaved>
void rowStage(const RealFftPlan& plan, const float* sre, const float* sim, float* out, int part)
{
    const int rows = plan.rows;
    int begin = 0, end = rows;
    if (rows >= 8 * RealFft::kPiecesPerStage) {
        begin = rows * part / RealFft::kPiecesPerStage;
        end = rows * (part + 1) / RealFft::kPiecesPerStage;
    } else if (part != 0) {
        return;
    }
    if (widthOf<Wide>() == 8 && rows >= 8)
        rowTransforms<Oct, Interleaved>(plan, sre, sim, out, begin, end);
    else if (rows >= 4)
        rowTransforms<Quad, Interleaved>(plan, sre, sim, out, begin, end);
    else
        rowTransforms<float, Interleaved>(plan, sre, sim, out, begin, end);
}

// Bins k and N/2 - k of the real spectrum from the complex transform Z in a working row;
// k, k + 1, … as many as V holds (not across a padding).
template <typename V> RFFT_INLINE void separatePair(const RealFftPlan& plan, const float* z, float* f, int k)
{
    constexpr int w = widthOf<V>();
    const int m = plan.m;
    const int j = m - k - (w - 1);
    const float* cs = plan.halfTurn;
    const float* sn = cs + m / 2 + 1;
    const float* zim = z + plan.imOffset;
    const V ar = load<V>(z + padded(k)), ai = load<V>(zim + padded(k));
    const V zr = reversed(load<V>(z + padded(j))), zi = reversed(load<V>(zim + padded(j)));
    const V c = load<V>(cs + k), s = load<V>(sn + k);
    const V er = 0.5f * (ar + zr), ei = 0.5f * (ai - zi);
    const V dr = ar - zr, di = ai + zi;
    const V pr = 0.5f * (c * di - s * dr);
    const V pi = 0.5f * (c * dr + s * di);
    store(f + k, er + pr);
    store(f + m + k, pi - ei);
    store(f + j, reversed(er - pr));
    store(f + m + j, reversed(ei + pi));
}

// The inverse's first step: the complex spectrum 2Z of bins k and N/2 - k from the real
// spectrum f, into a working row (not across a padding).
template <typename V> RFFT_INLINE void combinePair(const RealFftPlan& plan, const float* f, float* p, int k)
{
    constexpr int w = widthOf<V>();
    const int m = plan.m;
    const int j = m - k - (w - 1);
    const float* cs = plan.halfTurn;
    const float* sn = cs + m / 2 + 1;
    const V gr = load<V>(f + k), u = load<V>(f + m + k);
    const V hr = reversed(load<V>(f + j)), hi = reversed(load<V>(f + m + j));
    const V c = load<V>(cs + k), s = load<V>(sn + k);
    const V sr = gr + hr, si = hi - u;
    const V dr = gr - hr, v = u + hi;
    const V tr = c * dr + s * v, ti = s * dr - c * v;
    float* const pim = p + plan.imOffset;
    store(p + padded(k), sr - ti);
    store(pim + padded(k), si + tr);
    store(p + padded(j), reversed(sr + ti));
    store(pim + padded(j), reversed(tr - si));
}

// The bins k of [begin, end) (within 1 … N/4 - 1) and their mirrors, as many at a time as
// the vectors hold where neither side crosses a padding, singly where they would.
template <typename Wide, typename Pair> RFFT_INLINE void pairRange(int begin, int end, Pair pair)
{
    constexpr int w = widthOf<Wide>();
    int k = begin;
    while (k < end) {
        // the next stretch that stays inside one block of 1024 on both sides
        if ((k & 1023) == 0)
            pair(float{}, k++);
        const int stop = end < ((k | 1023) + 1) ? end : (k | 1023) + 1;
        for (; k + w <= stop; k += w)
            pair(Wide{}, k);
        for (; k < stop; ++k)
            pair(float{}, k);
    }
}

template <typename Wide> void separateStage(const RealFftPlan& plan, const float* z, float* f, int part)
{
    const int m = plan.m;
    if (part == 0) {
        // bin 0 holds DC and Nyquist; bin N/4 is its own mirror
        const float zr = z[0], zi = z[plan.imOffset];
        f[0] = zr + zi;
        f[m] = zr - zi;
        f[m / 2] = z[padded(m / 2)];
        f[m + m / 2] = z[plan.imOffset + padded(m / 2)];
    }
    const int count = m / 2 - 1;
    pairRange<Wide>(1 + count * part / RealFft::kPiecesPerStage, 1 + count * (part + 1) / RealFft::kPiecesPerStage,
                    [&](auto v, int k) { separatePair<decltype(v)>(plan, z, f, k); });
}

template <typename Wide> void combineStage(const RealFftPlan& plan, const float* f, float* p, int part)
{
    const int m = plan.m;
    if (part == 0) {
        p[0] = f[0] + f[m];
        p[plan.imOffset] = f[0] - f[m];
        p[padded(m / 2)] = 2.0f * f[m / 2];
        p[plan.imOffset + padded(m / 2)] = 2.0f * f[m + m / 2];
    }
    const int count = m / 2 - 1;
    pairRange<Wide>(1 + count * part / RealFft::kPiecesPerStage, 1 + count * (part + 1) / RealFft::kPiecesPerStage,
                    [&](auto v, int k) { combinePair<decltype(v)>(plan, f, p, k); });
}

// Forward: column passes from the input halves, ping-ponging between the working rows so that
// the last lands in the first; row transforms into the second; separation into f.
template <typename Wide>
void forwardPieces(const RealFftPlan& plan, float* f, const float* lower, const float* upper, int first,
                   int last)
{
    constexpr int parts = RealFft::kPiecesPerStage;
    float* const* rows = plan.work;
    const int im = plan.imOffset, passes = plan.passes;
    for (int piece = first; piece < last; ++piece) {
        const int stage = piece / parts, part = piece % parts;
        if (stage < passes) {
            float* d = rows[(passes - 1 - stage) & 1];
            if (stage == 0) {
                const Source src{nullptr, nullptr, lower, upper};
                columnPass<Wide>(plan, 0, part, src, true, d, d + im);
            } else {
                const float* s = rows[(passes - stage) & 1];
                columnPass<Wide>(plan, stage, part, Source{s, s + im, nullptr, nullptr}, false, d, d + im);
            }
        } else if (stage == passes) {
            rowStage<Wide, false>(plan, rows[0], rows[0] + im, rows[1], part);
        } else {
            separateStage<Wide>(plan, rows[1], f, part);
        }
    }
}

// Inverse: the complex spectrum into a working row, column passes ping-ponging between them
// with real and imaginary parts exchanged (a forward transform of the exchanged values is the
// inverse transform, exchanged), the last into the first; row transforms into x.
template <typename Wide>
void inversePieces(const RealFftPlan& plan, const float* f, float* x, int first, int last)
{
    constexpr int parts = RealFft::kPiecesPerStage;
    float* const* rows = plan.work;
    const int im = plan.imOffset, passes = plan.passes;
    for (int piece = first; piece < last; ++piece) {
        const int stage = piece / parts, part = piece % parts;
        if (stage == 0) {
            combineStage<Wide>(plan, f, rows[passes & 1], part);
        } else if (stage <= passes) {
            const int pass = stage - 1;
            const float* s = rows[(passes - pass) & 1];
            float* d = rows[(passes - 1 - pass) & 1];
            const Source src = pass == 0 ? Source{s + im, s, nullptr, nullptr} : Source{s, s + im, nullptr, nullptr};
            columnPass<Wide>(plan, pass, part, src, false, d, d + im);
        } else {
            rowStage<Wide, true>(plan, rows[0], rows[0] + im, x, part);
        }
    }
}

} // namespace

#undef RFFT_INLINE
