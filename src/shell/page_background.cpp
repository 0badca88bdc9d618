/*
 * Paints a page background: the theme's surface colour, with the image chosen in the settings laid
 * over it. A settings change and a theme change both end in follow(), which picks the image value
 * again, reloads the picture if that value differs and queues a redraw. Drawing works from the
 * pixbuf already in memory and does not touch the disk.
 */
#include "shell/page_background.hpp"

#include <gtkmm.h>

#include "app/app_providers.hpp"
#include "app/theme/app_theme.hpp"
#include "platform/directories.hpp"
#include "platform/logger.hpp"
#include "platform/provider.hpp"

namespace ksv {

// An empty string counts as not set. In dark mode with an empty dark image and "a.png" as the
// general one, the result is "a.png"; in light mode the dark image is never considered.
std::optional<std::string> backgroundImageChoice(const SettingsModel& settings, bool dark) {
    auto usable = [](const std::optional<std::string>& v) { return v && !v->empty(); };
    if (dark && usable(settings.backgroundImageDark)) return settings.backgroundImageDark;
    if (usable(settings.backgroundImage)) return settings.backgroundImage;
    return std::nullopt;
}

// The prefix stays part of the path joined to the install root; any other value is used as a path
// unchanged.
std::filesystem::path backgroundImageFile(std::string_view value, const std::filesystem::path& installRoot) {
    if (value.starts_with(kBundledImagePrefix)) return installRoot / std::filesystem::path(std::string(value));
    return std::filesystem::path(std::string(value));
}

// The draw, settings and theme callbacks capture this, so the object must stay at one address;
// PageBackground holds it through a unique_ptr.
struct PageBackground::Impl {
    ProviderContainer& container;
    Gtk::DrawingArea area;
    std::optional<std::string> value;
    std::optional<std::filesystem::path> file;
    Glib::RefPtr<Gdk::Pixbuf> image;
    ProviderSubscription settingsSubscription;
    int themeListener = 0;

    explicit Impl(ProviderContainer& c) : container(c) {
        area.set_hexpand(true);
        area.set_vexpand(true);
        area.signal_draw().connect([this](const Cairo::RefPtr<Cairo::Context>& cr) { return draw(cr); });
        settingsSubscription = container.listen(
            settingsProvider, [this](const std::optional<SettingsModel>&, const SettingsModel&) { follow(); },
            [](std::exception_ptr e) { Logger::instance().error("The page background could not read the settings", e); });
        themeListener = appTheme().addListener([this](const theme::ColorScheme&) { follow(); });
        follow();
    }
    ~Impl() { appTheme().removeListener(themeListener); }

    // If the settings cannot be read, next stays empty and the plain surface is shown. The redraw
    // is queued even when the value is unchanged, since a theme change can alter the surface
    // colour alone.
    void follow() {
        std::optional<std::string> next;
        try {
            next = backgroundImageChoice(container.read(settingsProvider), appTheme().isDark());
        } catch (const std::exception& e) {
            Logger::instance().error("The page background could not read the settings", e.what());
        }
        if (next != value) {
            value = next;
            load();
        }
        area.queue_draw();
    }

    void load() {
        // Both are cleared first and file is set after the pixbuf loads, so shownImage() never
        // names a picture that failed to load.
        image.reset();
        file.reset();
        if (!value) return;
        std::filesystem::path path = backgroundImageFile(*value, dirs::installRoot());
        try {
            image = Gdk::Pixbuf::create_from_file(path.string());
            file = path;
        } catch (const Glib::Error& e) {
            // A missing or unreadable image leaves the plain surface: nothing to tell the user.
            Logger::instance().debug("The background image does not load: " + path.string() + ": " + std::string(e.what()));
        }
    }

    bool draw(const Cairo::RefPtr<Cairo::Context>& cr) {
        double w = area.get_allocated_width(), h = area.get_allocated_height();
        const auto& surface = currentColorScheme().surface;
        cr->set_source_rgb(surface.red(), surface.green(), surface.blue());
        cr->paint();
        if (!image || w <= 0 || h <= 0) return true;
        double iw = image->get_width(), ih = image->get_height();
        // For an 800x600 area and a 400x400 image, scale is max(2, 1.5) = 2. The picture becomes
        // 800x800 and is shifted by (0, -100), cutting 100 pixels off top and bottom. Translating
        // before scaling keeps that shift in widget pixels.
        double scale = std::max(w / iw, h / ih);  // cover: no bands, the overflow cut off
        cr->save();
        cr->rectangle(0, 0, w, h);
        cr->clip();
        cr->translate((w - iw * scale) / 2, (h - ih * scale) / 2);
        cr->scale(scale, scale);
        Gdk::Cairo::set_source_pixbuf(cr, image, 0, 0);
        cr->paint();
        cr->restore();
        return true;
    }
};

PageBackground::PageBackground(ProviderContainer& container) : impl_(std::make_unique<Impl>(container)) {}
PageBackground::~PageBackground() = default;
Gtk::Widget& PageBackground::widget() { return impl_->area; }
std::optional<std::filesystem::path> PageBackground::shownImage() const { return impl_->file; }

}  // namespace ksv
