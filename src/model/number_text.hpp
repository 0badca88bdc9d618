// The text of a real number in record text forms and logs: the shortest digits that read back to
// the same double, fixed notation for 1e-6 <= |x| < 1e21 with ".0" kept on whole values
// ("1.0", "100000.0"), exponent notation outside it ("1e+21", "1.5e-7"), and "NaN", "Infinity",
// "-Infinity".
#pragma once

#include <string>

namespace ksv {

std::string doubleText(double x);

}  // namespace ksv
