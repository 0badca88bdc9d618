/*
 * Shows a plan's start time as a form row and turns clicks on it into changes of the at text. The
 * row's own buttons change the StartTimeFieldState directly, while the editors run as awaited
 * dialogs whose answers are applied to it afterwards. Both ways end in report, which redraws the
 * row from the state and then hands the new text to the owner's changed hook. Dialog answers can
 * arrive late, so their callbacks check a shared flag before they touch the field.
 */
#include "plans/start_time_field.hpp"

#include <gtkmm.h>

#include "app/widgets/accessible.hpp"
#include "app/widgets/focus_rules.hpp"
#include "app/widgets/shared_widget_css.hpp"
#include "app/widgets/widget_life.hpp"
#include "plans/start_time_editors.hpp"
#include "plans/start_time_field_state.hpp"
#include "platform/logger.hpp"
#include "platform/texts.hpp"

namespace ksv {

namespace {

std::string startTimeFieldEditAsText() { return tr("Edit as text...", "以文本编辑…", "テキストで編集…", "Editar como texto..."); }
// The value sits under the title inside its own tappable area, without the field rows' inner
// room, so the two lines start where the other rows' titles and values do.
const char* const kStartTimeFieldCss = R"css(
button.ksv-start-time-value { padding: 2px 0 6px 0; }
button.ksv-start-time-precision { padding: 0 4px; min-height: 0; }
)css";

// What the clear button does, for a screen reader (its tooltip says what the field then holds).
std::string startTimeFieldClearName() {
    return tr("Clear ", "清除", "クリア: ", "Borrar ") + StartTimeFieldState::title();
}

std::string startTimeFieldSwapText() { return tr("Switch form", "切换形式", "形式を切り替え", "Cambiar forma"); }

}  // namespace

// The signal handlers and dialog callbacks capture the address of this object, so it must never
// move; the field keeps it behind a unique_ptr for its whole life.
struct StartTimeField::Parts {
    StartTimeFieldState state;
    StartTimeFieldHooks hooks;
    // Each dialog callback holds its own copy of this pointer, so the flag can still be read after
    // the field is gone.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);

    Gtk::EventBox root;
    Gtk::Box row{Gtk::ORIENTATION_HORIZONTAL};
    Gtk::Image icon;
    Gtk::Box texts{Gtk::ORIENTATION_VERTICAL};
    Gtk::Box titleLine{Gtk::ORIENTATION_HORIZONTAL};
    Gtk::Label title;
    Gtk::Button mark;
    Gtk::Button value;
    Gtk::Label valueLabel;
    Gtk::Button clear;
    Gtk::Button swap;
    std::unique_ptr<Gtk::Menu> menu;
    // One slot shared by the form editors and the text dialog; it holds the one started last,
    // which the destructor cancels.
    Job editJob;

    Parts(std::optional<std::string> initialAt, StartTimeFieldHooks h)
        : state(std::move(initialAt)), hooks(std::move(h)) {}

    // The flag is lowered before the cancel, so a completion callback that still runs returns
    // without using members that are being destroyed.
    ~Parts() {
        *alive = false;
        editJob.cancel();
        if (menu) menu->detach();
    }

