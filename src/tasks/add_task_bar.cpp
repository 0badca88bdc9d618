/*
 * Shows the task draft on a button and opens the add sheet when it is clicked. A listener on the
 * draft provider renders each change, so text typed in the sheet reaches the bar through the draft
 * and not through a call between the two. The state is shared: callbacks hold it weakly, while a
 * running openSheet holds it strongly and may outlive the bar.
 */
#include "tasks/add_task_bar.hpp"

#include <gtkmm.h>

#include "app/draft_providers.hpp"
#include "app/widgets/accessible.hpp"
#include "app/widgets/modal_dialog.hpp"
#include "platform/logger.hpp"
#include "platform/provider.hpp"
#include "platform/task.hpp"
#include "platform/texts.hpp"
#include "tasks/add_task_sheet.hpp"
#include "tasks/field_rows.hpp"

namespace ksv {

namespace {



}  // namespace

AddTaskBarView addTaskBarView(const std::string& draftContent) {
    if (!draftContent.empty()) return {"document-edit-symbolic", draftContent, true, 1.0};
    return {"list-add-symbolic", tr("Add a Task", "添加任务", "タスクを追加", "Añadir una tarea"), false, 0.85};
}

// The container, the database and the router are borrowed and must outlive this state, which can
// last until an open sheet is answered.
struct AddTaskBar::State : std::enable_shared_from_this<AddTaskBar::State> {
    ProviderContainer& container;
    AppDatabase& db;
    Router* router;
    std::optional<CivilDate> date;
    Gtk::Button button;
    Gtk::Box box{Gtk::ORIENTATION_HORIZONTAL, 12};
    Gtk::Image icon;
    Gtk::Label label;
    ProviderSubscription draftWatch;
    bool sheetOpen = false;

    State(ProviderContainer& c, AppDatabase& d, Router* r, std::optional<CivilDate> day)
        : container(c), db(d), router(r), date(day) {}

    void render(const std::string& content) {
        const AddTaskBarView view = addTaskBarView(content);
        icon.set_from_icon_name(view.iconName, Gtk::ICON_SIZE_BUTTON);
        label.set_text(view.text);
        if (view.italic) label.get_style_context()->add_class("ksv-add-task-bar-draft");
        else label.get_style_context()->remove_class("ksv-add-task-bar-draft");
        button.set_opacity(view.opacity);
        setAccessibleName(button, view.text);
    }

    Task<void> openSheet() {
        // Keeps the state alive across the wait below, even if the bar is destroyed while the
        // sheet is open.
        auto self = shared_from_this();
        Gtk::Window* window = windowOf(button);
        // A second click while a sheet is open ends here, before the flag is touched, so only the
        // first call resets it.
        if (!window || sheetOpen) co_return;
        sheetOpen = true;
        try {
            AddTaskSheetOptions options{.kind = AddSheetKind::task, .date = date, .router = router};
            co_await showAddTaskSheet(container, db, *window, std::move(options));
        } catch (const std::exception& e) {
            Logger::instance().error("The add sheet failed", e.what());
        }
        // Reached after a caught failure too; otherwise one failed sheet would block the bar for
        // good.
        sheetOpen = false;
    }
};

AddTaskBar::AddTaskBar(ProviderContainer& container, AppDatabase& db, Router* router, std::optional<CivilDate> date)
    : state_(std::make_shared<State>(container, db, router, date)) {
    ensureQuickAddCss();
    State& s = *state_;
    s.button.get_style_context()->add_class("ksv-add-task-bar");
    s.button.set_name("add-task-bar");
    // GTK applies the line limit only to a label that both wraps and ellipsizes, so these three
    // settings belong together.
    s.label.set_lines(2);
    s.label.set_line_wrap(true);
    s.label.set_ellipsize(Pango::ELLIPSIZE_END);
    s.label.set_xalign(0);
    s.box.pack_start(s.icon, Gtk::PACK_SHRINK);
    s.box.pack_start(s.label, Gtk::PACK_EXPAND_WIDGET);
    s.button.add(s.box);
    std::weak_ptr<State> weak = state_;
    s.button.signal_clicked().connect([weak] {
        if (auto self = weak.lock()) spawn(self->openSheet(), "opening the add sheet");
    });
    s.draftWatch = container.listen(
        tempTaskProvider,
        [weak](const std::optional<TempItemState>&, const TempItemState& next) {
            if (auto self = weak.lock()) self->render(next.content);
        },
        nullptr, true);
    s.button.show_all();
}

// Closed by hand because an open sheet can keep the state alive after the bar is gone.
AddTaskBar::~AddTaskBar() { state_->draftWatch.close(); }

Gtk::Widget& AddTaskBar::widget() { return state_->button; }

// The next sheet takes this day; one already open keeps the day it was given.
void AddTaskBar::setDate(std::optional<CivilDate> date) { state_->date = date; }

void AddTaskBar::languageChanged() { state_->render(state_->container.read(tempTaskProvider).content); }

}  // namespace ksv
