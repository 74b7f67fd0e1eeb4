// The passes in quads, compiled for AVX2 and taken only on a CPU that has it. Nothing inline here
// may be shared with the rest of the engine (see InstructionSet.h).
#define QUILVEN_DSP_ISA avx2
#include "dsp/VectorPassesImpl.h"

namespace quilven::dsp
{
const VectorPasses avx2Passes { reduce<Vec4>, output<Vec4> };
} // namespace quilven::dsp
