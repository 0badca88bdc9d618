#include "app/quick_add_window.hpp"

#include <gtkmm.h>

#include "app/app_providers.hpp"
#include "app/widget_updates.hpp"
#include "app/widgets/accessible.hpp"
#include "model/task_date_time.hpp"
#include "platform/event_loop.hpp"
#include "platform/logger.hpp"
#include "platform/preference_store.hpp"
#include "platform/texts.hpp"

namespace ksv {

namespace {
QuickAddSheetFactory& registeredQuickAddSheet() {
    static QuickAddSheetFactory factory;
    return factory;
}
}  // namespace

void registerQuickAddSheet(QuickAddSheetFactory factory) { registeredQuickAddSheet() = std::move(factory); }

QuickAddSheet programQuickAddSheet(ProviderContainer& container) {
    const auto& factory = registeredQuickAddSheet();
    return factory ? factory(container) : QuickAddSheet{};
}

namespace {

QuickAddAfterAddFactory& registeredQuickAddAfterAdd() {
    static QuickAddAfterAddFactory factory;
    return factory;
}

}  // namespace

void registerQuickAddAfterAdd(QuickAddAfterAddFactory factory) { registeredQuickAddAfterAdd() = std::move(factory); }

std::function<Task<void>()> programQuickAddAfterAdd(ProviderContainer& container) {
    const auto& factory = registeredQuickAddAfterAdd();
    if (!factory || container.read(appModeProvider) != AppMode::widget) return {};
    return factory(container);
}

std::string quickAddTitle() { return tr("Quick Add", "快速添加", "クイック追加", "Añadir rápido"); }

namespace {

constexpr int kQuickAddWindowWidth = 460;
constexpr int kQuickAddWindowHeight = 240;

std::string quickAddDayText(const CivilDate& day) {
    return tr("A new task for ", "新任务日期：", "新しいタスクの日付: ", "Una tarea nueva para el ") + formatDate(day);
}

class QuickAddPage : public Gtk::Box {
public:
    QuickAddPage(QuickAddHooks hooks, std::function<void()> close)
        : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8), hooks_(std::move(hooks)), close_(std::move(close)) {
        set_name("quick-add-page");
        get_style_context()->add_class("background");
        set_can_focus(true);
        title_.set_text(quickAddTitle());
        title_.get_style_context()->add_class("title");
        title_.set_halign(Gtk::ALIGN_START);
        // Relative to the desktop's text size, which the theme never overrides.
        auto attributes = Pango::AttrList();
        auto weight = Pango::Attribute::create_attr_weight(Pango::WEIGHT_BOLD);
        auto scale = Pango::Attribute::create_attr_scale(1.25);
        attributes.insert(weight);
        attributes.insert(scale);
        title_.set_attributes(attributes);
        day_.set_halign(Gtk::ALIGN_START);
        day_.set_line_wrap(true);
        // Margins, not a border: the page's background reaches the window's edges.
        for (Gtk::Label* label : {&title_, &day_}) {
            label->set_margin_start(24);
            label->set_margin_end(24);
        }
        title_.set_margin_top(24);
        day_.set_margin_bottom(24);
        pack_start(title_, Gtk::PACK_SHRINK);
        pack_start(day_, Gtk::PACK_SHRINK);
        setAccessibleName(*this, quickAddTitle());
        signal_map().connect([this] {
            if (started_) return;
            started_ = true;
            // On a later turn: the window is on screen by then and the sheet can sit over it.
            EventLoop::instance().post([this, alive = std::weak_ptr<bool>(alive_)] {
                if (alive.lock()) job_ = start(run());
            });
        });
        signal_key_press_event().connect(
            [this](GdkEventKey* key) {
                // The page cannot go back anywhere; leaving it closes the window.
                if (key->keyval != GDK_KEY_Escape) return false;
                closeLater();
                return true;
            },
            false);
        show_all();
    }

private:
    Task<void> run() {
        auto* window = dynamic_cast<Gtk::Window*>(get_toplevel());
        const CivilDate day = hooks_.day ? hooks_.day() : CivilDate{};
        day_.set_text(quickAddDayText(day));
        if (!window || !hooks_.sheet) {
            Logger::instance().warning("The quick-add window has no add sheet to open");
            grab_focus();
            co_return;
        }
        bool added = false;
        try {
            added = co_await hooks_.sheet(*window, day);
        } catch (...) {
            Logger::instance().error("The quick-add sheet failed", std::current_exception());
        }
        if (added && hooks_.preferences) {
            try {
                co_await markWidgetUpdated(*hooks_.preferences);
            } catch (...) {
                Logger::instance().error("The quick-add time stamp could not be stored", std::current_exception());
            }
        }
        if (added && hooks_.afterAdd) {
            try {
                co_await hooks_.afterAdd();
            } catch (...) {
                Logger::instance().error("The step after the quick add failed", std::current_exception());
            }
        }
        closeLater();
    }

    // Closing ends the window and with it this page, so it never runs inside the page's own task.
    void closeLater() {
        EventLoop::instance().post([close = close_, alive = std::weak_ptr<bool>(alive_)] {
            if (alive.lock() && close) close();
        });
    }

    QuickAddHooks hooks_;
    std::function<void()> close_;
    Gtk::Label title_;
    Gtk::Label day_;
    bool started_ = false;
    Job job_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace

Gtk::Widget* newQuickAddPage(QuickAddHooks hooks, std::function<void()> close) {
    Gtk::Main::init_gtkmm_internals();  // idempotent; the wrappers need it before the first widget
    return Gtk::manage(new QuickAddPage(std::move(hooks), std::move(close)));
}

struct QuickAddWindows::Impl {
    QuickAddHooks hooks;
    std::unique_ptr<Gtk::Window> window;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);

    void drop() {
        // Out of the window's own signal: the window goes on a later turn.
        EventLoop::instance().post([this, weak = std::weak_ptr<bool>(alive)] {
            if (weak.lock()) window.reset();
        });
    }
};

QuickAddWindows::QuickAddWindows(QuickAddHooks hooks) : impl_(std::make_unique<Impl>()) {
    Gtk::Main::init_gtkmm_internals();
    impl_->hooks = std::move(hooks);
}

QuickAddWindows::~QuickAddWindows() = default;

void QuickAddWindows::open() {
    if (impl_->window) {
        impl_->window->present();
        return;
    }
    auto window = std::make_unique<Gtk::Window>();
    window->set_title(quickAddTitle());
    window->set_default_size(kQuickAddWindowWidth, kQuickAddWindowHeight);
    window->set_position(Gtk::WIN_POS_CENTER);
    Impl* impl = impl_.get();
    window->add(*newQuickAddPage(impl->hooks, [impl] {
        if (impl->window) impl->window->hide();
    }));
    // Closed by the window manager it only hides; the window object goes on a later turn.
    window->signal_delete_event().connect([impl](GdkEventAny*) {
        if (impl->window) impl->window->hide();
        return true;
    });
    window->signal_hide().connect([impl] { impl->drop(); });
    impl_->window = std::move(window);
    impl_->window->show_all();
    impl_->window->present();
}

Gtk::Window* QuickAddWindows::window() const { return impl_->window.get(); }

}  // namespace ksv
