// The screens of the desktop and the pointer position, in logical pixels of the desktop's
// coordinate space: what the application needs to centre its window and to tell whether a
// stored window position is still on a screen.
#pragma once

#include <string>
#include <vector>

#include "platform/embedder/plugin.hpp"

namespace ksv {

struct Point {
    double x = 0;
    double y = 0;
    bool operator==(const Point&) const = default;
};

struct Rect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    bool operator==(const Rect&) const = default;
    // The area both rectangles cover (zero width or height when they do not meet).
    Rect intersection(const Rect& other) const;
};

struct Display {
    std::string name;     // the monitor's model, or its connector; may be empty
    Rect bounds;          // the whole monitor
    Rect workArea;        // without panels and docks
    double scaleFactor = 1;
    bool primary = false;
};

class ScreenRetriever : public Plugin {
public:
    static constexpr const char* pluginName = "screen_retriever";
    ~ScreenRetriever() override;

    virtual std::vector<Display> displays() = 0;
    // The primary display, or the first one when the desktop names none.
    virtual Display primaryDisplay() = 0;
    virtual Point cursorScreenPoint() = 0;
};

}  // namespace ksv
