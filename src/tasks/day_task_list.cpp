#include "tasks/day_task_list.hpp"

#include <gtkmm.h>

#include <unordered_map>

#include "app/app_messenger.hpp"
#include "app/app_providers.hpp"
#include "app/filter_providers.hpp"
#include "app/logical_day.hpp"
#include "app/widgets/accessible.hpp"
#include "app/widgets/confirm_dialog.hpp"
#include "app/widgets/filter_banner.hpp"
#include "engine/countdown_service.hpp"
#include "model/task_date_time.hpp"
#include "platform/errors.hpp"
#include "platform/logger.hpp"
#include "platform/provider.hpp"
#include "platform/router.hpp"
#include "platform/texts.hpp"
#include "tasks/day_list_model.hpp"
#include "tasks/day_timeline.hpp"
#include "tasks/item_list_header.hpp"
#include "tasks/task_actions.hpp"
#include "tasks/task_deletion.hpp"
#include "tasks/task_providers.hpp"
#include "tasks/task_tile.hpp"
#include "tasks/timeline_rail.hpp"

namespace ksv {

namespace {

constexpr const char* kDayTaskListCss = R"css(
.ksv-day-banner { border-radius: 12px; padding: 10px 14px; margin: 8px 12px 4px 12px;
  border: 1px solid alpha(@ksv_outlineVariant, 0.6); background-color: alpha(@ksv_primaryContainer, 0.5); }
.ksv-day-banner.ksv-potential { background-color: alpha(@ksv_primaryContainer, 0.3); }
.ksv-day-banner label { color: @ksv_onPrimaryContainer; }
list.ksv-day-rows, list.ksv-day-rows row { background-color: transparent; }
list.ksv-day-rows row { padding: 0; }
list.ksv-day-rows row:focus { background-color: alpha(@ksv_onSurface, 0.06); }
.ksv-day-drag-handle { color: @ksv_onSurfaceVariant; padding: 0 6px; }
.ksv-day-list-error { color: @ksv_error; }
)css";

void ensureDayTaskListStyle() {
    static Glib::RefPtr<Gtk::CssProvider> provider;
    auto screen = Gdk::Screen::get_default();
    if (provider || !screen) return;
    provider = Gtk::CssProvider::create();
    provider->load_from_data(kDayTaskListCss);
    Gtk::StyleContext::add_provider_for_screen(screen, provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
}

// Room under the last row, so the add bar floating over the list never covers it.
constexpr int kDayListBottomRoom = 80;
// Half a row of the day before the scroll target stays in view.
constexpr int kDayListScrollLead = 44;
constexpr const char* kDayRowTarget = "application/x-ksv-day-row";

// A row of the list; the sort function reads its place in the last list.
class DayRowWidget : public Gtk::ListBoxRow {
public:
    std::size_t place = 0;
};

struct DayRow {
    Uuid uuid;
    DayRowWidget row;
    Gtk::Box line{Gtk::ORIENTATION_HORIZONTAL, 0};
    Gtk::EventBox handle;
    Gtk::Image handleIcon;
    std::unique_ptr<TaskTile> tile;
    std::unique_ptr<TimelineRail> rail;
    // What the tile last rendered, so a list in which only another row changed leaves it alone.
    std::optional<TaskWrapper> renderedEntry;
    TaskTileContext renderedContext;
};

// Whether a tile rendered with `last` shows the same with `next`; times within one minute
// read the same, since the tile shows clock times to the minute.
bool sameDayRowContext(const TaskTileContext& last, const TaskTileContext& next) {
    constexpr std::int64_t kMinute = 60'000'000;
    return last.shownDay == next.shownDay && last.selected == next.selected && last.countdown == next.countdown &&
           floorDiv(last.now.microsecondsSinceEpoch(), kMinute) == floorDiv(next.now.microsecondsSinceEpoch(), kMinute);
}

std::string dayListFailureText(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return tr("The action failed.", "操作失败。", "操作に失敗しました。", "La acción falló.");
    }
}

// A row action's work, its failure shown in the message bar. Spawned without an owner: a write
// that started finishes even when the list is gone meanwhile.
Task<void> runReportingDayAction(Task<void> work, std::string what) {
    try {
        co_await std::move(work);
    } catch (...) {
        const std::string text = dayListFailureText(std::current_exception());
        Logger::instance().warning(what + " failed", text);
        appMessengerKey.showMessage(text);
    }
}

// What a row's menu item does to the stored data.
Task<void> runDayRowAction(AppDatabase& db, TaskWrapper entry, TaskRowActionItem item) {
    const Uuid uuid = entry.uuid();
    switch (item.action) {
        case TaskRowAction::copy: co_await copyTaskById(db, uuid); co_return;
        case TaskRowAction::materialize: {
            const TaskWrapperPTask* p = entry.asPTask();
            if (!p) throw StateError("Only a virtual task can be materialized");
            co_await convertPTaskToTask(db, p->pTask, p->plan);
            co_return;
        }
        case TaskRowAction::abandon: co_await deleteTaskById(db, !entry.isTask(), uuid); co_return;
        case TaskRowAction::cancel: co_await deletePTaskById(db, uuid); co_return;
        case TaskRowAction::restore: co_await restoreTaskById(db, !entry.isTask(), uuid); co_return;
        case TaskRowAction::moveToDay:
            if (!item.day) throw StateError("No day to move the task to");
            co_await moveTaskToDate(db, entry, *item.day);
            co_return;
        case TaskRowAction::deleteForever: co_await deleteTaskForever(db, uuid); co_return;
    }
}

}  // namespace

