// The plug-in's earlier real transform (radix-2 decimation in time on real data, the first two
// passes as radix-4 butterflies on bit-reversed input, table passes vectorised, AVX2 where the
// processor has it), kept for the benchmark only: the current RealFft is measured against it
// in the same run. Same packing and interface as RealFft.
#pragma once

struct RadixTwoTables {
    int n;                 // transform length N
    int bits;              // b = log2 N
    float halfSqrt2;       // √2/2 in single precision
    const int* reversal;   // 2^b bit-reversed indices
    const float* cosines;  // levels 3..b-1 of cos(iπ/2^l)
    float* scratch;        // working row of N floats
};

void radixTwoForwardPortable(const RadixTwoTables& t, float* f, const float* x);
void radixTwoInversePortable(const RadixTwoTables& t, const float* f, float* x);
void radixTwoForwardAvx2(const RadixTwoTables& t, float* f, const float* x);
void radixTwoInverseAvx2(const RadixTwoTables& t, const float* f, float* x);

class RadixTwoFft {
public:
    explicit RadixTwoFft(int length);   // a power of two, 8 or more
    ~RadixTwoFft();
    RadixTwoFft(const RadixTwoFft&) = delete;
    RadixTwoFft& operator=(const RadixTwoFft&) = delete;

    void forward(float* f, const float* x) { forwardPasses(tables, f, x); }
    void inverse(const float* f, float* x) { inversePasses(tables, f, x); }

private:
    RadixTwoTables tables;
    void (*forwardPasses)(const RadixTwoTables&, float*, const float*);
    void (*inversePasses)(const RadixTwoTables&, const float*, float*);
};
