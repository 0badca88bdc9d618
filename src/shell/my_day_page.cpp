// My Day ("/") and My Task ("/my-task"): the day list in the page shell, under a two-line title
// (the mode, then the shown day that opens the day chooser, or "Unscheduled Tasks"), with the
// previous-day arrow, the filter and the day menu in the bar. Which mode the page shows follows
// dateIsUnspecifiedProvider alone (the drawer sets it before it navigates), and so does whether a
// back action may pop it: My Day pops, My Task guards the exit. The rules are MyDayPageState's.
#include <gtkmm.h>

#include <algorithm>

#include "app/route_table.hpp"
#include "app/widgets/accessible.hpp"
#include "app/widgets/date_picker.hpp"
#include "app/widgets/filter_button.hpp"
#include "app/widgets/focus_rules.hpp"
#include "app/widgets/modal_dialog.hpp"
#include "app/widgets/shared_widget_css.hpp"
#include "app/widgets/text_import_dialog.hpp"
#include "platform/clipboard.hpp"
#include "platform/logger.hpp"
#include "platform/texts.hpp"
#include "shell/back_action_controller.hpp"
#include "shell/shell_page.hpp"
#include "tasks/add_task_bar.hpp"
#include "tasks/day_task_list.hpp"
#include "tasks/my_day_page_state.hpp"
#include "tasks/task_row_menu_actions.hpp"
#include "tasks/select_date_confirm.hpp"
#include "tasks/task_providers.hpp"

namespace ksv {

namespace {

// The add bar floats over the list: at most this wide, centred, clear of the edges.
constexpr int kMyDayAddBarMaxWidth = 660;
constexpr int kMyDayAddBarSideMargin = 16;
constexpr int kMyDayAddBarBottomGap = 20;

// The clipboard the summary goes to; it outlives every page, so a copy that finishes after the
// page went still has somewhere to go.
Clipboard& myDayClipboard() {
    static SystemClipboard clipboard;
    return clipboard;
}

class MyDayPage : public ShellPage {
public:
    explicit MyDayPage(const RoutePageContext& context)
        : ShellPage(context, {.canPop = !context.container.read(dateIsUnspecifiedProvider), .background = true}),
          state_(context.container, context.router, context.database),
          list_(context.container, context.router, context.database),
          addBar_(context.container, context.database, &context.router, state_.shownDate()),
          // Neither the simple form nor the tags: both display flags off.
          filter_(context.container, FilterPopupFields{}) {
        ensureSharedWidgetCss();
        buildTitleLine();
        buildActions();
        buildBody();
        list_.setPullPastTopHandler([this] { askForPreviousDay(); });
        list_.setFocusFallback(&addBar_.widget());
        state_.setOnChange([this] { stateChanged(); });
        widget().signal_map().connect([this] { scheduleExpiredCountdownNotice(); });
        languageChanged();
    }

    ~MyDayPage() override {
        *alive_ = false;
        afterFrame_.disconnect();
    }

    std::string title() const override { return state_.title().heading; }

    void languageChanged() override {
        ShellPage::languageChanged();
        list_.languageChanged();
        addBar_.languageChanged();
        filter_.languageChanged();
        render();
    }

    void resumed() override { scheduleExpiredCountdownNotice(); }

private:
    void buildTitleLine() {
        dateLabel_.set_xalign(0);
        dateArrow_.set_from_icon_name("pan-down-symbolic", Gtk::ICON_SIZE_MENU);
        dateBox_.pack_start(dateLabel_, Gtk::PACK_SHRINK);
        dateBox_.pack_start(dateArrow_, Gtk::PACK_SHRINK);
        dateButton_.add(dateBox_);
        dateButton_.set_relief(Gtk::RELIEF_NONE);
        dateButton_.set_halign(Gtk::ALIGN_START);
        dateButton_.get_style_context()->add_class("ksv-day-date-line");
        dateButton_.signal_clicked().connect([this] { openDayChooser(); });
        unscheduledLabel_.set_xalign(0);
        unscheduledLabel_.set_margin_start(2);
        unscheduledLabel_.get_style_context()->add_class("dim-label");
        titleLine_.pack_start(dateButton_, Gtk::PACK_SHRINK);
        titleLine_.pack_start(unscheduledLabel_, Gtk::PACK_SHRINK);
        setTitleLine(titleLine_);
    }

    void buildActions() {
        previousDayButton_.set_image_from_icon_name("go-up-symbolic", Gtk::ICON_SIZE_BUTTON);
        previousDayButton_.set_relief(Gtk::RELIEF_NONE);
        previousDayButton_.signal_clicked().connect([this] { askForPreviousDay(); });
        menuButton_.set_image_from_icon_name("view-more-symbolic", Gtk::ICON_SIZE_BUTTON);
        menuButton_.set_relief(Gtk::RELIEF_NONE);
        menuButton_.signal_clicked().connect([this] { openMenu(); });
        actions_.pack_start(previousDayButton_, Gtk::PACK_SHRINK);
        actions_.pack_start(filter_.widget(), Gtk::PACK_SHRINK);
        actions_.pack_start(menuButton_, Gtk::PACK_SHRINK);
        setActions(actions_);
    }