void openTaskEditor(Router& router, const TaskWrapper& entry) {
    if (entry.isTask())
        router.pushNamed("taskEdit", {{"taskPk", entry.uuid().toBase64Url()}});
    else
        router.pushNamed("ptaskEdit", {{"ptaskPk", entry.uuid().toBase64Url()}});
}

struct DayTaskList::Impl {
    ProviderContainer& container;
    Router& router;
    AppDatabase& db;
    DayTaskListOptions options;

    Gtk::Stack stack;
    Gtk::Spinner spinner;
    Gtk::Label error;
    Gtk::ScrolledWindow scroller;
    Gtk::Box content{Gtk::ORIENTATION_VERTICAL, 0};
    Gtk::Box banner{Gtk::ORIENTATION_VERTICAL, 4};
    std::vector<std::unique_ptr<Gtk::Label>> bannerLines;
    FilterBanner filterBanner;
    Gtk::ListBox list;
    ItemListHeader header;
    Gtk::Box bottomRoom;

    std::unordered_map<Uuid, std::unique_ptr<DayRow>> rows;
    std::vector<DayRow*> order;
    std::optional<DayListModel> model;
    bool timelineRows = false;
    bool railOnRight = false;
    bool reorderable = false;

    ProviderSubscription listSub, filterSub, settingsSub, dateSub, unspecifiedSub, clockSub, selectionSub;
    Job confirmJob;
    std::function<void()> pullPastTop;
    std::optional<CountdownService::ListenerId> countdownListener;
    sigc::connection scrollIdle, scrollMap, minuteTick;

    Impl(ProviderContainer& c, Router& r, AppDatabase& d, DayTaskListOptions o)
        : container(c), router(r), db(d), options(o),
          filterBanner([this] { container.notifier(filterProvider).clear(); }),
          header(c, WhichItem::task) {
        ensureDayTaskListStyle();
        stack.set_name("day-task-list");
        spinner.set_size_request(32, 32);
        spinner.set_halign(Gtk::ALIGN_CENTER);
        spinner.set_valign(Gtk::ALIGN_CENTER);
        error.set_line_wrap(true);
        error.set_justify(Gtk::JUSTIFY_CENTER);
        error.set_halign(Gtk::ALIGN_CENTER);
        error.set_valign(Gtk::ALIGN_CENTER);
        error.get_style_context()->add_class("ksv-day-list-error");

        banner.get_style_context()->add_class("ksv-day-banner");
        banner.set_name("day-banner");
        list.get_style_context()->add_class("ksv-day-rows");
        list.set_selection_mode(Gtk::SELECTION_NONE);
        list.set_activate_on_single_click(false);
        list.set_sort_func([](Gtk::ListBoxRow* a, Gtk::ListBoxRow* b) {
            const std::size_t pa = static_cast<DayRowWidget*>(a)->place;
            const std::size_t pb = static_cast<DayRowWidget*>(b)->place;
            return pa < pb ? -1 : (pa > pb ? 1 : 0);
        });
        bottomRoom.set_size_request(-1, kDayListBottomRoom);
        content.pack_start(banner, Gtk::PACK_SHRINK);
        content.pack_start(filterBanner.widget(), Gtk::PACK_SHRINK);
        content.pack_start(list, Gtk::PACK_SHRINK);
        content.pack_start(header.widget(), Gtk::PACK_SHRINK);
        content.pack_start(bottomRoom, Gtk::PACK_SHRINK);
        scroller.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
        content.set_margin_start(8);
        content.set_margin_end(8);
        scroller.add(content);
        scroller.signal_edge_overshot().connect([this](Gtk::PositionType edge) {
            if (edge == Gtk::POS_TOP && pullPastTop) pullPastTop();
        });
        stack.add(spinner, "loading");
        stack.add(error, "error");
        stack.add(scroller, "list");
        stack.show_all();
        banner.set_no_show_all(true);
        filterBanner.widget().set_no_show_all(true);
        header.widget().set_no_show_all(true);
        banner.hide();
        filterBanner.widget().hide();
        header.widget().hide();

        auto again = [this](const auto&, const auto&) { render(); };
        listSub = container.listen(tasksProvider(options.selectionMode), again);
        filterSub = container.listen(filterProvider, again);
        settingsSub = container.listen(settingsProvider, again);
        dateSub = container.listen(selectedDateProvider, again);
        unspecifiedSub = container.listen(dateIsUnspecifiedProvider, again);
        clockSub = container.listen(dayClockProvider, again);
        if (options.selectionMode) selectionSub = container.listen(selectedTasksProvider, again);
        // A countdown started or ended elsewhere changes the ring of its row.
        if (CountdownService::exists()) countdownListener = CountdownService::instance().addListener([this] { render(); });
        // The timeline's current-time mark moves on with the clock, not only with the data.
        minuteTick = Glib::signal_timeout().connect_seconds(
            [this] {
                if (model && model->timeline && model->dayKind == DateType::today) render();
                return true;
            },
            60);
        render();
    }

