/*
 * Builds and runs the modal sheet that adds a task or a plan, with the draft provider as the
 * single source of its values. Rows and text write into the draft, the draft notifies, and render
 * brings the widgets in line with it. runAddSheet creates the sheet, renders it once, subscribes,
 * starts loading the choices and waits for the dialog's response. An add stores a copy of the
 * draft and clears the draft only after success. Coroutines may outlast the dialog, so they hold
 * the sheet strongly and check `open` before touching widgets.
 */
#include "tasks/add_task_sheet.hpp"

#include <gtk/gtk.h>
#include <gtkmm.h>

#include <algorithm>
#include <exception>
#include <memory>
#include <utility>
#include <vector>

#include "app/app_providers.hpp"
#include "app/draft_providers.hpp"
#include "app/logical_day.hpp"
#include "app/widgets/accessible.hpp"
#include "app/widgets/focus_rules.hpp"
#include "app/widgets/modal_dialog.hpp"
#include "app/widgets/shared_widget_css.hpp"
#include "database/app_database.hpp"
#include "database/plan_category_dao.hpp"
#include "database/progress_dao.hpp"
#include "model/task_date_time.hpp"
#include "platform/event_loop.hpp"
#include "platform/logger.hpp"
#include "platform/router.hpp"
#include "platform/text_reading.hpp"
#include "platform/texts.hpp"
#include "tasks/add_sheet_rows.hpp"
#include "tasks/field_rows.hpp"
#include "tasks/task_from_draft.hpp"
#include "tasks/task_edit_page_parts.hpp"
#include "tasks/task_shortcuts.hpp"

namespace ksv {

namespace {

// GTK's own response ids are negative, so these positive ones cannot collide with them. A response
// that is none of the three, such as closing the window, leaves the draft as it is.
constexpr int kSheetAdded = 1;
constexpr int kSheetCancelled = 2;
constexpr int kSheetOpenShortcut = 3;



std::string addSheetHintText() {
    return tr("What needs to be done?", "需要做什么？", "何をしますか？", "¿Qué hay que hacer?");
}

// The current moment as a clock in the settings' zone shows it (the machine's without one).
DateTime addSheetNowInZone(const std::optional<std::string>& zone) {
    // The zone's clock fields are put into a local DateTime: 23:30 UTC on 4 March becomes 08:30 on
    // 5 March for Asia/Tokyo. The result is for reading date and time of day, not for comparing
    // instants. If the conversion throws, for instance over the zone, the machine's clock is used.
    try {
        const TaskDateTime w = TaskDateTime::fromEpochMs(toEpochMs(EventLoop::instance().now()), zone);
        return DateTime::local(w.year, w.month, w.day, w.hour, w.minute, w.second);
    } catch (const std::exception&) {
        return DateTime::now();
    }
}

// "Buy milk\n2 litres" becomes "Buy milk…"; a text without a line break is returned unchanged.
std::string firstLineOf(const std::string& text) {
    const auto cut = text.find('\n');
    return cut == std::string::npos ? text : text.substr(0, cut) + "…";
}

// Always held by a shared_ptr, because its coroutines call shared_from_this. The container, the
// database and the draft notifier are borrowed and must outlive it.
struct AddSheet : std::enable_shared_from_this<AddSheet> {
    AddSheet(ProviderContainer& c, AppDatabase& d, AddTaskSheetOptions o, TempItemNotifier& n)
        : container(c), db(d), options(std::move(o)), draft(n) {}
    // The parts go before the dialog that holds them: it must not keep pointing at one of them.
    ~AddSheet() {
        dialog.unset_focus();
        dialog.unset_default();
    }

    ProviderContainer& container;
    AppDatabase& db;
    AddTaskSheetOptions options;
    TempItemNotifier& draft;

