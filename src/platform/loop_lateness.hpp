// A probe for measuring how long the main loop is held up: with KESTROVA_LOOP_LATENESS_LOG set
// to a file path, a 10 ms timer notes how late each of its ticks comes and writes every tick
// late by 16 ms or more to that file ("<ms since the probe started> <ms late>"), so a script can
// find the longest step of a run. Without the variable nothing is started.
#pragma once

namespace ksv {

void startLoopLatenessProbeFromEnvironment();

}  // namespace ksv
