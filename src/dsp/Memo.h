#pragma once

#include "dsp/InstructionSet.h"

#include <limits>

namespace quilven::dsp
{
inline namespace QUILVEN_DSP_ISA
{
/** A value derived from one input by an expensive function, recomputed only when the input
    changes. Equal inputs give equal results, so reusing the last result changes no bit; a NaN
    input never matches and is always recomputed. */
class Memo
{
public:
    template <typename Function>
    double get (double in, Function&& function)
    {
        if (! (in == input))
        {
            input = in;
            output = function (in);
        }

        return output;
    }

private:
    double input = std::numeric_limits<double>::quiet_NaN();
    double output = 0.0;
};
} // namespace QUILVEN_DSP_ISA
} // namespace quilven::dsp
