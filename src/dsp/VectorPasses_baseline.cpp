// The passes in pairs, for every x86-64 (SSE2) and any other target.
#include "dsp/VectorPassesImpl.h"

namespace quilven::dsp
{
const VectorPasses baselinePasses { reduce<Vec2>, output<Vec2> };

const VectorPasses& widestVectorPasses()
{
#if QUILVEN_DSP_AVX2
    if (__builtin_cpu_supports ("avx2"))
        return avx2Passes;
#endif

    return baselinePasses;
}
} // namespace quilven::dsp
