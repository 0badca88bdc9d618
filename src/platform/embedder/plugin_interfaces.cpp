// The out-of-line destructors anchor each interface's type information in the embedder library,
// so a plugin built in one library and looked up from another is the same type to both.
#include <algorithm>

#include "platform/embedder/file_selector.hpp"
#include "platform/embedder/screen_retriever.hpp"
#include "platform/embedder/sqlite_libraries.hpp"
#include "platform/embedder/time_zone_source.hpp"
#include "platform/embedder/url_launcher.hpp"
#include "platform/embedder/window_manager.hpp"

namespace ksv {

ScreenRetriever::~ScreenRetriever() = default;
WindowManager::~WindowManager() = default;
TimeZoneSource::~TimeZoneSource() = default;
UrlLauncher::~UrlLauncher() = default;
FileSelector::~FileSelector() = default;
SqliteLibraries::~SqliteLibraries() = default;

// Takes the later of the two starts and the earlier of the two ends on each axis. Spans 0 to 100
// and 50 to 150 give left 50, right 100 and so width 50.
Rect Rect::intersection(const Rect& o) const {
    double left = std::max(x, o.x);
    double top = std::max(y, o.y);
    double right = std::min(x + width, o.x + o.width);
    double bottom = std::min(y + height, o.y + o.height);
    // Edges that merely touch count as not meeting. Without this exit, rectangles lying apart
    // would yield a negative width or height.
    if (right <= left || bottom <= top) return Rect{left, top, 0, 0};
    return Rect{left, top, right - left, bottom - top};
}

// Works out each axis on its own. In a room of 1000 starting at 0, an extent of 400 is placed at
// 300. An extent of 1200 would centre at -100; the outer max brings it back to 0, so what does not
// fit runs over the far edge and the top left corner stays inside.
Point centredInside(const Rect& area, Size size) {
    auto place = [](double start, double room, double extent) {
        const double centred = start + (room - extent) / 2;
        return std::max(start, std::min(centred, start + room - extent));
    };
    return Point{place(area.x, area.width, size.width), place(area.y, area.height, size.height)};
}

std::string_view windowEventName(WindowEvent event) {
    // There is no default label, so a compiler that checks switches over enums can point out an
    // enumerator that was left out.
    switch (event) {
        case WindowEvent::focus: return "focus";
        case WindowEvent::blur: return "blur";
        case WindowEvent::move: return "move";
        case WindowEvent::resize: return "resize";
        case WindowEvent::maximize: return "maximize";
        case WindowEvent::unmaximize: return "unmaximize";
        case WindowEvent::minimize: return "minimize";
        case WindowEvent::restore: return "restore";
        case WindowEvent::enterFullScreen: return "enter-full-screen";
        case WindowEvent::leaveFullScreen: return "leave-full-screen";
        case WindowEvent::close: return "close";
    }
    return "unknown";
}

}  // namespace ksv