    // Declared before the widgets it holds: members are destroyed in reverse order, so the dialog
    // goes last.
    Gtk::Dialog dialog;
    // The sheet's own title bar (Cancel, the title, Add) is the dialog's: the title shows once.
    Gtk::HeaderBar header;
    Gtk::Button cancel;
    Gtk::Button add;
    Gtk::Label title;
    Gtk::MenuButton titleMenu;
    Gtk::Box titleMenuFace{Gtk::ORIENTATION_HORIZONTAL, 4};
    Gtk::Label titleMenuLabel;
    Gtk::Image titleMenuArrow;
    Gtk::Popover shortcutPopover;
    Gtk::Box shortcutList{Gtk::ORIENTATION_VERTICAL};
    // Runs parallel to `shortcuts`: the button at index i stands for the task at index i, and
    // showShortcuts rebuilds both together.
    std::vector<std::unique_ptr<Gtk::Button>> shortcutButtons;
    // A GTK 3 widget does not own its gestures; without these references the long press would stop
    // working.
    std::vector<Glib::RefPtr<Gtk::GestureLongPress>> longPresses;
    // Kept as a member because the menu stays up after the function that opened it has returned.
    std::unique_ptr<Gtk::Menu> shortcutContext;
    Gtk::Overlay textOverlay;
    Gtk::ScrolledWindow textScroll;
    Gtk::TextView text;
    Gtk::Label hint;
    Gtk::Label error;
    Gtk::ScrolledWindow rowsScroll;
    Gtk::Box rows{Gtk::ORIENTATION_VERTICAL};

    std::unique_ptr<SwitchRow> reminderRow;
    std::unique_ptr<StartTimeTile> startRow;
    std::unique_ptr<DurationTile> durationRow;
    std::unique_ptr<DateTile> dateRow;
    std::unique_ptr<SelectPickerTile> categoryRow;
    std::unique_ptr<SelectPickerTile> progressRow;
    std::unique_ptr<PgReasonChip> reasonChip;
    std::unique_ptr<SwitchRow> syncRow;
    // Why the new task will not remind, shown before Add as the edit page shows it afterwards.
    std::unique_ptr<TaskReminderNotice> reminderNotice;

    ProviderSubscription draftWatch;
    ProviderSubscription shortcutsWatch;
    std::vector<TaskModel> shortcuts;
    // A copy, so the task to open does not depend on the list, which can be replaced before the
    // sheet has closed.
    std::optional<TaskModel> shortcutToOpen;
    // False until loadChoices has found an account, so the progress row is hidden at first.
    bool hasAccounts = false;
    // True while an entry is being stored. It blocks a second add, Cancel and closing the window.
    bool adding = false;
    // Turned off once the dialog has answered; coroutines that resume later test it before they
    // touch the widgets.
    bool open = true;
    // Marks a text change made by render, which must not be written back to the draft.
    bool writingText = false;

    bool isTask() const { return options.kind == AddSheetKind::task; }
    bool dateless() const { return isTask() && !options.date; }
    // Read at each use, so a zone changed while the sheet is open counts from the next render or
    // add.
    std::optional<std::string> settingsZone() { return container.read(settingsProvider).timezone; }

