/*
 * Shows a form's triggers as a column of tiles under a heading, an add button and the any/all
 * choice. render() reads the list through the TriggerListPort and rebuilds the tiles; edits go
 * back through the same port, followed by another render(). Adding and editing are coroutines that
 * wait for a menu or dialog, and the section may be destroyed meanwhile, so they copy the shared
 * alive flag first and test it before touching members again. pickNewTrigger() holds the adding
 * steps apart from the section, so other callers can use them.
 */
#include "plans/plan_triggers_section.hpp"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/menu.h>
#include <gtkmm/menuitem.h>
#include <gtkmm/radiobutton.h>

#include "app/date_locale_names.hpp"
#include "app/logical_day.hpp"
#include "app/trigger_edit_controller.hpp"
#include "app/trigger_examples_provider.hpp"
#include "app/widgets/accessible.hpp"
#include "app/widgets/focus_rules.hpp"
#include "app/widgets/shared_widget_css.hpp"
#include "plans/plan_edit_controller.hpp"
#include "plans/plan_providers.hpp"
#include "plans/trigger_dialog.hpp"
#include "app/app_providers.hpp"
#include "platform/logger.hpp"
#include "platform/provider.hpp"
#include "platform/texts.hpp"

namespace ksv {

namespace {

const char* kTriggerSectionCss = R"css(
button.ksv-trigger-tile { border: 1px solid @ksv_outlineVariant; border-radius: 8px; padding: 16px; background-image: none; background-color: transparent; }
.ksv-trigger-tile-title { font-weight: bold; font-size: larger; }
.ksv-trigger-tile-description { font-size: smaller; }
.ksv-section-heading { font-weight: bold; }
)css";

// The flag takes the result of addScreenCss(), so after a false the next section tries again,
// while a success is not repeated.
void ensureTriggerSectionCss() {
    ensureSharedWidgetCss();
    static bool installed = false;
    if (!installed) installed = addScreenCss(kTriggerSectionCss);
}

std::string triggersHeading() { return tr("Triggers", "触发器", "トリガー", "Activadores"); }
std::string matchAnyLabel() { return tr("Match any", "满足任一", "いずれか一致", "Coincidir con cualquiera"); }
std::string matchAllLabel() { return tr("Match all", "满足全部", "すべて一致", "Coincidir con todos"); }
std::string editAsPatternLabel() { return tr("Edit as pattern...", "按模式编辑...", "パターンとして編集...", "Editar como patrón..."); }

}  // namespace

namespace {

// planTags is a coroutine lambda: its captured pointer lives in the closure, not in the
// coroutine's frame, so the context must outlive a task started from it, and the container must
// outlive both. A failed load is logged and yields an empty list.
TriggerEditorContext triggerEditorContextOf(ProviderContainer& container) {
    TriggerEditorContext ctx;
    ctx.names = container.read(dateLocaleNamesProvider);
    ctx.today = container.read(dayClockProvider).calendarToday;
    ProviderContainer* c = &container;
    ctx.planTags = [c]() -> Task<std::vector<std::string>> {
        try {
            co_return co_await c->future(planTagsProvider);
        } catch (const std::exception& e) {
            c->read(loggerProvider)->warning(std::string("plan tags for the condition picker: ") + e.what());
            co_return std::vector<std::string>{};
        }
    };
    return ctx;
}

}  // namespace

// Waits for the add menu, then for the edit dialog on a trigger made from the chosen pattern.
// Nothing comes back without a pattern, when mounted has turned false, or when the dialog returns
// anything but true. A null mounted skips the check. The flag is tested only after the menu, so a
// caller must test it again when this task ends, as addFromMenu() does.
Task<std::optional<TriggerModel>> pickNewTrigger(Gtk::Widget* over, ProviderContainer& container,
                                                 std::shared_ptr<bool> mounted) {
    // Declared outside the try so that a failed read still opens the menu, with default examples.
    TriggerExample examples;
    try {
        examples = container.read(triggerExamplesProvider(AppLocalizations::current().localeName()));
    } catch (const std::exception& e) {
        container.read(loggerProvider)->warning(std::string("trigger examples: ") + e.what());
    }
    const std::optional<EasyTriggerPattern> pattern = co_await showAddTriggerMenu(over, examples);
    if (!pattern || (mounted && !*mounted)) co_return std::nullopt;
    const CivilDate today = container.read(dayClockProvider).calendarToday;
    // Shared: the dialog edits it while this frame waits.
    auto controller = std::make_shared<TriggerEditController>(fromEasyPattern(*pattern, today));
    const std::optional<bool> result =
        co_await showTriggerEditDialog(over, *controller, triggerEditorContextOf(container), true, true);
    if (result != std::optional<bool>(true)) co_return std::nullopt;
    co_return controller->current();
}

