#include "tasks/item_list_header.hpp"

#include <gtkmm.h>

#include "app/app_providers.hpp"
#include "app/logical_day.hpp"
#include "app/widgets/accessible.hpp"
#include "app/widgets/focus_rules.hpp"
#include "platform/provider.hpp"
#include "platform/texts.hpp"
#include "tasks/select_date_confirm.hpp"
#include "tasks/task_providers.hpp"
#include "tasks/today_task_generate.hpp"

namespace ksv {

namespace {

constexpr const char* kItemListHeaderCss = R"css(
.ksv-list-header-title { color: @ksv_onSurfaceVariant; }
button.ksv-list-header-link { background-image: none; background-color: transparent; border-color: transparent;
  box-shadow: none; padding: 2px 4px; min-height: 0; }
button.ksv-list-header-link label { color: @ksv_primary; }
.ksv-list-header-note { color: @ksv_onSurfaceVariant; }
)css";

void ensureItemListHeaderStyle() {
    static Glib::RefPtr<Gtk::CssProvider> provider;
    auto screen = Gdk::Screen::get_default();
    if (provider || !screen) return;
    provider = Gtk::CssProvider::create();
    provider->load_from_data(kItemListHeaderCss);
    Gtk::StyleContext::add_provider_for_screen(screen, provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
}

}  // namespace

ItemListHeaderArea itemListHeaderArea(const ItemListHeaderFacts& f) {
    if (f.kind != WhichItem::task || !f.date) return ItemListHeaderArea::none;
    const bool isToday = *f.date == f.today;
    const bool isLater = *f.date > f.today;
    const bool notGenerated = isToday && f.notGenerated.value_or(false);
    // Only a later day that is not waiting for its own generation can preview its plans.
    const bool nothingPlanned = isLater && !notGenerated && f.pTasksEmpty.value_or(false);
    if (!notGenerated && !nothingPlanned) return ItemListHeaderArea::none;
    if (f.generating) return ItemListHeaderArea::spinner;
    if (f.countForDate == 0) return ItemListHeaderArea::noTasksGenerated;
    return notGenerated ? ItemListHeaderArea::generateLink : ItemListHeaderArea::viewPlannedLink;
}

std::string itemListHeaderAreaText(ItemListHeaderArea area) {
    switch (area) {
        case ItemListHeaderArea::noTasksGenerated:
            return tr("No tasks generated", "没有生成任务", "生成されたタスクはありません", "No se generaron tareas");
        case ItemListHeaderArea::generateLink:
            return tr("Generate today's tasks from plans", "从计划生成今天的任务", "計画から今日のタスクを生成",
                      "Generar las tareas de hoy a partir de los planes");
        case ItemListHeaderArea::viewPlannedLink:
            return tr("View planned tasks for this day", "查看这一天的计划任务", "この日の予定タスクを表示",
                      "Ver las tareas planificadas para este día");
        case ItemListHeaderArea::none:
        case ItemListHeaderArea::spinner:
            break;
    }
    return {};
}

struct ItemListHeader::Impl {
    ProviderContainer& container;
    WhichItem kind;
    Gtk::Box box{Gtk::ORIENTATION_VERTICAL, 6};
    Gtk::Label title;
    Gtk::Stack area;
    Gtk::Spinner spinner;
    Gtk::Label note;
    // A label takes no focus unless its text is selectable; the box around it takes it for it.
    Gtk::EventBox noteBox;
    Gtk::Button link;
    Gtk::Label linkLabel;
    Gtk::Button nextDay;
    std::optional<CivilDate> date;
    ItemListHeaderArea shown = ItemListHeaderArea::none;
    ProviderSubscription clockSub, settingsSub, generateSub, notGenSub, pTasksSub;
    std::optional<DayInZone> followed;
    Job confirm;
    std::function<bool()> focusHandOff;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);