    ~Impl() {
        scrollIdle.disconnect();
        scrollMap.disconnect();
        minuteTick.disconnect();
        if (countdownListener && CountdownService::exists()) CountdownService::instance().removeListener(*countdownListener);
    }

    DayListInput input(std::vector<TaskWrapper> entries) {
        const SettingsModel settings = container.read(settingsProvider);
        DayListInput in;
        in.entries = std::move(entries);
        in.filter = container.read(filterProvider);
        in.timelinePosition = settings.timelinePosition;
        in.showFreeTime = settings.showFreeTimeOnTimeline;
        in.minFreeTimeMinutes = settings.minFreeTimeMinutes;
        if (!container.read(dateIsUnspecifiedProvider)) in.shownDay = container.read(selectedDateProvider);
        try {
            in.now = wallNowInZone(settings.timezone);
        } catch (const ArgumentError&) {
            in.now = wallNowInZone(std::nullopt);
        }
        in.selectionMode = options.selectionMode;
        return in;
    }

    void render() {
        const AsyncValue<std::vector<TaskWrapper>> value = container.read(tasksProvider(options.selectionMode));
        if (value.hasError()) {
            model.reset();
            error.set_text(taskErrorText(value.error()));
            stack.set_visible_child("error");
            spinner.stop();
            return;
        }
        const std::vector<TaskWrapper>* entries = value.valueOrNull();
        if (!entries) {
            // A list that reloads (another day, another filter) keeps its rows until the new
            // list is there rather than flashing the spinner; only the first load shows it.
            if (model && stack.get_visible_child_name() == "list") return;
            model.reset();
            spinner.start();
            stack.set_visible_child("loading");
            return;
        }
        spinner.stop();
        model = buildDayListModel(input(*entries));
        renderBanner();
        renderRows();
        if (model->showsHeader) {
            std::optional<CivilDate> day;
            if (model->dayKind != DateType::unspecified) day = container.read(selectedDateProvider);
            header.update(model->title, day);
        }
        header.widget().set_visible(model->showsHeader);
        stack.set_visible_child("list");
        armScrollOnce();
    }

    void renderBanner() {
        const bool shows = !model->bannerTexts.empty();
        if (shows) {
            while (bannerLines.size() < model->bannerTexts.size()) {
                auto line = std::make_unique<Gtk::Label>();
                line->set_xalign(0);
                line->set_line_wrap(true);
                banner.pack_start(*line, Gtk::PACK_SHRINK);
                bannerLines.push_back(std::move(line));
            }
            for (std::size_t i = 0; i < bannerLines.size(); ++i) {
                Gtk::Label& line = *bannerLines[i];
                if (i >= model->bannerTexts.size()) {
                    line.hide();
                    continue;
                }
                if (line.get_text() != model->bannerTexts[i]) line.set_text(model->bannerTexts[i]);
                line.set_opacity(model->bannerEntries[i].isTask() ? 1.0 : 0.6);
                line.show();
            }
            auto style = banner.get_style_context();
            if (model->bannerHasPotential)
                style->add_class("ksv-potential");
            else
                style->remove_class("ksv-potential");
        }
        banner.set_visible(shows);
        if (model->showsFilterBanner) filterBanner.setFilter(container.read(filterProvider));
        filterBanner.widget().set_visible(model->showsFilterBanner);
    }

