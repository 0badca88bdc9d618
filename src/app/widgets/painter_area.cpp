#include "app/widgets/painter_area.hpp"

#include <gtkmm/drawingarea.h>

#include "app/theme/app_theme.hpp"
#include "app/widgets/accessible.hpp"

namespace ksv {

namespace {

class PainterAreaWidget : public Gtk::DrawingArea {
public:
    explicit PainterAreaWidget(PainterFunction paint) : paint_(std::move(paint)) {
        themeListener_ = appTheme().addListener([this](const theme::ColorScheme&) { queue_draw(); });
    }
    ~PainterAreaWidget() override { appTheme().removeListener(themeListener_); }

protected:
    bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
        if (paint_) paint_(cr->cobj(), get_allocated_width(), get_allocated_height());
        return true;
    }

private:
    PainterFunction paint_;
    int themeListener_ = 0;
};

}  // namespace

Gtk::Widget* newPainterArea(PainterFunction paint, int width, int height, const std::string& accessibleName) {
    auto* area = Gtk::make_managed<PainterAreaWidget>(std::move(paint));
    area->set_size_request(width, height);
    setAccessibleName(*area, accessibleName);
    return area;
}

}  // namespace ksv