    void build() {
        ensureSharedWidgetCss();
        // A function-level static, so the style sheet is added once for the process however many
        // fields are built.
        static const bool cssInstalled = addScreenCss(kStartTimeFieldCss);
        (void)cssInstalled;
        root.set_name("start-time-field");
        icon.set_from_icon_name("preferences-system-time-symbolic", Gtk::ICON_SIZE_LARGE_TOOLBAR);
        icon.set_margin_start(12);
        icon.set_margin_end(16);
        row.pack_start(icon, Gtk::PACK_SHRINK);
        title.set_xalign(0);
        mark.set_relief(Gtk::RELIEF_NONE);
        mark.get_style_context()->add_class(widget_css::kPrimaryAction);
        mark.get_style_context()->add_class("ksv-start-time-precision");
        // The build renders first and calls show_all last, which would otherwise bring back a mark
        // that render had just hidden. The clear button is excluded below for the same reason.
        mark.set_no_show_all(true);
        // The title and the precision stand on one baseline, as one line of text.
        title.set_valign(Gtk::ALIGN_BASELINE);
        mark.set_valign(Gtk::ALIGN_BASELINE);
        titleLine.set_margin_top(4);
        titleLine.pack_start(title, Gtk::PACK_SHRINK);
        titleLine.pack_start(mark, Gtk::PACK_SHRINK);
        valueLabel.set_xalign(0);
        valueLabel.set_ellipsize(Pango::ELLIPSIZE_END);
        valueLabel.get_style_context()->add_class("dim-label");
        value.add(valueLabel);
        value.set_relief(Gtk::RELIEF_NONE);
        value.set_hexpand(true);
        value.get_style_context()->add_class(widget_css::kDateRow);
        value.get_style_context()->add_class("ksv-start-time-value");
        texts.pack_start(titleLine, Gtk::PACK_SHRINK);
        texts.pack_start(value, Gtk::PACK_SHRINK);
        row.pack_start(texts, Gtk::PACK_EXPAND_WIDGET);
        clear.set_image_from_icon_name("edit-clear-symbolic", Gtk::ICON_SIZE_BUTTON);
        swap.set_image_from_icon_name("object-flip-horizontal-symbolic", Gtk::ICON_SIZE_BUTTON);
        for (Gtk::Button* b : {&clear, &swap}) {
            b->set_relief(Gtk::RELIEF_NONE);
            b->set_valign(Gtk::ALIGN_CENTER);
        }
        clear.set_no_show_all(true);
        row.pack_start(clear, Gtk::PACK_SHRINK);
        row.pack_start(swap, Gtk::PACK_SHRINK);
        // A Gtk::Box has no window of its own to receive clicks, so the event box around it
        // catches those that land on the icon, the title or the gaps.
        root.add(row);

        // Each of these buttons changes the state and passes on the text that the change returns,
        // with no dialog in between.
        mark.signal_clicked().connect([this] { report(state.togglePrecision()); });
        clear.signal_clicked().connect([this] { report(state.clear()); });
        swap.signal_clicked().connect([this] { report(state.swapForm()); });
        value.signal_clicked().connect([this] { editByForm(); });
        // The keyboard way to the menu (the Menu key or Shift+F10). There is no pointer event to
        // place the menu by, hence the null.
        value.signal_popup_menu().connect([this] {
            popupMenu(nullptr);
            return true;
        });
        // A right click anywhere on the row; a left click beside the controls is a tap.
        const auto pressed = [this](GdkEventButton* e) {
            // A double click also sends its own event type after the plain presses; skipping it
            // keeps one press from being handled twice.
            if (e->type != GDK_BUTTON_PRESS) return false;
            if (e->button == 3) {
                popupMenu(reinterpret_cast<const GdkEvent*>(e));
                return true;
            }
            return false;
        };
        // Passing false runs the handler before the widget's default one. It is connected to the
        // value button as well as the row, and returning true there stops the event, so one right
        // click opens the menu once.
        root.signal_button_press_event().connect(pressed, false);
        value.signal_button_press_event().connect(pressed, false);
        root.signal_button_release_event().connect([this](GdkEventButton* e) {
            if (e->button != 1) return false;
            editByForm();
            return true;
        });
        languageChanged();
        root.show_all();
    }

    // Everything that depends on the state is redrawn here, so each change of the state has to be
    // followed by a call. Without a precision the mark is emptied and hidden.
    void render() {
        title.set_text(StartTimeFieldState::title());
        const std::optional<std::string> precision = state.precisionMark();
        mark.set_label(precision.value_or(""));
        mark.set_visible(precision.has_value());
        if (const auto name = state.precisionName()) setAccessibleName(mark, *name);
        const std::string shown = state.subtitle();
        valueLabel.set_text(shown);
        setAccessibleName(value, StartTimeFieldState::title());
        // The label is cut with an ellipsis when the row is narrow, so the tooltip carries the
        // full text.
        value.set_tooltip_text(shown);
        clear.set_visible(state.showsClear());
    }

