#pragma once

/** The instruction set the including file is compiled for. Everything inline in the engine's
    headers lives in a namespace named after it, so that the file compiled for AVX2
    (VectorPasses_avx2.cpp) shares no inline function with the rest of the engine, which must run
    on any x86-64: the linker keeps one copy of each inline function, and it must not be that one. */
#ifndef QUILVEN_DSP_ISA
    #define QUILVEN_DSP_ISA baseline
#endif