struct PlanTriggersSection::Parts {
    ProviderContainer& container;
    TriggerListPort port;
    Gtk::Box box{Gtk::ORIENTATION_VERTICAL, 8};
    Gtk::Box header{Gtk::ORIENTATION_HORIZONTAL, 8};
    Gtk::Label heading;
    Gtk::RadioButton matchAny, matchAll;
    Gtk::Button add;
    Gtk::Box tiles{Gtk::ORIENTATION_VERTICAL, 8};
    struct Tile {
        Gtk::Button button;
        Gtk::Box row{Gtk::ORIENTATION_HORIZONTAL, 8};
        Gtk::Label title, description;
        std::unique_ptr<Gtk::Menu> menu;
    };
    // Owns the widgets shown in tiles. unique_ptr keeps each Tile at a fixed address while the
    // vector grows, which the handlers' raw pointers rely on.
    std::vector<std::unique_ptr<Tile>> tileParts;
    // True while render() sets the chips, whose toggled signals would otherwise reach the port as
    // the user's choice.
    bool rendering = false;
    // Coroutines hold a copy, so the flag can still be read after the destructor has cleared it
    // and the members are gone.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);

    Parts(ProviderContainer& c, TriggerListPort p) : container(c), port(std::move(p)) {
        ensureTriggerSectionCss();
        heading.get_style_context()->add_class("ksv-section-heading");
        heading.set_xalign(0);
        Gtk::RadioButton::Group group = matchAny.get_group();
        matchAll.set_group(group);
        // Without the indicator the radio buttons look like toggle buttons, but the group still
        // makes them exclude each other.
        matchAny.set_mode(false);
        matchAll.set_mode(false);
        matchAny.get_style_context()->add_class(widget_css::kChip);
        matchAll.get_style_context()->add_class(widget_css::kChip);
        matchAny.signal_toggled().connect([this] { chooseMatch(matchAny, "any"); });
        matchAll.signal_toggled().connect([this] { chooseMatch(matchAll, "all"); });
        add.set_image_from_icon_name("list-add-symbolic");
        add.set_relief(Gtk::RELIEF_NONE);
        add.signal_clicked().connect([this] { spawn(addFromMenu(), "adding a trigger"); });
        header.pack_start(heading, Gtk::PACK_SHRINK);
        header.pack_start(matchAny, Gtk::PACK_SHRINK);
        header.pack_start(matchAll, Gtk::PACK_SHRINK);
        header.pack_end(add, Gtk::PACK_SHRINK);
        box.pack_start(header, Gtk::PACK_SHRINK);
        box.pack_start(tiles, Gtk::PACK_SHRINK);
        texts();
        // Must run before the no-show-all flags are set, since show_all skips a widget that has
        // one, and before render(), which then hides or shows the chips.
        box.show_all();
        // The page shows its sections with show_all: the chips stay as the trigger count says.
        matchAny.set_no_show_all(true);
        matchAll.set_no_show_all(true);
        render();
    }
    ~Parts() { *alive = false; }

    // Sets the fixed texts only. Tile texts are made in render(), which is why languageChanged()
    // calls both.
    void texts() {
        heading.set_text(triggersHeading());
        matchAny.set_label(matchAnyLabel());
        matchAll.set_label(matchAllLabel());
        setAccessibleName(add, tr("Add Trigger", "添加触发器", "トリガーを追加", "Añadir activador"));
        add.set_tooltip_text(tr("Add Trigger", "添加触发器", "トリガーを追加", "Añadir activador"));
    }

    void chooseMatch(Gtk::RadioButton& chip, const char* value) {
        // One click toggles two chips. Going from any to all, matchAny signals while inactive and
        // stops here, and matchAll alone reports "all".
        if (rendering || !chip.get_active()) return;
        if (port.setMatch) port.setMatch(value);
    }

    TriggerEditorContext context() { return triggerEditorContextOf(container); }

    // Rebuilds the tiles instead of patching them, so each tile's index is its position in the
    // list just read. Missing port functions count as an empty list and as match any.
    void render() {
        rendering = true;
        const std::vector<TriggerModel> triggers = port.triggers ? port.triggers() : std::vector<TriggerModel>{};
        const bool all = port.match && port.match() == "all";
        // A form that keeps no match (the pack plan form) offers no choice whose edit it drops.
        const bool offersMatch = port.setMatch && showsMatchChoice(triggers.size());
        matchAny.set_visible(offersMatch);
        matchAll.set_visible(offersMatch);
        (all ? matchAll : matchAny).set_active(true);
        for (auto& tile : tileParts) tiles.remove(tile->button);
        tileParts.clear();
        const TriggerEditorContext ctx = context();
        for (std::size_t i = 0; i < triggers.size(); ++i) tiles.pack_start(makeTile(i, triggers[i], ctx), Gtk::PACK_SHRINK);
        tiles.show_all();
        rendering = false;
    }