    // Also does the first fill of the texts during the build, before the widgets are shown.
    void languageChanged() {
        const std::string clearText = StartTimeFieldState::clearTooltip();
        clear.set_tooltip_text(clearText);
        setAccessibleName(clear, startTimeFieldClearName());
        swap.set_tooltip_text(startTimeFieldSwapText());
        setAccessibleName(swap, startTimeFieldSwapText());
        // The menu item takes its text when it is created, so the menu is dropped here and built
        // again in the new language at the next popup.
        if (menu) {
            menu->detach();
            menu.reset();
        }
        render();
    }

    // The row is redrawn before the hook runs, so an owner that reacts at once finds the field up
    // to date. The hook is called for every report, without comparing the text with the previous
    // one.
    void report(std::optional<std::string> text) {
        render();
        if (hooks.changed) hooks.changed(std::move(text));
    }

    void popupMenu(const GdkEvent* event) {
        if (!menu) {
            menu = std::make_unique<Gtk::Menu>();
            menu->attach_to_widget(root);
            auto* item = Gtk::manage(new Gtk::MenuItem(startTimeFieldEditAsText()));
            item->signal_activate().connect([this] { editAsText(); });
            menu->append(*item);
            item->show();
        }
        // The qualifier is needed because this member hides the free function of the same name;
        // without it the call would look only at the member.
        ksv::popupMenu(*menu, value, event);
    }

    // The state picks the editor that suits the present value, and that editor gets a draft, so
    // the field keeps its old value until a confirmed answer is applied.
    void editByForm() {
        releaseKeyboardFocus(root);
        switch (state.editorForTap()) {
            case StartTimeEditorKind::timePicker: {
                // Without a hook the time is a default HourMinute. The dialog falls back to it
                // only when the draft has no clock time.
                const HourMinute now = hooks.now ? hooks.now() : HourMinute{};
                Task<std::optional<AtSpec>> asking = showStartClockDialog(&value, state.draft(), now);
                runEditor(std::move(asking));
                break;
            }
            case StartTimeEditorKind::timeWordSheet: {
                Task<std::optional<AtSpec>> asking = showTimeWordSheet(&value, state.draft());
                runEditor(std::move(asking));
                break;
            }
            case StartTimeEditorKind::tagOrderDialog: {
                Task<std::optional<AtSpec>> asking = showTagOrderDialog(&value, state.draft(), hooks.planTags);
                runEditor(std::move(asking));
                break;
            }
        }
    }

    void runEditor(Task<std::optional<AtSpec>> asking) {
        // The flag is tested before anything reached through `this`. An error is logged and leaves
        // the value alone, and a dismissed editor returns none, so the changed hook is not called
        // for it.
        editJob = start(std::move(asking), [this, alive = alive](Result<std::optional<AtSpec>> r) {
            if (!*alive) return;
            if (r.error()) {
                Logger::instance().error("The start time editor failed", r.error());
                return;
            }
            if (r.value()) report(state.applyEdited(*r.value()));
        });
    }

    // Works on the raw text whatever form the value has, and so goes through applyText. An empty
    // confirmed text is still an answer and is applied; only a dismissal is skipped.
    void editAsText() {
        Task<std::optional<std::string>> asking = showStartTimeTextDialog(&value, state.textDialogInitialText());
        editJob = start(std::move(asking), [this, alive = alive](Result<std::optional<std::string>> r) {
            if (!*alive) return;
            if (r.error()) {
                Logger::instance().error("The start time text dialog failed", r.error());
                return;
            }
            if (r.value()) report(state.applyText(*r.value()));
        });
    }
};

StartTimeField::StartTimeField(std::optional<std::string> initialAt, StartTimeFieldHooks hooks)
    : parts_(std::make_unique<Parts>(std::move(initialAt), std::move(hooks))) {
    parts_->build();
}

// Defaulted here and not in the class, because the unique_ptr can destroy Parts only where its
// definition is complete.
StartTimeField::~StartTimeField() = default;

Gtk::Widget& StartTimeField::widget() { return parts_->root; }
bool StartTimeField::holdsPrecisionAlone() const { return parts_->state.precisionAlone(); }

void StartTimeField::languageChanged() { parts_->languageChanged(); }

}  // namespace ksv
