// Bringing the main window to a known state at start-up: out of full-screen, maximised or
// minimised state, 1150 by 750, centred, titled; then, without holding up the rest of start-up,
// the stored geometry is restored, the window shown and focused.
#pragma once

#include <memory>

#include "app/window_geometry_listener.hpp"
#include "platform/embedder/window_manager.hpp"
#include "platform/task.hpp"

namespace ksv {

inline constexpr Size initialWindowSize{1150, 750};
inline constexpr const char* windowTitle = "Kestrova";

// Completes once the window is sized, centred and titled. The restore that follows is started
// here and runs on its own; its failure is logged.
Task<void> prepareWindow(std::shared_ptr<WindowManager> window, std::shared_ptr<WindowGeometryListener> geometry);

}  // namespace ksv