    // What every row's context shares, read once per list rather than once per row.
    struct RowContextBase {
        std::optional<CivilDate> shownDay;
        DateTime now;
        UuidSet selected;
    };

    RowContextBase rowContextBase() {
        RowContextBase base;
        if (model->dayKind != DateType::unspecified) base.shownDay = container.read(selectedDateProvider);
        base.now = DateTime::now();
        if (options.selectionMode) base.selected = container.read(selectedTasksProvider);
        return base;
    }

    TaskTileContext tileContext(const RowContextBase& base, const TaskWrapper& entry) {
        TaskTileContext context;
        context.shownDay = base.shownDay;
        context.now = base.now;
        context.selected = base.selected.contains(entry.uuid());
        if (entry.isTask() && CountdownService::exists()) context.countdown = CountdownService::instance().get(entry.uuid());
        return context;
    }

    DayRow& rowFor(const TaskWrapper& entry) {
        auto it = rows.find(entry.uuid());
        if (it != rows.end()) return *it->second;
        auto made = std::make_unique<DayRow>();
        DayRow& r = *made;
        r.uuid = entry.uuid();
        TaskTileOptions tileOptions;
        tileOptions.selectionMode = options.selectionMode;
        r.tile = std::make_unique<TaskTile>(tileOptions, tileHandlers());
        r.handleIcon.set_from_icon_name("list-drag-handle-symbolic", Gtk::ICON_SIZE_BUTTON);
        r.handle.add(r.handleIcon);
        r.handle.get_style_context()->add_class("ksv-day-drag-handle");
        r.handle.set_valign(Gtk::ALIGN_CENTER);
        r.handle.set_tooltip_text(tr("Drag to reorder (Alt+Up / Alt+Down)", "拖动以排序（Alt+上 / Alt+下）",
                                     "ドラッグで並べ替え (Alt+上 / Alt+下)", "Arrastra para reordenar (Alt+Arriba / Alt+Abajo)"));
        r.tile->widget().set_hexpand(true);
        r.line.pack_start(r.tile->widget(), Gtk::PACK_EXPAND_WIDGET);
        r.handle.set_margin_end(6);
        r.line.pack_end(r.handle, Gtk::PACK_SHRINK);
        r.row.add(r.line);
        r.row.show_all();
        r.handle.set_no_show_all(true);
        setUpDrag(r);
        r.row.signal_key_press_event().connect(
            [this, &r](GdkEventKey* key) {
                const bool shift = (key->state & GDK_SHIFT_MASK) != 0;
                if (key->keyval == GDK_KEY_Menu || (shift && key->keyval == GDK_KEY_F10)) {
                    r.tile->openMenu();
                    return true;
                }
                if (!(key->state & GDK_MOD1_MASK)) return false;
                const int place = r.row.get_index();
                if (place < 0) return false;
                if (key->keyval == GDK_KEY_Up && place > 0) return moveRow(place, place - 1);
                if (key->keyval == GDK_KEY_Down) return moveRow(place, place + 1);
                return false;
            },
            false);
        rows.emplace(r.uuid, std::move(made));
        return r;
    }

    void setUpDrag(DayRow& r) {
        const std::vector<Gtk::TargetEntry> targets = {Gtk::TargetEntry(kDayRowTarget, Gtk::TARGET_SAME_APP)};
        r.handle.drag_source_set(targets, Gdk::BUTTON1_MASK, Gdk::ACTION_MOVE);
        r.handle.drag_source_set_icon("list-drag-handle-symbolic");
        r.handle.signal_drag_data_get().connect(
            [&r](const Glib::RefPtr<Gdk::DragContext>&, Gtk::SelectionData& data, guint, guint) {
                const std::string id = r.uuid.toBase64Url();
                data.set(kDayRowTarget, 8, reinterpret_cast<const guint8*>(id.data()), static_cast<int>(id.size()));
            });
        r.row.drag_dest_set(targets, Gtk::DEST_DEFAULT_ALL, Gdk::ACTION_MOVE);
        r.row.signal_drag_data_received().connect([this, &r](const Glib::RefPtr<Gdk::DragContext>& context, int, int,
                                                              const Gtk::SelectionData& data, guint, guint time) {
            const std::string id = data.get_data_as_string();
            int from = -1;
            for (std::size_t i = 0; i < order.size(); ++i)
                if (order[i]->uuid.toBase64Url() == id) from = static_cast<int>(i);
            const int to = r.row.get_index();
            const bool moved = from >= 0 && to >= 0 && from != to && moveRow(from, to);
            context->drag_finish(moved, false, time);
        });
    }

