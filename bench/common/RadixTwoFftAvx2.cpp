// The earlier transform's passes for AVX2, compiled as the plug-in compiled them (-mavx2,
// -mno-fma, -ffp-contract=off: bench/CMakeLists.txt).
#if defined(__AVX2__)

#include "bench/common/RadixTwoFftBody.h"

void radixTwoForwardAvx2(const RadixTwoTables& t, float* f, const float* x) { forwardPasses<Oct>(t, f, x); }
void radixTwoInverseAvx2(const RadixTwoTables& t, const float* f, float* x) { inversePasses<Oct>(t, f, x); }

#endif