    void buildBody() {
        addBarSlot_.set_name("add-bar-slot");
        addBarSlot_.pack_start(addBar_.widget(), Gtk::PACK_EXPAND_WIDGET);
        overlay_.add(list_.widget());
        overlay_.add_overlay(addBarSlot_);
        overlay_.signal_get_child_position().connect(
            [this](Gtk::Widget* child, Gdk::Rectangle& place) {
                if (child != &addBarSlot_) return false;
                const int width = std::max(0, std::min(kMyDayAddBarMaxWidth, overlay_.get_allocated_width() -
                                                                                  2 * kMyDayAddBarSideMargin));
                int minimum = 0, natural = 0;
                addBarSlot_.get_preferred_height_for_width(width, minimum, natural);
                // The toolkit gives an empty child one pixel; the gap is kept from that.
                natural = std::max(natural, 1);
                place.set_x((overlay_.get_allocated_width() - width) / 2);
                place.set_y(std::max(0, overlay_.get_allocated_height() - kMyDayAddBarBottomGap - natural));
                place.set_width(width);
                place.set_height(natural);
                return true;
            },
            false);
        overlay_.show_all();
        setBody(overlay_);
    }

    // The menu's conditions change with every list update; the page itself is rebuilt only
    // when the mode or the shown day changes.
    void stateChanged() {
        const std::optional<CivilDate> shown = state_.shownDate();
        if (rendered_ && shown == renderedDay_) return;
        backActions().setCanPop(shown.has_value());
        addBar_.setDate(shown);
        render();
        // A rebuild of the page checks the countdowns again after its frame.
        scheduleExpiredCountdownNotice();
    }

    void render() {
        rendered_ = true;
        renderedDay_ = state_.shownDate();
        const MyDayTitle t = state_.title();
        dateLabel_.set_text(t.line);
        setAccessibleName(dateButton_, t.line);
        dateButton_.set_tooltip_text(dayChooserTitle());
        unscheduledLabel_.set_text(t.line);
        dateButton_.set_visible(t.lineChoosesDay);
        unscheduledLabel_.set_visible(!t.lineChoosesDay);
        previousDayButton_.set_visible(state_.dateSpecified());
        const std::string previous = tr("Previous day", "前一天", "前の日", "Día anterior");
        setAccessibleName(previousDayButton_, previous);
        previousDayButton_.set_tooltip_text(previous);
        const std::string more = tr("More", "更多", "その他", "Más");
        setAccessibleName(menuButton_, more);
        menuButton_.set_tooltip_text(more);
        renderShell();
    }

    bool shown() { return *alive_ && widget().get_mapped(); }
    std::function<bool()> shownCheck() {
        return [alive = alive_, this] { return *alive && widget().get_mapped(); };
    }

    // Once per frame that follows a build: the countdowns that ran out while nobody watched.
    void scheduleExpiredCountdownNotice() {
        if (noticePending_ || !widget().get_mapped()) return;
        noticePending_ = true;
        widget().add_tick_callback([this, alive = alive_](const Glib::RefPtr<Gdk::FrameClock>&) {
            if (!*alive) return false;
            // After the frame, on a later turn, so the notice never delays it.
            afterFrame_ = Glib::signal_idle().connect([this] {
                noticePending_ = false;
                state_.noticeExpiredCountdowns([this] { return shown(); });
                return false;
            });
            return false;
        });
    }

    void askForPreviousDay() {
        const std::optional<CivilDate> previous = state_.previousDay();
        // One question at a time: a scroll that goes on past the top asks again only after it.
        if (!previous || dialog_.active()) return;
        dialog_ = start(selectDateWithConfirm(&widget(), *previous, container()));
    }

    void openDayChooser() {
        if (dialog_.active() || !state_.dateSpecified()) return;
        dialog_ = start(chooseDay());
    }

