// Screenshots of test windows, for looking at a screen in light and dark mode: saved only when
// the test run names a directory for them, so ordinary runs write nothing.
#pragma once

#include <string>

typedef struct _GtkWidget GtkWidget;

namespace ksv::test {

// Saves `window` as <dir>/<name>.png, where <dir> is the value of the environment variable
// `dirVariable`; does nothing when it is unset. Waits for the window to be drawn first; a window
// that is never drawn or cannot be read back fails the test.
void maybeSaveWindowScreenshot(GtkWidget* window, const char* dirVariable, const std::string& name);

}  // namespace ksv::test
