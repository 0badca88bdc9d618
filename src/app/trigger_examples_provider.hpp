// The add-trigger menu's example texts for the locale of the screen that shows the menu.
#pragma once

#include <string>

#include "engine/trigger_examples.hpp"
#include "platform/provider.hpp"

namespace ksv {

// Keyed by a locale such as "ja_JP" or "es-MX" (only the language counts). Recomputed when the
// calendar day of the settings' zone or the date names change; a language outside the four makes
// the member fail with the text lookup's error.
extern const Family<Provider<TriggerExample>, std::string> triggerExamplesProvider;

}  // namespace ksv
