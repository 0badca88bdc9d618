// The looks of the shell's own pieces (drawer, exit hint, tour dots and chips), in the theme's
// named colours so they follow light, dark and the chosen seed with everything else.
#pragma once

namespace ksv {

// Adds the shell's style sheet to the default screen once.
void ensureShellStyle();

}  // namespace ksv