    void build(Gtk::Window& parent);
    void buildRows();
    void render(const TempItemState& state);
    void showShortcuts(std::vector<TaskModel> list);
    void openShortcutContext(std::size_t index, const GdkEvent* event);
    void pressAdd();
    Task<void> addDraft(TempItemState finished);
    Task<void> loadChoices();
    Task<void> applyShortcutAt(std::size_t index);
};

void AddSheet::build(Gtk::Window& parent) {
    ensureSharedWidgetCss();
    ensureQuickAddCss();
    dialog.set_name("add-task-sheet");
    dialog.set_title(options.title);
    // The window takes its title from its header bar's (the window manager's and the
    // accessibility tree's name); the custom title widget is what the bar shows.
    header.set_title(options.title);
    // GTK expects a custom title bar to be set before the window is realized, so this comes early
    // in the build.
    dialog.set_titlebar(header);
    belongToWindow(dialog, &parent);
    int parentWidth = 0;
    int parentHeight = 0;
    parent.get_size(parentWidth, parentHeight);
    // Takes 80% of the parent's height, at most 640 and at least 360: a parent of 700 gives 560,
    // one of 1000 gives 640, and one of 400 gives 320, raised to 360 below. A parent without a
    // known height gives 560.
    const int height = parentHeight > 0 ? std::min(parentHeight * 8 / 10, 640) : 560;
    dialog.set_default_size(520, std::max(height, 360));
    setAccessibleName(dialog, options.title);

    auto& content = *dialog.get_content_area();
    content.set_spacing(0);

    header.get_style_context()->add_class("ksv-add-sheet-header");
    cancel.set_label(tr("Cancel", "取消", "キャンセル", "Cancelar"));
    cancel.set_relief(Gtk::RELIEF_NONE);
    add.set_label(tr("Add", "添加", "追加", "Añadir"));
    add.set_relief(Gtk::RELIEF_NONE);
    add.get_style_context()->add_class("ksv-add-sheet-add");
    add.get_style_context()->add_class("ksv-primary-action");
    add.set_tooltip_text(tr("Add (Ctrl+Enter)", "添加（Ctrl+Enter）", "追加（Ctrl+Enter）", "Añadir (Ctrl+Intro)"));
    title.set_text(options.title);
    title.get_style_context()->add_class("ksv-add-sheet-title");
    titleMenuLabel.set_text(options.title);
    titleMenuLabel.get_style_context()->add_class("ksv-add-sheet-title");
    titleMenuArrow.set_from_icon_name("pan-down-symbolic", Gtk::ICON_SIZE_BUTTON);
    titleMenuFace.pack_start(titleMenuLabel, Gtk::PACK_SHRINK);
    titleMenuFace.pack_start(titleMenuArrow, Gtk::PACK_SHRINK);
    titleMenu.add(titleMenuFace);
    titleMenu.set_relief(Gtk::RELIEF_NONE);
    setAccessibleName(titleMenu, tr("Task shortcuts", "任务快捷方式", "タスクのショートカット", "Atajos de tareas"));
    shortcutList.set_margin_top(4);
    shortcutList.set_margin_bottom(4);
    shortcutPopover.add(shortcutList);
    shortcutList.show();
    titleMenu.set_popover(shortcutPopover);
    // A show_all from a parent skips this button; showShortcuts shows it once there are shortcuts
    // to offer.
    titleMenu.set_no_show_all(true);
    header.pack_start(cancel);
    header.set_custom_title(title);
    header.pack_end(add);
    // Cancel closes the sheet; a close button beside it would be a second way to the same.
    header.set_show_close_button(false);
    header.show_all();

    text.set_wrap_mode(Gtk::WRAP_WORD_CHAR);
    text.set_left_margin(8);
    text.set_right_margin(8);
    text.set_top_margin(8);
    text.set_bottom_margin(8);
    setAccessibleName(text, addSheetHintText());
    hint.set_text(addSheetHintText());
    hint.get_style_context()->add_class("dim-label");
    hint.set_halign(Gtk::ALIGN_START);
    hint.set_valign(Gtk::ALIGN_START);
    hint.set_margin_start(10);
    hint.set_margin_top(8);
    // The hint lies over the field and must not take its clicks.
    hint.signal_realize().connect([this] {
        if (auto w = hint.get_window()) w->set_pass_through(true);
    });
    textScroll.add(text);
    textScroll.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
    textScroll.set_shadow_type(Gtk::SHADOW_NONE);
    textScroll.get_style_context()->add_class(widget_css::kOutlinedField);
    textScroll.get_style_context()->add_class("ksv-add-sheet-text");
    const int lineHeight = 22;
    // Account flags are left out because the line count depends only on whether the sheet is an
    // undated task.
    const int minLines = addSheetRows({.kind = options.kind, .dateless = dateless(), .asSubItem = options.asSubItem})
                             .minTextLines;
    // With 22 pixels a line and 16 for the margins, an undated task starts at 236 pixels and other
    // sheets at 60. The field grows with its text up to 456 pixels and then scrolls.
    textScroll.set_min_content_height(minLines * lineHeight + 16);
    textScroll.set_max_content_height(20 * lineHeight + 16);
    textScroll.set_propagate_natural_height(true);
    textOverlay.add(textScroll);
    textOverlay.add_overlay(hint);
    textOverlay.set_overlay_pass_through(hint, true);
    content.pack_start(textOverlay, Gtk::PACK_SHRINK);

    error.get_style_context()->add_class("ksv-add-sheet-error");
    error.set_line_wrap(true);
    error.set_xalign(0);
    error.set_margin_start(16);
    error.set_margin_end(16);
    // Keeps the show_all at the end of the build from showing an empty error line.
    error.set_no_show_all(true);
    content.pack_start(error, Gtk::PACK_SHRINK);

    buildRows();
    rowsScroll.add(rows);
    rowsScroll.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
    rowsScroll.set_vexpand(true);
    content.pack_start(rowsScroll, Gtk::PACK_EXPAND_WIDGET);

    // The response is withheld while an entry is being stored, since a cancel clears the draft.
    cancel.signal_clicked().connect([this] {
        if (!adding) dialog.response(kSheetCancelled);
    });
    add.signal_clicked().connect([this] { pressAdd(); });
    // Typing goes to the draft, which notifies render. Render then finds the same text in the
    // field and writes nothing, so the round trip ends there.
    text.get_buffer()->signal_changed().connect([this] {
        const Glib::ustring typed = text.get_buffer()->get_text();
        if (typed.empty()) hint.show();
        else hint.hide();
        if (!writingText) draft.setContent(typed.raw());
    });
    // Escape and the window's close button keep the draft; while an add is being stored they
    // wait for it, so the sheet never closes on a task whose insert is still open.
    dialog.signal_delete_event().connect([this](GdkEventAny*) { return adding; }, false);
    // Connected ahead of the window's default handler, which passes keys to the focused widget.
    // Otherwise the text view could take Ctrl+Enter before the sheet sees it.
    dialog.signal_key_press_event().connect(
        [this](GdkEventKey* event) {
            const bool control = (event->state & GDK_CONTROL_MASK) != 0;
            if (control && (event->keyval == GDK_KEY_Return || event->keyval == GDK_KEY_KP_Enter)) {
                pressAdd();
                return true;
            }
            return false;
        },
        false);
    // The text comes first from the keyboard (it holds the focus as the sheet opens), then Add,
    // which stores it, then the rest of the bar, then the options.
    setTabOrder(header, {&add, &titleMenu, &cancel});
    std::vector<Gtk::Widget*> order{&textOverlay, &header, &error, &rowsScroll};
    // Children of the content area that are not named above are appended, so none is left out of
    // the tab order.
    for (Gtk::Widget* child : content.get_children())
        if (std::find(order.begin(), order.end(), child) == order.end()) order.push_back(child);
    // The bar is the window's title bar, outside the body: the order is the window's.
    setTabOrder(dialog, std::move(order));
    content.show_all();
}

void AddSheet::buildRows() {
    // The row callbacks capture the notifier and not the sheet. They only write the draft; the
    // rows get their new values when the draft notifies render.
    auto& d = draft;
    reminderRow = newReminderSwitchTile();
    reminderRow->onChanged = [&d](bool on) { d.setReminder(on); };
    startRow = std::make_unique<StartTimeTile>([&d](std::optional<DateTime> t) { d.setSelectedTime(t); },
                                               [this] { return addSheetNowInZone(settingsZone()); });
    durationRow = std::make_unique<DurationTile>([&d](Duration v) { d.setTimeTaken(v); });
    const CivilDate today = options.date.value_or(container.read(dayClockProvider).calendarToday);
    dateRow = std::make_unique<DateTile>(
        [&d](std::optional<CivilDate> day) {
            // Clearing the day stores no date at all. That differs from unsetDate(), for which
            // shownDraftDay falls back to the sheet's day.
            d.setSelectedDate(day ? std::optional<DateTime>(wallDate(*day)) : std::nullopt);
        },
        true, today);
    categoryRow = std::make_unique<SelectPickerTile>(
        "folder-symbolic", [] { return tr("Category", "分类", "カテゴリー", "Categoría"); },
        [] { return tr("Uncategorized", "未分类", "未分類", "Sin categoría"); },
        [&d](std::optional<Uuid> c) { d.setCategoryUuid(c); });
    progressRow = std::make_unique<SelectPickerTile>(
        "folder-symbolic", [] { return tr("Progress Account", "进度账户", "進捗アカウント", "Cuenta de progreso"); },
        [] { return tr("None", "无", "なし", "Ninguna"); }, [&d](std::optional<Uuid> p) { d.setProgressId(p); });
    reasonChip = std::make_unique<PgReasonChip>(!isTask(), true, [&d](PgReason r) { d.setPgReason(r); });
    // The chip sits inside the progress row, so hiding that row hides the chip with it.
    progressRow->setTrailing(&reasonChip->widget());
    syncRow = newSyncSwitchTile();
    syncRow->onChanged = [&d](bool on) { d.setEnableSync(on); };
    reminderNotice = std::make_unique<TaskReminderNotice>();

    // The packing order here is the order on screen. Each row opts out of show_all, so that build
    // cannot reveal rows that render has to hide.
    for (Gtk::Widget* w : {&reminderRow->widget(), &startRow->widget(), &durationRow->widget(), &dateRow->widget(),
                           &categoryRow->widget(), &progressRow->widget(), &syncRow->widget()}) {
        w->set_no_show_all(true);
        rows.pack_start(*w, Gtk::PACK_SHRINK);
    }
    reminderNotice->widget().set_margin_start(16);
    reminderNotice->widget().set_margin_end(16);
    rows.pack_start(reminderNotice->widget(), Gtk::PACK_SHRINK);
    // Position 2 counts from the packing order above, with the reminder row at 0 and the start row
    // at 1. A row inserted before them changes this number.
    rows.reorder_child(reminderNotice->widget(), 2);  // under the reminder and start rows
    reasonChip->widget().set_no_show_all(true);
}

// Brings every row in line with the draft. It runs once before the dialog opens, then on each
// draft change, and again when the choices have loaded.
void AddSheet::render(const TempItemState& state) {
    const AddSheetRows shown = addSheetRows({.kind = options.kind,
                                             .dateless = dateless(),
                                             .asSubItem = options.asSubItem,
                                             .hasProgressAccounts = hasAccounts,
                                             .progressChosen = state.progressId.has_value()});
    const auto showIf = [](Gtk::Widget& w, bool on) {
        if (on) w.show();
        else w.hide();
    };
    showIf(reminderRow->widget(), shown.reminder);
    showIf(startRow->widget(), shown.startTime);
    showIf(durationRow->widget(), shown.duration);
    showIf(dateRow->widget(), shown.date);
    showIf(categoryRow->widget(), shown.category);
    showIf(progressRow->widget(), shown.progressAccount);
    showIf(reasonChip->widget(), shown.progressReason);
    showIf(syncRow->widget(), shown.sync);

    // Hidden rows get their values too, so a row that appears later is already up to date.
    reminderRow->set(state.reminder);
    startRow->set(state.selectedTime);
    // A draft without a duration is shown as zero; the draft itself keeps having none.
    durationRow->set(state.timeTaken.value_or(Duration::zero()));
    // Worked out anew on each render, so a sheet left open past midnight names yesterday and
    // tomorrow correctly after the next change.
    dateRow->setCalendarToday(addSheetNowInZone(settingsZone()).civil().date);
    dateRow->set(shownDraftDay(state.selectedDate, options.date));
    // A draft can carry a reminder into a sheet that has no reminder row, such as an undated one;
    // the notice stays empty there.
    reminderNotice->show(shown.reminder ? addSheetReminderNotice(state, options.date, settingsZone().value_or(""),
                                                                 DateTime::now())
                                        : std::vector<std::string>{});
    categoryRow->set(state.categoryUuid);
    progressRow->set(state.progressId);
    reasonChip->set(state.pgReason);
    syncRow->set(state.enableSync);

    // The field is written only when the draft's text changed elsewhere (a shortcut), so typing
    // keeps its cursor.
    if (text.get_buffer()->get_text().raw() != state.content) {
        // Replacing a text can emit "changed" for the deletion and again for the insertion.
        // Without the flag the first signal would write an empty text into the draft.
        writingText = true;
        text.get_buffer()->set_text(state.content);
        writingText = false;
    }
    if (state.content.empty()) hint.show();
    else hint.hide();
}

// Replaces the whole menu. Plans and an empty list get the plain title; otherwise the title
// becomes a menu button with one entry per shortcut.
void AddSheet::showShortcuts(std::vector<TaskModel> list) {
    shortcuts = std::move(list);
    // The gestures go before the buttons they are attached to, and each button leaves the box
    // before it is destroyed.
    longPresses.clear();
    for (auto& b : shortcutButtons) shortcutList.remove(*b);
    shortcutButtons.clear();
    if (!isTask() || shortcuts.empty()) {
        titleMenu.hide();
        header.set_custom_title(title);
        title.show();
        return;
    }
    // The click starts a coroutine, which needs shared ownership of the sheet. A strong pointer
    // stored in the handler would make the sheet own itself.
    std::weak_ptr<AddSheet> weak = weak_from_this();
    for (std::size_t i = 0; i < shortcuts.size(); ++i) {
        auto button = std::make_unique<Gtk::Button>(firstLineOf(shortcuts[i].content));
        button->set_relief(Gtk::RELIEF_NONE);
        button->set_size_request(-1, 48);
        if (auto* label = dynamic_cast<Gtk::Label*>(button->get_child())) label->set_xalign(0);
        button->signal_clicked().connect([this, weak, i] {
            shortcutPopover.popdown();
            if (auto self = weak.lock()) spawn(self->applyShortcutAt(i), "applying a task shortcut");
        });
        // A long press or a secondary click offers the task itself for editing.
        button->signal_button_press_event().connect(
            [this, i](GdkEventButton* event) {
                // Other buttons return false and go on to the normal click. The type test lets
                // through single presses only, as a double click also sends an event of its own
                // type.
                if (event->type != GDK_BUTTON_PRESS || event->button != GDK_BUTTON_SECONDARY) return false;
                openShortcutContext(i, reinterpret_cast<const GdkEvent*>(event));
                return true;
            },
            false);
        // The keyboard's way to the same menu; there is no pointer event to place it by, hence the
        // null.
        button->signal_popup_menu().connect([this, i] {
            openShortcutContext(i, nullptr);
            return true;
        });
        auto press = Gtk::GestureLongPress::create(*button);
        // In the capture phase the gesture sees the press before the button's own handling can
        // claim it.
        press->set_propagation_phase(Gtk::PHASE_CAPTURE);
        // The pointer's press: the menu opens where it was held, with nothing selected.
        press->signal_pressed().connect([this, i, held = press.get()](double, double) {
            openShortcutContext(i, held->get_last_event(held->get_last_updated_sequence()));
        });
        longPresses.push_back(press);
        shortcutList.pack_start(*button, Gtk::PACK_SHRINK);
        button->show();
        shortcutButtons.push_back(std::move(button));
    }
    title.hide();
    header.set_custom_title(titleMenu);
    // The button opted out of show_all, so its contents are shown separately before the button
    // itself.
    titleMenuFace.show_all();
    titleMenu.show();
}

void AddSheet::openShortcutContext(std::size_t index, const GdkEvent* event) {
    // The list can have been replaced by a shorter one since the handler was connected, so the
    // index is checked here and again when the item is activated.
    if (index >= shortcuts.size()) return;
    // Assigning a new menu destroys the one from the previous call.
    shortcutContext = std::make_unique<Gtk::Menu>();
    auto* item = Gtk::make_managed<Gtk::MenuItem>(tr("Open Task", "打开任务", "タスクを開く", "Abrir tarea"));
    shortcutContext->append(*item);
    item->signal_activate().connect([this, index] {
        if (index >= shortcuts.size()) return;
        shortcutPopover.popdown();
        // The sheet closes without touching the draft; the task opens once it is gone.
        shortcutToOpen = shortcuts[index];
        dialog.response(kSheetOpenShortcut);
    });
    shortcutContext->show_all();
    if (index >= shortcutButtons.size()) return;
    shortcutContext->attach_to_widget(*shortcutButtons[index]);
    popupMenu(*shortcutContext, *shortcutButtons[index], event);
}

// Writes the shortcut into the draft and not into the widgets; the field and rows follow through
// render.
Task<void> AddSheet::applyShortcutAt(std::size_t index) {
    if (index >= shortcuts.size()) co_return;
    // Keeps the sheet alive if it is closed while the repository is still working.
    auto self = shared_from_this();
    auto repository = container.read(taskShortcutRepositoryProvider);
    try {
        const bool applied = co_await applyShortcut(*repository, draft, shortcuts[index]);
        // A shortcut whose task is gone was pruned: the menu follows.
        if (!applied) container.invalidate(taskShortcutsProvider);
    } catch (const std::exception& e) {
        // A failure after the sheet has closed is dropped, as there is no error line left to show
        // it on.
        if (!self->open) co_return;
        error.set_text(e.what());
        error.show();
    }
}

void AddSheet::pressAdd() {
    // Ctrl+Enter comes here as well, and a greyed-out button does not stop the keyboard, so the
    // flag is tested too.
    if (adding) return;
    // Works on a copy: the stored content is trimmed, while the draft keeps the text as typed in
    // case storing fails. A text that is empty after trimming adds nothing.
    TempItemState finished = draft.state();
    finished.content = std::string(trimmed(text.get_buffer()->get_text().raw()));
    if (finished.content.empty()) return;
    spawn(addDraft(std::move(finished)), "adding an entry");
}

// Takes the entry by value, so edits made while it is being stored do not reach it.
Task<void> AddSheet::addDraft(TempItemState finished) {
    auto self = shared_from_this();
    adding = true;
    add.set_sensitive(false);
    error.hide();
    std::string failure;
    try {
        // The caller's function takes precedence, for tasks as well. Only a task sheet can reach
        // the other branch, since runAddSheet refuses a plan without such a function.
        if (options.addEntry) {
            co_await options.addEntry(finished);
        } else {
            const TaskFromDraftOptions where{.parentId = options.parentId, .pageDate = options.date};
            co_await createTaskFromDraft(db, finished, settingsZone(), where);
        }
    } catch (const std::exception& e) {
        failure = e.what();
        // An empty `failure` means success further down, so an exception without a message needs a
        // text of its own.
        if (failure.empty()) failure = tr("Could not add it", "无法添加", "追加できませんでした", "No se pudo añadir");
    }
    // Reset before the outcome is handled, so that Cancel and the close button work again after a
    // failure.
    adding = false;
    if (!failure.empty()) {
        Logger::instance().warning("A new entry could not be stored", failure);
        if (!self->open) co_return;
        // The draft is untouched at this point, so the user can press Add again with the same
        // values.
        add.set_sensitive(true);
        error.set_text(failure);
        error.show();
        co_return;
    }
    // Stored: only now is the draft done with.
    draft.clear();
    if (self->open) dialog.response(kSheetAdded);
}

// Runs beside the open dialog. The sheet can be used at once, and the progress row and the
// categories arrive when the queries finish.
Task<void> AddSheet::loadChoices() {
    auto self = shared_from_this();
    try {
        std::vector<PickerChoice> accounts;
        // Accounts without a uuid are passed over, because the draft links an account by that id.
        for (const ProgressDebtModel& a : co_await db.progressDao().listAccounts())
            if (a.uuid) accounts.push_back({*a.uuid, a.name});
        // The sheet may have closed during the query; this is tested after each wait, before
        // widgets are touched.
        if (!self->open) co_return;
        hasAccounts = !accounts.empty();
        progressRow->setChoices(std::move(accounts));
        // The same condition under which addSheetRows shows the category row, so other sheets save
        // the query.
        if (!isTask() && !options.asSubItem) {
            std::vector<PickerChoice> categories;
            for (const PlanCatg& c : co_await db.planCategoryDao().getCategories()) categories.push_back({c.uuid, c.name});
            if (!self->open) co_return;
            categoryRow->setChoices(std::move(categories));
        }
        // Needed because `hasAccounts` may have changed without a change to the draft, and only
        // render shows the progress row.
        render(draft.state());
    } catch (const std::exception& e) {
        // Missing choices do not stop the user from adding an entry, so the failure is only
        // logged.
        Logger::instance().warning("The add sheet could not load its choices", e.what());
    }
}

// One flow for both kinds. The draft provider is a parameter, so a task draft and a plan draft are
// kept apart.
template <typename P>
Task<bool> runAddSheet(ProviderContainer& container, AppDatabase& db, Gtk::Window& parent,
                       AddTaskSheetOptions options, const P& draftProvider) {
    if (options.title.empty())
        options.title = options.kind == AddSheetKind::task ? tr("New Task", "新任务", "新しいタスク", "Nueva tarea")
                                                           : tr("New Plan", "新计划", "新しいプラン", "Nuevo plan");
    // Tested before the sheet exists, so the error reaches the awaiting caller and not a user who
    // has already filled in a plan.
    if (options.kind == AddSheetKind::plan && !options.addEntry)
        throw StateError("A plan sheet needs the function that stores its plan");
    TempItemNotifier& draft = container.notifier(draftProvider);
    auto sheet = std::make_shared<AddSheet>(container, db, std::move(options), draft);
    sheet->build(parent);
    // The first render comes before the dialog is shown, so rows that do not apply never appear.
    sheet->render(draft.state());
    // The subscriptions are members of the sheet, so a shared pointer in their callbacks would
    // form a cycle. This frame owns the sheet and closes both subscriptions before it ends.
    AddSheet* raw = sheet.get();
    sheet->draftWatch = container.listen(draftProvider, [raw](const std::optional<TempItemState>&, const TempItemState& next) {
        if (raw->open) raw->render(next);
    });
    if (sheet->isTask()) {
        sheet->shortcutsWatch = container.listen(
            taskShortcutsProvider,
            [raw](const std::optional<AsyncValue<std::vector<TaskModel>>>&, const AsyncValue<std::vector<TaskModel>>& v) {
                if (!raw->open) return;
                // A loading state without a value matches neither branch and leaves the current
                // menu alone; an error without a value removes the menu.
                if (const auto* list = v.valueOrNull()) raw->showShortcuts(*list);
                else if (v.hasError()) raw->showShortcuts({});
            },
            [](std::exception_ptr e) { Logger::instance().error("The task shortcuts could not be read", e); }, true);
    }
    spawn(sheet->loadChoices(), "loading the add sheet's choices");
    sheet->dialog.set_focus(sheet->text);

    // Suspends here until the dialog is answered; user input, draft changes and loading all happen
    // during this wait.
    const int response = co_await awaitDialogResponse(sheet->dialog, &parent);
    // The flag goes first, then the subscriptions, so that clearing the draft below does not
    // render a closed sheet.
    sheet->open = false;
    sheet->draftWatch.close();
    sheet->shortcutsWatch.close();
    sheet->dialog.hide();
    // Only Cancel discards the draft here. A successful add has already cleared it in addDraft,
    // and other ways out keep it for the next sheet.
    if (response == kSheetCancelled) draft.clear();
    // Opens the task after the sheet is hidden, and only if it has an id and the caller supplied a
    // router; otherwise the sheet just closes.
    if (response == kSheetOpenShortcut && sheet->shortcutToOpen && sheet->shortcutToOpen->uuid && sheet->options.router)
        sheet->options.router->push("/task/" + sheet->shortcutToOpen->uuid->toBase64Url() + "/edit");
    // Opening a shortcut, cancelling and closing the window all report false.
    co_return response == kSheetAdded;
}

}  // namespace

// Picks the draft by kind: plans use the plan draft, and other sheets, sub-item tasks included,
// share the task draft that the bar also shows.
Task<bool> showAddTaskSheet(ProviderContainer& container, AppDatabase& db, Gtk::Window& parent,
                            AddTaskSheetOptions options) {
    if (options.kind == AddSheetKind::plan) co_return co_await runAddSheet(container, db, parent, std::move(options), tempPlanProvider);
    co_return co_await runAddSheet(container, db, parent, std::move(options), tempTaskProvider);
}

}  // namespace ksv
