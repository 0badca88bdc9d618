#include "tasks/day_task_list.hpp"

#include <gtkmm.h>

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "app/app_messenger.hpp"
#include "app/app_providers.hpp"
#include "app/filter_providers.hpp"
#include "app/logical_day.hpp"
#include "app/widgets/accessible.hpp"
#include "app/widgets/filter_banner.hpp"
#include "app/widgets/focus_rules.hpp"
#include "app/widgets/list_row.hpp"
#include "app/widgets/swipe_row.hpp"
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
#include "tasks/task_providers.hpp"
#include "tasks/task_row_menu_actions.hpp"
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
.ksv-day-drag-handle { color: @ksv_onSurfaceVariant; padding: 0; }
.ksv-day-list-error { color: @ksv_error; }
.ksv-day-banner.ksv-generation-notice { background-color: alpha(@ksv_errorContainer, 0.8);
  border-color: alpha(@ksv_error, 0.5); }
.ksv-day-banner.ksv-generation-notice label { color: @ksv_onErrorContainer; }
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
// The height a row is taken to have before any row was measured, and the view's height before
// the list was laid out.
constexpr int kDayRowGuess = 60;
constexpr double kDayViewGuess = 1000;

// A row of the list, or one of the two placeholders that stand for the rows above and below the
// made ones; the sort function reads the kind and the place in the shown list. An entry's row
// is its keyboard stop: Return or Space on it (or the screen reader's action) opens the entry.
class DayRowWidget : public ActivatableListRow {
public:
    DayRowWidget() : Glib::ObjectBase("KsvActivatableListRow") {}
    enum class Kind { above, entry, below };
    Kind kind = Kind::entry;
    std::size_t place = 0;
};

struct DayRow {
    Uuid uuid;
    DayRowWidget row;
    Gtk::Box line{Gtk::ORIENTATION_HORIZONTAL, 0};
    std::unique_ptr<TaskTile> tile;
    // Made the first time the list can be reordered; it stands inside the tile's card, so it goes
    // before the tile does.
    std::unique_ptr<Gtk::EventBox> handle;
    std::unique_ptr<Gtk::Image> handleIcon;
    std::unique_ptr<TimelineRail> rail;
    // The side the rail was put on: right when true.
    std::optional<bool> railRight;
    // What the tile last rendered, so a list in which only another row changed leaves it alone.
    std::optional<TaskWrapper> renderedEntry;
    TaskTileContext renderedContext;
    std::optional<bool> describedReorderable;
};

// A range of places in the shown list, [begin, end).
struct DayRowSpan {
    std::size_t begin = 0, end = 0;
    bool empty() const { return begin >= end; }
};

