/*
 * Answers questions about the monitors and the pointer directly from GDK, asking afresh on each
 * call and keeping no state. When there is no default display, the answers are empty or default
 * values rather than errors.
 */
#include "screen_retriever_plugin.hpp"

#include <gtk/gtk.h>

namespace ksv {

namespace {

Rect toRect(const GdkRectangle& r) { return Rect{double(r.x), double(r.y), double(r.width), double(r.height)}; }

Display describe(GdkMonitor* monitor) {
    Display d;
    // A monitor may report no model; the name then keeps its default.
    if (const char* model = gdk_monitor_get_model(monitor)) d.name = model;
    GdkRectangle r;
    gdk_monitor_get_geometry(monitor, &r);
    d.bounds = toRect(r);
    // Unlike the geometry, the work area leaves out space reserved for panels and docks.
    gdk_monitor_get_workarea(monitor, &r);
    d.workArea = toRect(r);
    d.scaleFactor = gdk_monitor_get_scale_factor(monitor);
    d.primary = gdk_monitor_is_primary(monitor);
    return d;
}

class GdkScreenRetriever final : public ScreenRetriever {
public:
    std::vector<Display> displays() override {
        std::vector<Display> out;
        GdkDisplay* display = gdk_display_get_default();
        if (!display) return out;
        int count = gdk_display_get_n_monitors(display);
        for (int i = 0; i < count; ++i)
            if (GdkMonitor* m = gdk_display_get_monitor(display, i)) out.push_back(describe(m));
        return out;
    }

    // When GDK marks no monitor as primary, as happens under Wayland, the first one stands in;
    // with no monitors at all the result is a default Display.
    Display primaryDisplay() override {
        auto all = displays();
        for (const auto& d : all)
            if (d.primary) return d;
        return all.empty() ? Display{} : all.front();
    }

    Point cursorScreenPoint() override {
        GdkDisplay* display = gdk_display_get_default();
        GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
        // A seat need not have a pointer, so this can be null even when the display and seat
        // exist.
        GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
        if (!pointer) return {};
        int x = 0, y = 0;
        gdk_device_get_position(pointer, nullptr, &x, &y);
        return Point{double(x), double(y)};
    }
};

}  // namespace

std::shared_ptr<ScreenRetriever> createGdkScreenRetriever() { return std::make_shared<GdkScreenRetriever>(); }

void registerScreenRetrieverPlugin(PluginRegistrar& registrar) { registrar.publish(createGdkScreenRetriever()); }

}  // namespace ksv
