// Bringing the main window to a known state at start-up: out of full-screen, maximised or
// minimised state, 1150 by 750, centred, titled; then, without holding up the rest of start-up,
// the stored geometry is restored, the window shown and focused.
#pragma once

#include <memory>
#include <string>

#include "app/window_geometry_listener.hpp"
#include "platform/embedder/window_manager.hpp"
#include "platform/task.hpp"

namespace ksv {

inline constexpr Size initialWindowSize{1150, 750};
inline constexpr const char* windowTitle = "Kestrova";

// Completes once the window is sized, centred and titled. The restore that follows is started
// here and runs on its own; its failure is logged.
Task<void> prepareWindow(std::shared_ptr<WindowManager> window, std::shared_ptr<WindowGeometryListener> geometry);

inline constexpr Size quickAddWindowSize{480, 260};
// A quick-add process's window when the data file cannot be opened: room for the page that says so.
inline constexpr Size databaseErrorWindowSize{640, 420};

// The quick-add process's window: out of any odd state, `size` (480 by 260), centred, titled,
// then shown and focused (both held until the first frame). The main window's stored geometry is
// neither restored into it nor written from it.
Task<void> prepareQuickAddWindow(std::shared_ptr<WindowManager> window, std::string title,
                                 Size size = quickAddWindowSize);

}  // namespace ksv