    Impl(ProviderContainer& c, WhichItem k) : container(c), kind(k) {
        ensureItemListHeaderStyle();
        box.set_name("item-list-header");
        box.set_margin_top(12);
        box.set_margin_bottom(8);
        title.get_style_context()->add_class("ksv-list-header-title");
        title.set_halign(Gtk::ALIGN_CENTER);
        spinner.set_size_request(16, 16);
        // The spinner and the note take the place of the link that started the pass and take its
        // focus (render), so a screen reader hears what became of the press instead of the focus
        // falling to the top of the page.
        spinner.set_can_focus(true);
        noteBox.set_can_focus(true);
        noteBox.add(note);
        note.get_style_context()->add_class("ksv-list-header-note");
        linkLabel.set_use_underline(false);
        link.add(linkLabel);
        link.get_style_context()->add_class("ksv-list-header-link");
        link.set_relief(Gtk::RELIEF_NONE);
        link.signal_clicked().connect([this] { runGeneration(); });
        area.set_transition_type(Gtk::STACK_TRANSITION_TYPE_CROSSFADE);
        area.set_transition_duration(200);
        area.set_halign(Gtk::ALIGN_CENTER);
        area.set_hhomogeneous(false);
        area.set_vhomogeneous(false);
        area.add(spinner, "spinner");
        area.add(noteBox, "note");
        area.add(link, "link");
        nextDay.set_image_from_icon_name("go-down-symbolic", Gtk::ICON_SIZE_BUTTON);
        nextDay.set_relief(Gtk::RELIEF_NONE);
        nextDay.set_size_request(32, 32);
        nextDay.set_halign(Gtk::ALIGN_CENTER);
        nextDay.signal_clicked().connect([this] { confirmNextDay(); });
        box.pack_start(title, Gtk::PACK_SHRINK);
        box.pack_start(area, Gtk::PACK_SHRINK);
        box.pack_start(nextDay, Gtk::PACK_SHRINK);
        box.show_all();
        area.set_no_show_all(true);
        nextDay.set_no_show_all(true);
        area.hide();
        nextDay.hide();
        clockSub = container.listen(dayClockProvider, [this](const auto&, const DayClock&) { follow(); });
        settingsSub = container.listen(settingsProvider, [this](const auto&, const SettingsModel&) { follow(); });
        generateSub = container.listen(todayTaskGenerateProvider, [this](const auto&, const auto&) { render(); });
        renderTexts();
    }

    void renderTexts() {
        setAccessibleName(spinner, tr("Generating tasks", "正在生成任务", "タスクを生成しています", "Generando tareas"));
        setAccessibleName(nextDay, tr("Show the next day", "查看下一天", "翌日を表示", "Ver el día siguiente"));
        nextDay.set_tooltip_text(tr("Show the next day", "查看下一天", "翌日を表示", "Ver el día siguiente"));
        render();
    }

    // The generation flags of the shown date in the settings' zone, followed while it is shown.
    void follow() {
        if (kind != WhichItem::task || !date) {
            followed.reset();
            notGenSub.close();
            pTasksSub.close();
            render();
            return;
        }
        DayInZone key{*date, container.read(settingsProvider).timezone};
        if (followed == key) {
            render();
            return;
        }
        followed = key;
        notGenSub = container.listen(notGenTasksProvider(key), [this](const auto&, const auto&) { render(); });
        pTasksSub = container.listen(pTasksIsEmptyProvider(key), [this](const auto&, const auto&) { render(); });
        render();
    }