    Gtk::Widget& makeTile(std::size_t index, const TriggerModel& trigger, const TriggerEditorContext& ctx) {
        auto tile = std::make_unique<Tile>();
        const TriggerTileView view = triggerTileView(trigger, ctx.names, ctx.today);
        tile->button.get_style_context()->add_class("ksv-trigger-tile");
        tile->title.set_text(view.title);
        tile->title.get_style_context()->add_class("ksv-trigger-tile-title");
        tile->description.set_text(view.description);
        tile->description.get_style_context()->add_class("ksv-trigger-tile-description");
        tile->description.set_ellipsize(Pango::ELLIPSIZE_END);
        tile->description.set_xalign(0);
        tile->description.set_valign(Gtk::ALIGN_END);
        tile->title.set_valign(Gtk::ALIGN_END);
        tile->row.pack_start(tile->title, Gtk::PACK_SHRINK);
        tile->row.pack_start(tile->description, Gtk::PACK_EXPAND_WIDGET);
        tile->button.add(tile->row);
        setAccessibleName(tile->button, view.title + " " + view.description);
        // index and trigger are captured by value: the list they come from is local to render()
        // and gone by the time of a click.
        tile->button.signal_clicked().connect([this, index, trigger] { spawn(edit(index, trigger, true), "editing a trigger"); });
        Tile* raw = tile.get();
        // Builds the menu at the first opening and reuses it until render() drops the tile. raw
        // stays valid because the handlers hang on the tile's own button.
        auto openMenu = [this, raw, index, trigger](GdkEventButton* event) {
            if (!raw->menu) {
                raw->menu = std::make_unique<Gtk::Menu>();
                auto* item = Gtk::make_managed<Gtk::MenuItem>(editAsPatternLabel());
                item->signal_activate().connect(
                    [this, index, trigger] { spawn(edit(index, trigger, false), "editing a trigger as a pattern"); });
                raw->menu->append(*item);
                // Not to the tile: a button hides what hangs on it from the accessibility tree,
                // so a screen reader would never find the menu's item.
                raw->menu->attach_to_widget(tiles);
                raw->menu->show_all();
            }
            popupMenu(*raw->menu, raw->button, reinterpret_cast<const GdkEvent*>(event));
        };
        // The final false connects this ahead of the button's own handler. A right press opens the
        // menu and goes no further; a left press returns false and can become a click. The type
        // test drops the extra event GTK sends for a double press.
        tile->button.signal_button_press_event().connect(
            [openMenu](GdkEventButton* event) {
                if (event->type != GDK_BUTTON_PRESS || event->button != 3) return false;
                openMenu(event);
                return true;
            },
            false);
        // Raised by the Menu key or Shift+F10. There is no pointer event, so popupMenu() gets null
        // and the button.
        tile->button.signal_popup_menu().connect([openMenu] {
            openMenu(nullptr);
            return true;
        });
        tileParts.push_back(std::move(tile));
        return tileParts.back()->button;
    }

    // The dialog's answer has three outcomes: no value leaves the list alone, true replaces the
    // entry at index, false removes it. trigger is taken by value because the coroutine runs on
    // after the handler that started it has returned.
    Task<void> edit(std::size_t index, TriggerModel trigger, bool preferEasy) {
        auto watch = alive;
        auto controller = std::make_shared<TriggerEditController>(std::move(trigger));
        const std::optional<bool> result = co_await showTriggerEditDialog(&box, *controller, context(), preferEasy, false);
        if (!*watch || !result) co_return;
        if (*result) {
            if (port.replace) port.replace(index, controller->current());
        } else if (port.remove) {
            port.remove(index);
        }
        render();
    }

    // The same flag serves twice: pickNewTrigger() tests it after the menu, and this coroutine
    // tests it after the dialog, before the port or render() is used.
    Task<void> addFromMenu() {
        auto watch = alive;
        const std::optional<TriggerModel> picked = co_await pickNewTrigger(&box, container, watch);
        if (!*watch || !picked) co_return;
        if (port.add) port.add(*picked);
        render();
    }
};

PlanTriggersSection::PlanTriggersSection(ProviderContainer& container, PlanEditController& form)
    : PlanTriggersSection(container, triggerListPortOf(form)) {}
PlanTriggersSection::PlanTriggersSection(ProviderContainer& container, TriggerListPort port)
    : parts_(std::make_unique<Parts>(container, std::move(port))) {}
PlanTriggersSection::~PlanTriggersSection() = default;
Gtk::Widget& PlanTriggersSection::widget() { return parts_->box; }
// Nothing here watches the list, so after a change made outside the section its owner has to call
// this.
void PlanTriggersSection::refresh() { parts_->render(); }
void PlanTriggersSection::languageChanged() {
    parts_->texts();
    parts_->render();
}

}  // namespace ksv