    Task<void> chooseDay() {
        const std::vector<DayChoice> choices = state_.dayChoices();
        Gtk::Dialog dialog;
        dialog.set_title(dayChooserTitle());
        dialog.set_name("day-chooser-dialog");
        dialog.set_resizable(false);
        dialog.set_default_size(300, -1);
        Gtk::Box& content = *dialog.get_content_area();
        content.set_border_width(12);
        content.set_spacing(4);
        std::vector<std::unique_ptr<Gtk::Widget>> keep;
        auto addRow = [&](const std::string& label, bool checked, int response) {
            auto button = std::make_unique<Gtk::Button>();
            auto row = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
            auto text = std::make_unique<Gtk::Label>(label);
            text->set_xalign(0);
            auto mark = std::make_unique<Gtk::Image>();
            mark->set_from_icon_name("object-select-symbolic", Gtk::ICON_SIZE_BUTTON);
            row->pack_start(*text, Gtk::PACK_EXPAND_WIDGET);
            row->pack_end(*mark, Gtk::PACK_SHRINK);
            button->add(*row);
            button->set_relief(Gtk::RELIEF_NONE);
            setAccessibleName(*button, label);
            button->signal_clicked().connect([&dialog, response] { dialog.response(response); });
            content.pack_start(*button, Gtk::PACK_SHRINK);
            button->show_all();
            mark->set_visible(checked);
            if (checked) button->get_accessible()->set_description(tr("Shown now", "当前显示", "表示中", "Mostrado ahora"));
            keep.push_back(std::move(text));
            keep.push_back(std::move(mark));
            keep.push_back(std::move(row));
            keep.push_back(std::move(button));
        };
        for (std::size_t i = 0; i < choices.size(); ++i) addRow(choices[i].label, choices[i].current, static_cast<int>(i));
        constexpr int kOther = 100;
        addRow(selectOtherDateLabel(), false, kOther);
        Gtk::Button* cancel = dialog.add_button(tr("Cancel", "取消", "キャンセル", "Cancelar"), Gtk::RESPONSE_CANCEL);
        setAccessibleName(*cancel, cancel->get_label());
        content.show();

        const int response = co_await awaitDialogResponse(dialog, &widget());
        if (response >= 0 && response < static_cast<int>(choices.size())) {
            state_.chooseDay(choices[static_cast<std::size_t>(response)].day);
            co_return;
        }
        if (response != kOther) co_return;
        dialog.hide();
        const std::optional<CivilDate> shownDay = state_.shownDate();
        const DatePickRequest request{shownDay.value_or(state_.today()), earliestPickableDate(), latestPickableDate()};
        Task<std::optional<CivilDate>> picking = showDatePicker(&widget(), request);
        const std::optional<CivilDate> picked = co_await std::move(picking);
        if (picked) state_.chooseDay(*picked);
    }

    void openMenu() {
        // The entries follow the page's state as it is now.
        for (Gtk::Widget* item : menu_.get_children()) delete item;
        for (const std::string& value : state_.menuValues()) {
            auto* item = Gtk::manage(new Gtk::MenuItem(dayMenuLabel(value)));
            setAccessibleName(*item, dayMenuLabel(value));
            if (value == "delete_ptasks") markDestructive(*item);
            item->signal_activate().connect([this, value] {
                // After the menu has closed, so a dialog it opens takes the focus.
                Glib::signal_idle().connect_once([this, value, alive = alive_] {
                    if (*alive) menuChosen(value);
                });
            });
            menu_.append(*item);
        }
        menu_.show_all();
        // Not attached to the button: an attached menu is left out of the accessibility tree's
        // top-level windows, where screen readers (and the end-to-end tests) find it.
        popupMenu(menu_, menuButton_, nullptr, MenuAlign::end);
    }

    void menuChosen(const std::string& value) {
        if (value == "import") {
            if (!dialog_.active()) dialog_ = start(importTasks());
        } else if (value == "export") {
            spawn(state_.copySummary(myDayClipboard(), shownCheck()), "Today's summary");
        } else if (value == "multi-select") {
            state_.openMultiSelect();
        } else if (value == "delete_ptasks") {
            spawn(state_.clearVirtualTasks(), "clear the virtual tasks");
        } else if (value == "journal") {
            state_.openJournal();
        }
    }

    Task<void> importTasks() {
        auto shownDialog = [](Gtk::Widget* over, TextImportDialogOptions options) -> Task<void> {
            Task<std::optional<std::string>> dialog = showTextImportDialog(over, std::move(options));
            co_await std::move(dialog);
        };
        Task<void> reported = runReportingTaskAction(shownDialog(&widget(), state_.importOptions()), "Import tasks");
        co_await std::move(reported);
    }

    MyDayPageState state_;
    DayTaskList list_;
    AddTaskBar addBar_;
    FilterButton filter_;
    Gtk::Box titleLine_{Gtk::ORIENTATION_HORIZONTAL, 0};
    Gtk::Button dateButton_;
    Gtk::Box dateBox_{Gtk::ORIENTATION_HORIZONTAL, 4};
    Gtk::Label dateLabel_;
    Gtk::Image dateArrow_;
    Gtk::Label unscheduledLabel_;
    Gtk::Box actions_{Gtk::ORIENTATION_HORIZONTAL, 2};
    Gtk::Button previousDayButton_;
    Gtk::Button menuButton_;
    Gtk::Menu menu_;
    Gtk::Overlay overlay_;
    Gtk::Box addBarSlot_{Gtk::ORIENTATION_HORIZONTAL, 0};
    Job dialog_;
    bool noticePending_ = false;
    bool rendered_ = false;
    std::optional<CivilDate> renderedDay_;
    sigc::connection afterFrame_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace

KSV_ROUTE_PAGE(home, [](const RoutePageContext& c) { return std::make_unique<MyDayPage>(c); })
KSV_ROUTE_PAGE(myTask, [](const RoutePageContext& c) { return std::make_unique<MyDayPage>(c); })

}  // namespace ksv
