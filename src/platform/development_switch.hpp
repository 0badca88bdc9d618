// Switches that only development builds honour, so an end-to-end scenario can put the real
// program into a state a user's build never takes from its environment.
#pragma once

namespace ksv {

// True when this is a development build and the environment variable `name` is "1".
bool developmentSwitchOn(const char* name);

}  // namespace ksv