    TaskTileHandlers tileHandlers() {
        TaskTileHandlers h;
        h.open = [this](const TaskWrapper& e) { openTaskEditor(router, e); };
        h.toggleDone = [this](const TaskWrapper& e) {
            spawn(runReportingDayAction(toggleTaskDone(db, e), "check off"), "check off");
        };
        h.toggleSelected = [this](const TaskWrapper& e) { container.notifier(selectedTasksProvider).toggle(e); };
        h.act = [this](const TaskWrapper& e, const TaskRowActionItem& item) { act(e, item); };
        return h;
    }

    void act(const TaskWrapper& e, const TaskRowActionItem& item) {
        if (item.action == TaskRowAction::deleteForever) {
            // Deleting for ever cannot be undone: it asks first. The question goes with the list;
            // the deletion, once confirmed, runs to its end.
            confirmJob = start(confirmDeleteForever(e, item));
            return;
        }
        spawn(runReportingDayAction(runDayRowAction(db, e, item), item.label), item.label);
    }

    Task<void> confirmDeleteForever(TaskWrapper e, TaskRowActionItem item) {
        const std::string text = e.content();
        const std::optional<bool> yes = co_await showConfirmDialog(
            &stack, tr("Delete Forever", "永久删除", "完全に削除", "Eliminar para siempre"),
            tr("\"" + text + "\" and its sub-tasks will be deleted for ever. This cannot be undone.",
               "“" + text + "”及其子任务将被永久删除，且无法恢复。",
               "「" + text + "」とそのサブタスクは完全に削除されます。元に戻せません。",
               "\"" + text + "\" y sus subtareas se eliminarán para siempre. No se puede deshacer."),
            item.label);
        if (yes != true) co_return;
        spawn(runReportingDayAction(runDayRowAction(db, e, item), item.label), item.label);
    }

    bool moveRow(std::size_t from, std::size_t to) {
        if (!model || !reorderable || from >= order.size() || to >= order.size() || from == to) return false;
        const std::optional<std::string> zone = container.read(settingsProvider).timezone;
        spawn(runReportingDayAction(moveTaskInList(db, model->shownEntries(), from, to, zone, model->lastBannerEntry()),
                                    "reorder"),
              "reorder");
        return true;
    }

    void renderRows() {
        const bool wasTimeline = timelineRows, wasRight = railOnRight;
        timelineRows = model->timeline;
        railOnRight = model->railOnRight;
        reorderable = model->reorderable && !options.selectionMode;

        const RowContextBase base = rowContextBase();
        std::vector<DayRow*> next;
        next.reserve(model->rows.size());
        for (std::size_t i = 0; i < model->rows.size(); ++i) {
            const DayListRow& shown = model->rows[i];
            DayRow& r = rowFor(shown.entry);
            r.row.place = i;
            TaskTileContext context = tileContext(base, shown.entry);
            if (!r.renderedEntry || !(*r.renderedEntry == shown.entry) || !sameDayRowContext(r.renderedContext, context)) {
                r.tile->update(shown.entry, context);
                r.renderedEntry = shown.entry;
                r.renderedContext = std::move(context);
            }
            if (shown.timeline) {
                // A rail made for a row that joins a list already on the timeline is packed
                // after its tile: it must be put on its side too.
                const bool fresh = !r.rail;
                if (fresh) {
                    r.rail = std::make_unique<TimelineRail>();
                    r.line.pack_start(r.rail->widget(), Gtk::PACK_SHRINK);
                }
                r.rail->update(shown.entry, shown.isFirst, shown.isLast, *shown.timeline, railOnRight);
                if (fresh || !wasTimeline || wasRight != railOnRight || !r.rail->widget().is_visible())
                    r.line.reorder_child(r.rail->widget(), railOnRight ? 1 : 0);
                r.rail->widget().show();
            } else if (r.rail) {
                r.rail->widget().hide();
            }
            r.handle.set_visible(reorderable);
            next.push_back(&r);
        }

        // Rows no longer listed go; the rest stay the same widgets.
        if (next.size() != rows.size()) {
            std::unordered_map<Uuid, std::unique_ptr<DayRow>> kept;
            kept.reserve(next.size());
            for (DayRow* r : next) {
                auto it = rows.find(r->uuid);
                kept.emplace(r->uuid, std::move(it->second));
                rows.erase(it);
            }
            for (auto& [uuid, gone] : rows) {
                if (gone->row.get_parent()) list.remove(gone->row);
            }
            rows = std::move(kept);
        }
        bool changed = next.size() != order.size();
        for (DayRow* r : next) {
            if (!r->row.get_parent()) {
                list.add(r->row);
                changed = true;
            }
        }
        for (std::size_t i = 0; !changed && i < next.size(); ++i) changed = next[i] != order[i];
        order = std::move(next);
        if (changed) list.invalidate_sort();
    }