    ItemListHeaderFacts facts() {
        ItemListHeaderFacts f;
        f.kind = kind;
        f.date = date;
        // The logical today: before the day start My Day still shows the day before, and that day
        // is the one whose generation is due.
        f.today = container.read(dayClockProvider).logicalToday;
        if (followed) {
            // The values are copies: hold them while their flags are read.
            const AsyncValue<bool> notGenerated = container.read(notGenTasksProvider(*followed));
            const AsyncValue<bool> pTasksEmpty = container.read(pTasksIsEmptyProvider(*followed));
            if (const bool* v = notGenerated.valueOrNull()) f.notGenerated = *v;
            if (const bool* v = pTasksEmpty.valueOrNull()) f.pTasksEmpty = *v;
        }
        f.generating = container.read(todayTaskGenerateProvider).isLoading();
        const TodayTaskGenerate& generate = container.notifier(todayTaskGenerateProvider);
        if (date && generate.lastDate() == date) f.countForDate = generate.lastCount();
        return f;
    }

    void render() {
        shown = itemListHeaderArea(facts());
        const bool held = area.get_visible() && holdsFocus(area);
        if (shown == ItemListHeaderArea::none) {
            // The arrow stays below the area: it holds the focus until the rows are there, so the
            // window never stands without one (its first control would take it).
            if (held && nextDay.get_visible()) nextDay.grab_focus();
            area.hide();
            if (held) handFocusOnAfterArea();
        } else {
            if (shown == ItemListHeaderArea::spinner) {
                spinner.start();
                area.set_visible_child("spinner");
            } else {
                spinner.stop();
                const std::string text = itemListHeaderAreaText(shown);
                if (shown == ItemListHeaderArea::noTasksGenerated) {
                    note.set_text(text);
                    setAccessibleName(noteBox, text);
                    area.set_visible_child("note");
                } else {
                    linkLabel.set_markup("<u>" + Glib::Markup::escape_text(text) + "</u>");
                    setAccessibleName(link, text);
                    area.set_visible_child("link");
                }
            }
            area.show();
            // The child shown now takes the focus the one before held (the stack hands it on only
            // from a control inside its child, not from a child that is the control itself).
            if (Gtk::Widget* child = area.get_visible_child(); held && child && child->get_can_focus() && !holdsFocus(*child))
                child->grab_focus();
        }
        nextDay.set_visible(date.has_value());
    }

    // Once the list has its new rows: the list's rows are rendered after the flags that hid the
    // area, in the same turn of the loop.
    void handFocusOnAfterArea() {
        Glib::signal_idle().connect_once([this, alive = std::weak_ptr<bool>(alive)] {
            if (alive.expired()) return;
            // Only while the arrow still holds it: a user who moved on keeps their place.
            if (!nextDay.is_focus()) return;
            if (focusHandOff) focusHandOff();
        });
    }

    void runGeneration() {
        if (!date) return;
        TodayTaskGenerate& generate = container.notifier(todayTaskGenerateProvider);
        // The pass belongs to the app-wide notifier and goes on when the list is left.
        if (shown == ItemListHeaderArea::generateLink)
            spawn(generate.ensureTasksGenerated(*date), "generate the day's tasks");
        else if (shown == ItemListHeaderArea::viewPlannedLink)
            spawn(generate.ensurePTasksGenerated(*date), "generate the day's planned tasks");
    }

    void confirmNextDay() {
        if (!date) return;
        confirm = start(selectDateWithConfirm(&box, date->nextDay(), container));
    }
};

ItemListHeader::ItemListHeader(ProviderContainer& container, WhichItem kind)
    : impl_(std::make_unique<Impl>(container, kind)) {}

ItemListHeader::~ItemListHeader() = default;

Gtk::Widget& ItemListHeader::widget() { return impl_->box; }

void ItemListHeader::update(const std::string& title, std::optional<CivilDate> date) {
    if (impl_->title.get_text() != title) impl_->title.set_text(title);
    if (impl_->date != date) {
        impl_->date = date;
        impl_->follow();
    }
}

void ItemListHeader::languageChanged() { impl_->renderTexts(); }

ItemListHeaderArea ItemListHeader::area() const { return impl_->shown; }

void ItemListHeader::setFocusHandOff(std::function<bool()> handOff) { impl_->focusHandOff = std::move(handOff); }

}  // namespace ksv