// Whether a tile rendered with `last` shows the same with `next`; times within one minute
// read the same, since the tile shows clock times to the minute.
bool sameDayRowContext(const TaskTileContext& last, const TaskTileContext& next) {
    constexpr std::int64_t kMinute = 60'000'000;
    return last.shownDay == next.shownDay && last.selected == next.selected && last.countdown == next.countdown &&
           floorDiv(last.now.microsecondsSinceEpoch(), kMinute) == floorDiv(next.now.microsecondsSinceEpoch(), kMinute);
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
    // A failed generation of the shown day, above its stored entries, with a way to try again.
    Gtk::Box notice{Gtk::ORIENTATION_HORIZONTAL, 12};
    Gtk::Label noticeText;
    Gtk::Button noticeRetry;
    std::vector<std::unique_ptr<Gtk::Label>> bannerLines;
    FilterBanner filterBanner;
    Gtk::ListBox list;
    ItemListHeader header;
    Gtk::Box bottomRoom;

    // Only the rows near the view are made: the toolkit's cost of a widget grows with the number
    // of widgets on the screen, so a day of a thousand made rows took seconds to build and to
    // leave. The rows above and below the made ones are two placeholders as tall as the rows they
    // stand for (measured once made, else the rows' mean height), so the scrollbar and the offset
    // stay right; rows far from the view are let go again.
    DayRowWidget above, below;
    int aboveHeight = -1, belowHeight = -1;
    // One open swipe pane in the list; it outlives the rows.
    SwipeRowGroup swipeGroup;
    std::unordered_map<Uuid, std::unique_ptr<DayRow>> rows;  // the made rows
    std::unordered_map<Uuid, std::size_t> places;            // every shown row's place
    std::unordered_map<Uuid, int> heights;                   // the heights rows had when made
    long long heightSum = 0;
    DayRowSpan made;  // the places of the made rows
    std::optional<DayListModel> model;
    bool timelineRows = false;
    bool railOnRight = false;
    bool reorderable = false;
    bool dragging = false;

    // Where the view stands, held there when rows above it change height or come and go: the
    // top of the view is `offset` pixels below the top of the row.
    struct Anchor {
        Uuid uuid;
        double offset = 0;
    };
    std::optional<Anchor> anchor;
    bool stickToEnd = false;
    // A row asked for (ensureShown, the first look's target), made and scrolled to once laid out.
    std::optional<Uuid> pinned;
    bool firstViewPending = false;
    bool settingValue = false;
    double seenUpper = 0, seenPage = 0;

    ProviderSubscription listSub, noticeSub, filterSub, settingsSub, dateSub, unspecifiedSub, clockSub, selectionSub;
    Job confirmJob;
    std::function<void()> pullPastTop;
    Gtk::Widget* focusFallback = nullptr;
    // The header's link started a pass and went; its arrow holds the focus until the first row
    // of the day is there to take it.
    bool firstRowWanted = false;
    std::optional<CountdownService::ListenerId> countdownListener;
    sigc::connection scrollIdle, scrollMap, minuteTick, windowIdle, firstViewIdle;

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
        notice.get_style_context()->add_class("ksv-day-banner");
        notice.get_style_context()->add_class("ksv-generation-notice");
        notice.set_name("day-generation-notice");
        noticeText.set_xalign(0);
        noticeText.set_line_wrap(true);
        noticeText.set_hexpand(true);
        noticeRetry.set_valign(Gtk::ALIGN_CENTER);
        noticeRetry.signal_clicked().connect([this] { container.notifier(dayGenerationNoticeProvider).retry(); });
        notice.pack_start(noticeText, Gtk::PACK_EXPAND_WIDGET);
        notice.pack_end(noticeRetry, Gtk::PACK_SHRINK);
        list.get_style_context()->add_class("ksv-day-rows");
        list.set_selection_mode(Gtk::SELECTION_NONE);
        list.set_activate_on_single_click(false);
        list.set_sort_func([](Gtk::ListBoxRow* a, Gtk::ListBoxRow* b) {
            const auto* ra = static_cast<DayRowWidget*>(a);
            const auto* rb = static_cast<DayRowWidget*>(b);
            if (ra->kind != rb->kind) return ra->kind < rb->kind ? -1 : 1;
            return ra->place < rb->place ? -1 : (ra->place > rb->place ? 1 : 0);
        });
        above.kind = DayRowWidget::Kind::above;
        below.kind = DayRowWidget::Kind::below;
        for (DayRowWidget* p : {&above, &below}) {
            // Never the keyboard's target: the cursor keys move between made rows only.
            p->set_can_focus(false);
            p->set_activatable(false);
            p->set_selectable(false);
            p->set_sensitive(false);
            p->set_no_show_all(true);
            list.add(*p);
        }
        list.signal_key_press_event().connect([this](GdkEventKey* key) { return listKey(key); }, false);
        bottomRoom.set_size_request(-1, kDayListBottomRoom);
        content.pack_start(notice, Gtk::PACK_SHRINK);
        content.pack_start(banner, Gtk::PACK_SHRINK);
        content.pack_start(filterBanner.widget(), Gtk::PACK_SHRINK);
        content.pack_start(list, Gtk::PACK_SHRINK);
        content.pack_start(header.widget(), Gtk::PACK_SHRINK);
        content.pack_start(bottomRoom, Gtk::PACK_SHRINK);
        scroller.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
        // The rows and the header's controls are the keyboard's stops: a day without either
        // would make the scroller an unnamed one of its own.
        scroller.set_can_focus(false);
        content.set_margin_start(8);
        content.set_margin_end(8);
        scroller.add(content);
        scroller.signal_edge_overshot().connect([this](Gtk::PositionType edge) {
            if (edge == Gtk::POS_TOP && pullPastTop) pullPastTop();
        });
        Glib::RefPtr<Gtk::Adjustment> adj = scroller.get_vadjustment();
        adj->signal_value_changed().connect([this] { viewMoved(); });
        adj->signal_changed().connect([this] { queueWindowUpdate(); });
        content.signal_size_allocate().connect([this](Gtk::Allocation&) { laidOut(); }, true);
        // The view follows the keyboard focus from row to row, and so the rows ahead are made.
        content.set_focus_vadjustment(adj);
        stack.add(spinner, "loading");
        stack.add(error, "error");
        stack.add(scroller, "list");
        stack.show_all();
        banner.set_no_show_all(true);
        notice.set_no_show_all(true);
        notice.hide();
        filterBanner.widget().set_no_show_all(true);
        header.widget().set_no_show_all(true);
        banner.hide();
        filterBanner.widget().hide();
        header.widget().hide();
        header.setFocusHandOff([this] {
            firstRowWanted = !focusFirstRow();
            return !firstRowWanted;
        });

        auto again = [this](const auto&, const auto&) { render(); };
        listSub = container.listen(tasksProvider(options.selectionMode), again);
        noticeSub = container.listen(dayGenerationNoticeProvider, again);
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
        windowIdle.disconnect();
        firstViewIdle.disconnect();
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
        in.today = container.read(dayClockProvider).logicalToday;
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
        // The row that holds the focus, with the list it stood in: should it leave with this
        // list, the focus goes on to its neighbour, not back to the top of the page.
        const std::optional<FocusedRow> focused = focusedRow();
        std::optional<DayListModel> before;
        if (focused) before = std::move(model);
        model = buildDayListModel(input(*entries));
        renderNotice();
        renderBanner();
        renderRows();
        if (model->showsHeader) {
            std::optional<CivilDate> day;
            if (model->dayKind != DateType::unspecified) day = container.read(selectedDateProvider);
            header.update(model->title, day);
        }
        header.widget().set_visible(model->showsHeader);
        stack.set_visible_child("list");
        if (focused && before && !places.contains(focused->uuid)) handOnFocus(*focused, *before);
        if (firstRowWanted) firstRowWanted = holdsFocus(header.widget()) && !focusFirstRow();
        armScrollOnce();
    }

    struct FocusedRow {
        Uuid uuid;
        std::size_t place = 0;
    };

    std::optional<FocusedRow> focusedRow() {
        if (!model || !holdsFocus(list)) return std::nullopt;
        for (auto& [uuid, r] : rows)
            if (holdsFocus(r->row)) return FocusedRow{uuid, r->row.place};
        return std::nullopt;
    }

    // The focused row left: its next neighbour that stays takes the focus, else the one before,
    // else the header's control or the page's add control.
    void handOnFocus(const FocusedRow& gone, const DayListModel& before) {
        const std::optional<std::size_t> at = rowTakingFocus(
            before.rows.size(), gone.place, [&](std::size_t i) { return places.contains(before.rows[i].entry.uuid()); });
        Gtk::Widget* row = nullptr;
        if (at) {
            const Uuid& target = before.rows[*at].entry.uuid();
            // A neighbour stands near the view and is made; one that is not is made now.
            if (!rows.contains(target)) ensureShown(target);
            if (auto it = rows.find(target); it != rows.end()) row = &it->second->row;
        }
        handFocusOn(row, {&header.widget(), focusFallback});
    }

    void renderNotice() {
        std::optional<CivilDate> shown;
        if (!container.read(dateIsUnspecifiedProvider)) shown = container.read(selectedDateProvider);
        const std::optional<DayGenerationFailure> failure = container.read(dayGenerationNoticeProvider);
        const std::optional<std::string> text =
            failure ? generationNoticeText(failure->date, failure->error, shown) : std::nullopt;
        if (text) {
            noticeText.set_text(*text);
            noticeRetry.set_label(tr("Retry", "重试", "再試行", "Reintentar"));
            noticeText.show();
            noticeRetry.show();
        }
        notice.set_visible(text.has_value());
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
        CivilDate today;
        UuidSet selected;
    };

    RowContextBase rowContextBase() {
        RowContextBase base;
        if (model->dayKind != DateType::unspecified) base.shownDay = container.read(selectedDateProvider);
        base.now = DateTime::now();
        base.today = container.read(dayClockProvider).logicalToday;
        if (options.selectionMode) base.selected = container.read(selectedTasksProvider);
        return base;
    }

    TaskTileContext tileContext(const RowContextBase& base, const TaskWrapper& entry) {
        TaskTileContext context;
        context.shownDay = base.shownDay;
        context.now = base.now;
        context.today = base.today;
        context.selected = base.selected.contains(entry.uuid());
        if (entry.isTask() && CountdownService::exists()) context.countdown = CountdownService::instance().get(entry.uuid());
        return context;
    }

    DayRow& rowFor(const TaskWrapper& entry, bool& fresh) {
        auto it = rows.find(entry.uuid());
        fresh = it == rows.end();
        if (!fresh) return *it->second;
        auto made = std::make_unique<DayRow>();
        DayRow& r = *made;
        r.uuid = entry.uuid();
        TaskTileOptions tileOptions;
        tileOptions.selectionMode = options.selectionMode;
        r.tile = std::make_unique<TaskTile>(tileOptions, tileHandlers(), RowFocus::listRow);
        r.tile->setSwipeGroup(&swipeGroup);
        r.row.activated = [this, &r] {
            if (r.renderedEntry) openTaskEditor(router, *r.renderedEntry);
        };
        r.tile->widget().set_hexpand(true);
        r.line.pack_start(r.tile->widget(), Gtk::PACK_EXPAND_WIDGET);
        r.row.add(r.line);
        r.line.show();
        r.row.show();
        r.row.drag_dest_set({Gtk::TargetEntry(kDayRowTarget, Gtk::TARGET_SAME_APP)}, Gtk::DEST_DEFAULT_ALL,
                            Gdk::ACTION_MOVE);
        r.row.signal_drag_data_received().connect([this, &r](const Glib::RefPtr<Gdk::DragContext>& context, int, int,
                                                              const Gtk::SelectionData& data, guint, guint time) {
            const std::string id = data.get_data_as_string();
            int from = -1;
            for (std::size_t i = 0; model && i < model->rows.size(); ++i)
                if (model->rows[i].entry.uuid().toBase64Url() == id) from = static_cast<int>(i);
            const int to = static_cast<int>(r.row.place);
            const bool moved = from >= 0 && from != to && moveRow(from, to);
            context->drag_finish(moved, false, time);
        });
        r.row.signal_key_press_event().connect(
            [this, &r](GdkEventKey* key) {
                const bool shift = (key->state & GDK_SHIFT_MASK) != 0;
                if (key->keyval == GDK_KEY_Menu || (shift && key->keyval == GDK_KEY_F10)) {
                    r.tile->openMenu();
                    return true;
                }
                const bool arrow = key->keyval == GDK_KEY_Up || key->keyval == GDK_KEY_Down;
                if (arrow && !(key->state & (GDK_MOD1_MASK | GDK_SHIFT_MASK | GDK_CONTROL_MASK)))
                    return focusNeighbour(r.row.place, key->keyval == GDK_KEY_Down);
                if (!(key->state & GDK_MOD1_MASK)) return false;
                const std::size_t place = r.row.place;
                if (key->keyval == GDK_KEY_Up && place > 0) return moveRow(place, place - 1);
                if (key->keyval == GDK_KEY_Down) return moveRow(place, place + 1);
                return false;
            },
            false);
        rows.emplace(r.uuid, std::move(made));
        return r;
    }

    void makeHandle(DayRow& r) {
        r.handle = std::make_unique<Gtk::EventBox>();
        r.handleIcon = std::make_unique<Gtk::Image>();
        r.handleIcon->set_from_icon_name("list-drag-handle-symbolic", Gtk::ICON_SIZE_BUTTON);
        r.handleIcon->show();
        r.handle->add(*r.handleIcon);
        r.handle->get_style_context()->add_class("ksv-day-drag-handle");
        r.handle->set_valign(Gtk::ALIGN_CENTER);
        r.handle->set_tooltip_text(tr("Drag to reorder (Alt+Up / Alt+Down)", "拖动以排序（Alt+上 / Alt+下）",
                                      "ドラッグで並べ替え (Alt+上 / Alt+下)", "Arrastra para reordenar (Alt+Arriba / Alt+Abajo)"));
        r.handle->set_halign(Gtk::ALIGN_CENTER);
        r.handle->set_no_show_all(true);
        r.tile->setTrailing(*r.handle);
        r.handle->drag_source_set({Gtk::TargetEntry(kDayRowTarget, Gtk::TARGET_SAME_APP)}, Gdk::BUTTON1_MASK,
                                  Gdk::ACTION_MOVE);
        r.handle->drag_source_set_icon("list-drag-handle-symbolic");
        r.handle->signal_drag_data_get().connect(
            [&r](const Glib::RefPtr<Gdk::DragContext>&, Gtk::SelectionData& data, guint, guint) {
                const std::string id = r.uuid.toBase64Url();
                data.set(kDayRowTarget, 8, reinterpret_cast<const guint8*>(id.data()), static_cast<int>(id.size()));
            });
        // The dragged row stays made while the pointer carries it, however far the list scrolls.
        r.handle->signal_drag_begin().connect([this](const Glib::RefPtr<Gdk::DragContext>&) { dragging = true; });
        r.handle->signal_drag_end().connect([this](const Glib::RefPtr<Gdk::DragContext>&) {
            dragging = false;
            queueWindowUpdate();
        });
    }

    void renderRow(DayRow& r, const DayListRow& shown, const RowContextBase& base) {
        TaskTileContext context = tileContext(base, shown.entry);
        if (!r.renderedEntry || !(*r.renderedEntry == shown.entry) || !sameDayRowContext(r.renderedContext, context)) {
            r.tile->update(shown.entry, context);
            // A screen reader announces the row, not only its parts, by the task's text.
            setAccessibleName(r.row, r.tile->view().title);
            describeRow(r);
            r.renderedEntry = shown.entry;
            r.renderedContext = std::move(context);
        }
        if (shown.timeline) {
            if (!r.rail) {
                r.rail = std::make_unique<TimelineRail>();
                r.rail->widget().set_no_show_all(true);
                r.line.pack_start(r.rail->widget(), Gtk::PACK_SHRINK);
            }
            r.rail->update(shown.entry, shown.isFirst, shown.isLast, *shown.timeline, railOnRight);
            if (r.railRight != railOnRight) {
                r.line.reorder_child(r.rail->widget(), railOnRight ? 1 : 0);
                r.railRight = railOnRight;
            }
            r.rail->widget().show();
        } else if (r.rail) {
            r.rail->widget().hide();
        }
        if (reorderable && !r.handle) makeHandle(r);
        if (r.handle) r.handle->set_visible(reorderable);
        if (r.describedReorderable != reorderable) describeRow(r);
    }

    // What the row's keys do, for a screen reader: the drag handle is for the pointer only.
    void describeRow(DayRow& r) {
        r.describedReorderable = reorderable;
        if (auto acc = r.row.get_accessible())
            acc->set_description(
                rowDescription(taskTileDescription(r.tile->view()), reorderable, !r.tile->view().menu.empty()));
    }

    void renderRows() {
        timelineRows = model->timeline;
        railOnRight = model->railOnRight;
        reorderable = model->reorderable && !options.selectionMode;
        places.clear();
        places.reserve(model->rows.size());
        for (std::size_t i = 0; i < model->rows.size(); ++i) places.emplace(model->rows[i].entry.uuid(), i);
        // Heights of entries that left the list are forgotten.
        for (auto it = heights.begin(); it != heights.end();) {
            if (places.contains(it->first)) {
                ++it;
            } else {
                heightSum -= it->second;
                it = heights.erase(it);
            }
        }
        if (anchor && !places.contains(anchor->uuid)) anchor.reset();
        if (pinned && !places.contains(*pinned)) pinned.reset();
        if (!anchor && !stickToEnd) anchor = anchorAt(viewTop());
        applyWindow(wantedWindow(), true);
    }

    // ---- which rows are made -----------------------------------------------------------------

    int estimatedHeight() const {
        return heights.empty() ? kDayRowGuess : static_cast<int>(heightSum / static_cast<long long>(heights.size()));
    }

    int heightAt(std::size_t place) const {
        auto it = heights.find(model->rows[place].entry.uuid());
        return it == heights.end() ? estimatedHeight() : it->second;
    }

    // The top of the list in the scrolled content (below the banners).
    double listTop() {
        const Gtk::Allocation a = list.get_allocation();
        return a.get_height() > 1 ? a.get_y() : 0;
    }

    double viewPage() {
        const double page = scroller.get_vadjustment()->get_page_size();
        return page >= 1 ? page : kDayViewGuess;
    }

    // The top of the view, measured from the top of the list.
    double viewTop() { return scroller.get_vadjustment()->get_value() - listTop(); }

    // The top of the shown row at `place`, measured from the top of the list.
    double rowTop(std::size_t place) const {
        double y = 0;
        for (std::size_t i = 0; i < place; ++i) y += heightAt(i);
        return y;
    }

    double listHeight() const { return rowTop(model ? model->rows.size() : 0); }

    // The rows that meet [top, bottom) of the list.
    DayRowSpan rowsMeeting(double top, double bottom) const {
        DayRowSpan span;
        const std::size_t n = model ? model->rows.size() : 0;
        double y = 0;
        std::size_t i = 0;
        for (; i < n && y + heightAt(i) <= top; ++i) y += heightAt(i);
        span.begin = i;
        for (; i < n && y < bottom; ++i) y += heightAt(i);
        span.end = std::max(i, span.begin);
        return span;
    }

    // The row at the top of the view and how far into it the view starts; none at the very top,
    // where the list stays at its top whatever comes in above the first row.
    std::optional<Anchor> anchorAt(double top) const {
        if (!model || top <= 0) return std::nullopt;
        double y = 0;
        for (std::size_t i = 0; i < model->rows.size(); ++i) {
            const int h = heightAt(i);
            if (y + h > top) return Anchor{model->rows[i].entry.uuid(), top - y};
            y += h;
        }
        return std::nullopt;
    }

    // The anchor of the view as it is laid out now: the made row under the view's top, else the
    // row that stands there by the rows' heights.
    std::optional<Anchor> anchorAtView() {
        const double value = scroller.get_vadjustment()->get_value();
        if (value - listTop() <= 0) return std::nullopt;
        for (auto& [uuid, r] : rows) {
            const std::optional<double> y = madeRowTop(uuid);
            if (y && *y <= value && value < *y + r->row.get_allocated_height()) return Anchor{uuid, value - *y};
        }
        return anchorAt(value - listTop());
    }

    // The view and a page above and below it are made; made rows stay until they are three pages
    // away, so a small scroll back and forth makes and lets go of nothing. Before the list is laid
    // out only what the view will show is made, so the first frame comes soon; the rows around it
    // follow once the view's height is known.
    DayRowSpan wantedWindow() {
        if (!model) return {};
        const std::size_t n = model->rows.size();
        const bool laidOutOnce = scroller.get_vadjustment()->get_page_size() >= 1;
        const double page = viewPage();
        const double margin = laidOutOnce ? page : 0;
        double top = viewTop();
        if (pinned) top = rowTop(places.at(*pinned)) - kDayListScrollLead;
        else if (stickToEnd) top = listHeight() - page;
        const DayRowSpan need = rowsMeeting(top - margin, top + page + margin);
        const DayRowSpan keep = rowsMeeting(top - 3 * margin, top + page + 3 * margin);
        DayRowSpan now{std::min(made.begin, n), std::min(made.end, n)};
        DayRowSpan next = need;
        if (!now.empty() && now.begin <= need.end && need.begin <= now.end)
            next = {std::max(std::min(now.begin, need.begin), keep.begin), std::min(std::max(now.end, need.end), keep.end)};
        if (dragging && !now.empty()) next = {std::min(next.begin, now.begin), std::max(next.end, now.end)};
        return next;
    }

    // Makes the rows of `window` (rendering them all when `refresh`, else only those new to it)
    // and lets go of the others.
    void applyWindow(DayRowSpan window, bool refresh) {
        // The made rows in the order the list holds them now, by the places they were given
        // last time: the model is already the new one, so its order says nothing about theirs.
        std::vector<std::pair<std::size_t, Uuid>> heldBefore;
        heldBefore.reserve(rows.size());
        for (const auto& [uuid, r] : rows) heldBefore.emplace_back(r->row.place, uuid);
        std::sort(heldBefore.begin(), heldBefore.end());
        std::vector<Uuid> keptBefore;
        keptBefore.reserve(heldBefore.size());
        for (const auto& held : heldBefore) keptBefore.push_back(held.second);
        for (auto it = rows.begin(); it != rows.end();) {
            auto at = places.find(it->first);
            if (at == places.end() || at->second < window.begin || at->second >= window.end) {
                list.remove(it->second->row);
                it = rows.erase(it);
            } else {
                ++it;
            }
        }
        const RowContextBase base = rowContextBase();
        std::vector<Uuid> keptAfter;
        std::vector<DayRow*> added;
        for (std::size_t i = window.begin; i < window.end; ++i) {
            const DayListRow& shown = model->rows[i];
            bool fresh = false;
            DayRow& r = rowFor(shown.entry, fresh);
            r.row.place = i;
            if (fresh || refresh) renderRow(r, shown, base);
            if (fresh) added.push_back(&r);
            else keptAfter.push_back(r.uuid);
        }
        made = window;
        // Rows kept in another order are sorted again; new rows find their places as they come.
        std::erase_if(keptBefore, [&](const Uuid& u) { return !rows.contains(u); });
        if (keptBefore != keptAfter) list.invalidate_sort();
        for (DayRow* r : added) list.add(r->row);
        sizePlaceholders();
    }

    void sizePlaceholder(DayRowWidget& p, int& shown, int height) {
        if (height == shown) return;
        shown = height;
        p.set_size_request(-1, height);
        p.set_visible(height > 0);
    }

    void sizePlaceholders() {
        const std::size_t n = model ? model->rows.size() : 0;
        double top = 0, bottom = 0;
        for (std::size_t i = 0; i < n; ++i) {
            if (i < made.begin) top += heightAt(i);
            else if (i >= made.end) bottom += heightAt(i);
        }
        sizePlaceholder(above, aboveHeight, static_cast<int>(top));
        sizePlaceholder(below, belowHeight, static_cast<int>(bottom));
    }

    void queueWindowUpdate() {
        if (windowIdle.connected() || !model) return;
        // After the frame's layout, not inside it: rows are made and placeholders sized between
        // frames.
        windowIdle = Glib::signal_idle().connect(
            [this] {
                if (model) applyWindow(wantedWindow(), false);
                return false;
            },
            Glib::PRIORITY_HIGH_IDLE);
    }

    // The view moved: by the user, unless the list set it or a relayout clamped it.
    void viewMoved() {
        Glib::RefPtr<Gtk::Adjustment> adj = scroller.get_vadjustment();
        const bool byLayout = adj->get_upper() != seenUpper || adj->get_page_size() != seenPage;
        seenUpper = adj->get_upper();
        seenPage = adj->get_page_size();
        if (!settingValue && !byLayout && model) {
            stickToEnd = false;
            pinned.reset();
            anchor = anchorAtView();
        }
        queueWindowUpdate();
    }

    void setViewValue(double value) {
        Glib::RefPtr<Gtk::Adjustment> adj = scroller.get_vadjustment();
        const double clamped = std::clamp(value, adj->get_lower(), std::max(adj->get_lower(), adj->get_upper() - adj->get_page_size()));
        if (std::abs(adj->get_value() - clamped) < 0.5) return;
        settingValue = true;
        adj->set_value(clamped);
        settingValue = false;
    }

    // After each layout: the made rows' heights are noted, and the view is put back on its anchor
    // (the row asked for, the end, or the row it stood on).
    void laidOut() {
        if (!model) return;
        bool changed = false;
        for (auto& [uuid, r] : rows) {
            const int h = r->row.get_allocated_height();
            if (h <= 1 || !r->row.get_visible()) continue;
            auto [it, fresh] = heights.try_emplace(uuid, h);
            if (fresh) {
                heightSum += h;
                changed = true;
            } else if (it->second != h) {
                heightSum += h - it->second;
                it->second = h;
                changed = true;
            }
        }
        Glib::RefPtr<Gtk::Adjustment> adj = scroller.get_vadjustment();
        if (pinned) {
            if (const std::optional<double> y = madeRowTop(*pinned)) {
                setViewValue(*y - kDayListScrollLead);
                anchor = Anchor{*pinned, -static_cast<double>(kDayListScrollLead)};
                pinned.reset();
            }
        } else if (stickToEnd) {
            setViewValue(adj->get_upper() - adj->get_page_size());
        } else if (anchor) {
            if (const std::optional<double> y = madeRowTop(anchor->uuid)) setViewValue(*y + anchor->offset);
        }
        seenUpper = adj->get_upper();
        seenPage = adj->get_page_size();
        if (firstViewPending && !pinned) {
            firstViewPending = false;
            firstViewIdle = Glib::signal_idle().connect([this] {
                container.notifier(isFirstViewMyDayProvider).set(false);
                return false;
            });
        }
        if (changed) queueWindowUpdate();
    }

    // The top of a made and laid-out row in the scrolled content.
    std::optional<double> madeRowTop(const Uuid& uuid) {
        auto it = rows.find(uuid);
        if (it == rows.end() || it->second->row.get_allocated_height() <= 1) return std::nullopt;
        int x = 0, y = 0;
        if (!it->second->row.translate_coordinates(content, 0, 0, x, y)) return std::nullopt;
        return y;
    }

    // Makes the row now and scrolls to it with the next layout.
    bool ensureShown(const Uuid& uuid) {
        if (!model || !places.contains(uuid)) return false;
        pinned = uuid;
        stickToEnd = false;
        applyWindow(wantedWindow(), false);
        content.queue_resize();
        return true;
    }

    // Up or Down onto a row that is not made yet: the toolkit would find nothing to move to and
    // drop the key, so the list makes the row first. Between made rows the toolkit moves.
    bool focusNeighbour(std::size_t place, bool down) {
        if (!model || (!down && place == 0)) return false;
        const std::size_t to = down ? place + 1 : place - 1;
        if (to >= model->rows.size()) return false;
        const Uuid target = model->rows[to].entry.uuid();
        if (rows.contains(target)) return false;
        ensureShown(target);
        const auto made = rows.find(target);
        if (made == rows.end()) return false;
        made->second->row.grab_focus();
        pinned = target;
        return true;
    }

    bool focusFirstRow() {
        if (!model || model->rows.empty()) return false;
        const Uuid target = model->rows.front().entry.uuid();
        ensureShown(target);
        const auto made = rows.find(target);
        if (made == rows.end()) return false;
        made->second->row.grab_focus();
        pinned = target;
        return made->second->row.is_focus();
    }

    // Home and End go to the first and the last row of the day, made or not.
    bool listKey(GdkEventKey* key) {
        if (key->keyval != GDK_KEY_Home && key->keyval != GDK_KEY_End) return false;
        if ((key->state & (GDK_SHIFT_MASK | GDK_MOD1_MASK)) != 0 || !model || model->rows.empty()) return false;
        const Uuid target = model->rows[key->keyval == GDK_KEY_Home ? 0 : model->rows.size() - 1].entry.uuid();
        ensureShown(target);
        rows.at(target)->row.grab_focus();
        // Taking the focus scrolled to where the row is not laid out yet; the pin still holds.
        pinned = target;
        return true;
    }

    TaskTileHandlers tileHandlers() {
        TaskTileHandlers h;
        h.open = [this](const TaskWrapper& e) { openTaskEditor(router, e); };
        h.toggleDone = [this](const TaskWrapper& e) {
            spawn(runReportingTaskAction(toggleTaskDone(db, e), "check off"), "check off");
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
        spawn(runReportingTaskAction(runTaskRowAction(db, e, item), item.label), item.label);
    }

    Task<void> confirmDeleteForever(TaskWrapper e, TaskRowActionItem item) {
        // Awaited into a local first: GCC 12 miscompiles a co_await inside the condition.
        const bool confirmed = co_await confirmDeleteTaskForever(&stack, e, item.label);
        if (confirmed) spawn(runReportingTaskAction(runTaskRowAction(db, e, item), item.label), item.label);
    }

    bool moveRow(std::size_t from, std::size_t to) {
        if (!model || !reorderable || from >= model->rows.size() || to >= model->rows.size() || from == to) return false;
        const std::optional<std::string> zone = container.read(settingsProvider).timezone;
        spawn(runReportingTaskAction(moveTaskInList(db, model->shownEntries(), from, to, zone, model->lastBannerEntry()),
                                    "reorder"),
              "reorder");
        return true;
    }

    // The first look at a day moves the list once, after the frame that shows it.
    void armScrollOnce() {
        if (options.selectionMode || !model) return;
        if (model->dayKind != DateType::today && model->dayKind != DateType::past) return;
        if (!container.read(isFirstViewMyDayProvider)) return;
        if (scrollIdle.connected() || scrollMap.connected() || firstViewPending) return;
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

    // The target is made and scrolled to with the next layout; the first-view flag is cleared
    // once the list stands there.
    void scrollOnce() {
        if (!model || !stack.get_mapped() || !container.read(isFirstViewMyDayProvider)) return;
        if (model->scroll.kind == DayListScroll::Kind::toEnd) {
            pinned.reset();
            anchor.reset();
            stickToEnd = true;
            applyWindow(wantedWindow(), false);
        } else if (model->scroll.kind == DayListScroll::Kind::toRow && model->scroll.row < model->rows.size()) {
            ensureShown(model->rows[model->scroll.row].entry.uuid());
        }
        firstViewPending = true;
        content.queue_resize();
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
    if (!impl_->model) return out;
    out.reserve(impl_->model->rows.size());
    for (const DayListRow& r : impl_->model->rows) out.push_back(r.entry.uuid());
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

bool DayTaskList::ensureShown(const Uuid& uuid) { return impl_->ensureShown(uuid); }

std::size_t DayTaskList::madeRowCount() const { return impl_->rows.size(); }

ItemListHeader& DayTaskList::header() { return impl_->header; }
Gtk::Widget& DayTaskList::bannerBox() { return impl_->banner; }
Gtk::Widget& DayTaskList::filterBanner() { return impl_->filterBanner.widget(); }
double DayTaskList::scrollOffset() const { return impl_->scroller.get_vadjustment()->get_value(); }

bool DayTaskList::moveRow(std::size_t from, std::size_t to) { return impl_->moveRow(from, to); }

void DayTaskList::setPullPastTopHandler(std::function<void()> handler) { impl_->pullPastTop = std::move(handler); }

void DayTaskList::setFocusFallback(Gtk::Widget* control) { impl_->focusFallback = control; }

bool DayTaskList::act(const Uuid& uuid, const TaskRowActionItem& item) {
    if (!impl_->model) return false;
    auto at = impl_->places.find(uuid);
    if (at == impl_->places.end()) return false;
    impl_->act(impl_->model->rows[at->second].entry, item);
    return true;
}

}  // namespace ksv
