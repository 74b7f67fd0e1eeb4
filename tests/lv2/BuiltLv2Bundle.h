#pragma once

#include "Lv2Host.h"

namespace quilven::test
{
/** The LV2 bundle this build made, opened once for the test run. */
inline Lv2Bundle& builtBundle() { return Lv2Bundle::at (QUILVEN_LV2_BUNDLE_PATH); }
} // namespace quilven::test