    // The first look at a day moves the list once, after the frame that shows it.
    void armScrollOnce() {
        if (options.selectionMode || !model) return;
        if (model->dayKind != DateType::today && model->dayKind != DateType::past) return;
        if (!container.read(isFirstViewMyDayProvider)) return;
        if (scrollIdle.connected() || scrollMap.connected()) return;
        if (!stack.get_mapped()) {
            scrollMap = stack.signal_map().connect([this] {
                scrollMap.disconnect();
                armScrollOnce();
            });
            return;
        }
        scrollIdle = Glib::signal_idle().connect(
            [this] {
                scrollOnce();
                return false;
            },
            Glib::PRIORITY_DEFAULT_IDLE);
    }

    void scrollOnce() {
        if (!model || !stack.get_mapped() || !container.read(isFirstViewMyDayProvider)) return;
        Glib::RefPtr<Gtk::Adjustment> adj = scroller.get_vadjustment();
        if (model->scroll.kind == DayListScroll::Kind::toEnd) {
            adj->set_value(adj->get_upper() - adj->get_page_size());
        } else if (model->scroll.kind == DayListScroll::Kind::toRow && model->scroll.row < order.size()) {
            int x = 0, y = 0;
            if (order[model->scroll.row]->row.translate_coordinates(content, 0, 0, x, y))
                adj->set_value(std::max(0, y - kDayListScrollLead));
        }
        container.notifier(isFirstViewMyDayProvider).set(false);
    }
};

DayTaskList::DayTaskList(ProviderContainer& container, Router& router, AppDatabase& db, DayTaskListOptions options)
    : impl_(std::make_unique<Impl>(container, router, db, options)) {}

DayTaskList::~DayTaskList() = default;

Gtk::Widget& DayTaskList::widget() { return impl_->stack; }

void DayTaskList::languageChanged() {
    impl_->header.languageChanged();
    // Every tile's texts change with the language, also where its entry did not.
    for (auto& [uuid, row] : impl_->rows) row->renderedEntry.reset();
    impl_->render();
}

const DayListModel* DayTaskList::model() const { return impl_->model ? &*impl_->model : nullptr; }

std::vector<Uuid> DayTaskList::shownOrder() const {
    std::vector<Uuid> out;
    out.reserve(impl_->order.size());
    for (const DayRow* r : impl_->order) out.push_back(r->uuid);
    return out;
}

TaskTile* DayTaskList::tileOf(const Uuid& uuid) const {
    auto it = impl_->rows.find(uuid);
    return it == impl_->rows.end() ? nullptr : it->second->tile.get();
}

Gtk::Widget* DayTaskList::rowWidgetOf(const Uuid& uuid) const {
    auto it = impl_->rows.find(uuid);
    return it == impl_->rows.end() ? nullptr : &it->second->row;
}

ItemListHeader& DayTaskList::header() { return impl_->header; }
Gtk::Widget& DayTaskList::bannerBox() { return impl_->banner; }
Gtk::Widget& DayTaskList::filterBanner() { return impl_->filterBanner.widget(); }
double DayTaskList::scrollOffset() const { return impl_->scroller.get_vadjustment()->get_value(); }

bool DayTaskList::moveRow(std::size_t from, std::size_t to) { return impl_->moveRow(from, to); }

void DayTaskList::setPullPastTopHandler(std::function<void()> handler) { impl_->pullPastTop = std::move(handler); }

bool DayTaskList::act(const Uuid& uuid, const TaskRowActionItem& item) {
    auto it = impl_->rows.find(uuid);
    if (it == impl_->rows.end()) return false;
    impl_->act(it->second->tile->entry(), item);
    return true;
}

}  // namespace ksv
