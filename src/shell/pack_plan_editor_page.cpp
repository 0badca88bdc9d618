// "packPlanEditor" ("/plan-packs/:packId/plans/:index"): one plan entry of the package open on
// the plan package page, as YAML text (the entry's own form, shown first) or as the plan form of
// the entry rendered with the package's default values. The menu switches between the two and
// rewrites the text with the clean-up commands; Save and Delete change only the package page's
// form.
#include <gtkmm.h>

#include "app/app_messenger.hpp"
#include "app/app_providers.hpp"
#include "app/route_page.hpp"
#include "app/widgets/accessible.hpp"
#include "app/widgets/color_field.hpp"
#include "app/widgets/color_field_state.hpp"
#include "app/widgets/duration_wheel_picker.hpp"
#include "app/widgets/entity_edit_frame.hpp"
#include "app/widgets/modal_dialog.hpp"
#include "app/widgets/shared_widget_css.hpp"
#include "app/widgets/tag_chips_editor.hpp"
#include "app/widgets/tag_picker_dialog.hpp"
#include "model/time_expression.hpp"
#include "packs/yaml_writer.hpp"
#include "plans/description_editor.hpp"
#include "plans/pack_screens/pack_editor_request.hpp"
#include "plans/pack_screens/pack_plan_edit_controller.hpp"
#include "plans/pack_screens/plan_pack_edit_controller.hpp"
#include "plans/pack_screens/plan_pack_page_state.hpp"
#include "plans/plan_providers.hpp"
#include "plans/plan_triggers_section.hpp"
#include "plans/start_time_field.hpp"
#include "plans/start_time_field_state.hpp"
#include "platform/logger.hpp"
#include "platform/task.hpp"
#include "platform/texts.hpp"
#include "tasks/field_rows.hpp"

namespace ksv {

namespace {

// How long a message from the menu commands stays up.
constexpr auto kPackPlanBarTime = std::chrono::seconds(4);

// The output of a render as the preview shows it: as YAML when it is JSON, else unchanged.
std::string renderedPreviewText(const PlanRenderResult& result) {
    // Both the parse and the conversion are inside the try, so a failure of either falls back to
    // the raw output. The ordered JSON type keeps the keys in the order in which the render wrote
    // them.
    try {
        return toYamlText(nlohmann::ordered_json::parse(result.output));
    } catch (const std::exception&) {
        return result.output;
    }
}

// Where the clock picker opens without a time: now in the settings' zone, as on the plan page.
HourMinute packPlanNowInSettingsZone(ProviderContainer& container) {
    // Local time is taken first, so that a zone that cannot be read still leaves a usable time for
    // the picker.
    DateTime now = DateTime::now();
    try {
        now = nowInTimezone(container.read(settingsProvider).timezone.value_or(""));
    } catch (const std::exception& e) {
        Logger::instance().warning("The settings' zone could not be read; the picker opens at local time", e.what());
    }
    return {now.hour(), now.minute()};
}

// The "Start Time" chip's dialog: the start time row without a value; Confirm gives the last
// text the row reported (none when it was never changed or was cleared).
Task<std::optional<std::string>> showPackStartTimeDialog(Gtk::Widget* over, ProviderContainer& container) {
    // This is a coroutine, so the dialog, the field and the kept text live in its frame until the
    // response arrives. The container is held by pointer only and must outlive the dialog.
    ensureSharedWidgetCss();
    Gtk::Dialog dialog(StartTimeFieldState::title(), true);
    dialog.set_name("pack-start-time-dialog");
    setAccessibleName(dialog, StartTimeFieldState::title());
    dialog.set_default_size(400, -1);
    // Declared before the field whose hook writes to it, so it is destroyed after the field.
    std::optional<std::string> kept;
    ProviderContainer* c = &container;
    StartTimeField field(std::nullopt,
                         StartTimeFieldHooks{.changed = [&kept](std::optional<std::string> at) { kept = std::move(at); },
                                             .now = [c] { return packPlanNowInSettingsZone(*c); },
                                             .planTags = {}});
    Gtk::Box& content = *dialog.get_content_area();
    content.set_border_width(16);
    content.pack_start(field.widget(), Gtk::PACK_SHRINK);
    dialog.add_button(tr("Cancel", "取消", "キャンセル", "Cancelar"), Gtk::RESPONSE_CANCEL);
    dialog.add_button(tr("Confirm", "确认", "確認", "Confirmar"), Gtk::RESPONSE_OK);
    dialog.set_default_response(Gtk::RESPONSE_OK);
    content.show_all();
    const int response = co_await awaitDialogResponse(dialog, over);
    // Every response but Confirm, such as Cancel or closing the window, drops a text that the row
    // has already reported.
    if (response != Gtk::RESPONSE_OK) co_return std::nullopt;
    co_return kept;
}

// The form writes back only the keys it has controls for: the triggers' match is reached through
// the text, so the form offers no choice of it.
TriggerListPort packTriggerPort(PlanEditController& form) {
    TriggerListPort port = triggerListPortOf(form);
    port.match = nullptr;
    port.setMatch = nullptr;
    return port;
}

// The plan form over the controller: made anew at every switch to it, so it shows the plan the
// text rendered to.
struct PackPlanFormView {
    // The hooks keep references to the controller and the container, so the view has to be
    // destroyed before either of them. Each control writes its change straight to the controller;
    // there is no separate step that collects the form's values.
    PackPlanFormView(ProviderContainer& container, Router& router, PackPlanEditController& form)
        : description(container, &router, form, /*offersIndex=*/false),
          triggers(container, packTriggerPort(form)),
          startTime(form.at(), StartTimeFieldHooks{.changed = [&form](std::optional<std::string> at) { form.setAt(std::move(at)); },
                                                   .now = [&container] { return packPlanNowInSettingsZone(container); },
                                                   .planTags = {}}),
          duration([&form](Duration d) { form.setTimeTaken(d); }),
          except(TagChipsEditorFields{.title = tr("Except", "除外", "除外", "Excepto"),
                                      .tags = form.exceptOrEmpty(),
                                      .iconName = "action-unavailable-symbolic",
                                      .onAdd = [&form](const std::string& e) { form.addExcept(e); },
                                      .onDelete = [&form](const std::string& e) { form.removeExcept(e); },
                                      .planTags = planTagSource(container)}),
          tags(TagChipsEditorFields{.title = tr("Tags", "标签", "タグ", "Etiquetas"),
                                    .tags = form.tags(),
                                    .iconName = "bookmark-new-symbolic",
                                    .onAdd = [&form](const std::string& t) { form.addTag(t); },
                                    .onDelete = [&form](const std::string& t) { form.removeTag(t); },
                                    .planTags = planTagSource(container)}),
          color(form, ColorFieldAccess{.style = {[&form] { return form.style(); },
                                                 [&form](std::optional<StyleModel> s) { form.setStyle(std::move(s)); }},
                                       .isTask = false,
                                       .hasParent = [] { return false; }}) {
        // A plan without a time taken is shown as a zero duration. This only sets the control; the
        // controller's value stays absent until the control reports a change.
        duration.set(form.timeTaken().value_or(Duration{}));
        column.set_spacing(8);
        column.pack_start(description.widget(), Gtk::PACK_SHRINK);
        column.pack_start(triggers.widget(), Gtk::PACK_SHRINK);
        column.pack_start(startTime.widget(), Gtk::PACK_SHRINK);
        column.pack_start(duration.widget(), Gtk::PACK_SHRINK);
        column.pack_start(except.widget(), Gtk::PACK_SHRINK);
        column.pack_start(tags.widget(), Gtk::PACK_SHRINK);
        column.pack_start(color.widget(), Gtk::PACK_SHRINK);
        // Keys whose entry value is a template are shown as rendered but cannot be edited.
        description.widget().set_sensitive(!form.isTemplatedKey("desc"));
        triggers.widget().set_sensitive(!form.isTemplatedKey("trigger"));
        startTime.widget().set_sensitive(!form.isTemplatedKey("at"));
        duration.widget().set_sensitive(!form.isTemplatedKey("time_taken"));
        except.widget().set_sensitive(!form.isTemplatedKey("except"));
        tags.widget().set_sensitive(!form.isTemplatedKey("tag"));
        color.widget().set_sensitive(!form.isTemplatedKey("color"));
        column.show_all();
    }
    // Brings the controls up to date after a change in the controller. The page calls it from
    // render on controller notifications, so edits that came from the form itself pass through
    // here too.
    void refresh(PackPlanEditController& form) {
        description.refresh();
        triggers.refresh();
        duration.set(form.timeTaken().value_or(Duration{}));
        except.setTags(form.exceptOrEmpty());
        tags.setTags(form.tags());
        color.refresh();
    }

    // First of the members and so destroyed last, after the controls packed into it.
    Gtk::Box column{Gtk::ORIENTATION_VERTICAL};
    DescriptionEditor description;
    PlanTriggersSection triggers;
    StartTimeField startTime;
    DurationTile duration;
    TagChipsEditor except;
    TagChipsEditor tags;
    ColorField color;
};

// The controller owns the plan, its text and the mode; the page shows them in one of two views.
// Typing goes from the text buffer to the controller, form controls write to it directly, and its
// listener calls render to update the screen. The buffer is not refilled on ordinary
// notifications, only by fillText when the mode returns to text or a command rewrites it, so the
// caret stays put while the user types.
class PackPlanEditorPage : public RoutePage {
public:
    explicit PackPlanEditorPage(const RoutePageContext& c)
        : container_(c.container), router_(c.router), location_(c.location) {
        ensureSharedWidgetCss();
        root_.set_name("pack-plan-editor");
        // The pointer form of any_cast gives null when the route carries nothing or another type,
        // where the reference form would throw. The request then stays as default-constructed and
        // the check below decides.
        if (const auto* r = std::any_cast<PackEditorRequest>(&location_.extra)) request_ = *r;
        // Without a usable request the page is a single message: controller_ and frame_ stay null,
        // and the methods called from outside test for that.
        if (!request_.usable()) {
            missing_.set_text(packEditorMissingText());
            root_.pack_start(missing_, Gtk::PACK_EXPAND_WIDGET);
            root_.show_all();
            return;
        }
        controller_ = std::make_unique<PackPlanEditController>(*request_.pack, packEditorIndex(location_));
        build();
    }

    // The order matters. The flag goes down first, so idle callbacks and dialog results that come
    // later return before touching the page. Then the dialog is cancelled and the listener
    // removed, and the frame and the form go while the controller they refer to still exists.
    ~PackPlanEditorPage() override {
        *alive_ = false;
        dialogJob_.cancel();
        if (controller_ && listener_) controller_->removeListener(listener_);
        frame_.reset();
        form_.reset();
    }

    Gtk::Widget& widget() override { return root_; }
    std::string title() const override { return frame_ ? frame_->title() : tr("Plan", "计划", "プラン", "Plan"); }
    // The edit frame brings its own title, so the route's bar is needed only when the page shows
    // the missing message.
    bool showsAppBar() const override { return !frame_; }
    bool handleBack() override { return frame_ ? frame_->handleBack() : false; }
    void languageChanged() override {
        if (!frame_) return;
        renderTexts();
        frame_->languageChanged();
    }

private:
    void build() {
        yaml_.set_monospace(true);
        yaml_.set_wrap_mode(Gtk::WRAP_NONE);
        yaml_.set_size_request(-1, 240);
        yaml_.set_left_margin(8);
        yaml_.set_top_margin(8);
        yamlFrame_.get_style_context()->add_class(widget_css::kOutlinedField);
        yamlFrame_.add(yaml_);
        fillText();
        yaml_.get_buffer()->signal_changed().connect([this] {
            // Setting the buffer's text from code raises this signal too. Without the guard a
            // refill would be sent back to the controller as typing and would count as a caret the
            // user placed.
            if (filling_) return;
            caretPlaced_ = true;
            controller_->setYamlText(yaml_.get_buffer()->get_text().raw());
        });
        // The buffer always has a cursor; only the user's own placing counts.
        yaml_.get_buffer()->signal_mark_set().connect(
            [this](const Gtk::TextBuffer::iterator&, const Glib::RefPtr<Gtk::TextBuffer::Mark>& mark) {
                // "insert" is the toolkit's name for the caret mark; moves of other marks, such as
                // the other end of a selection, are ignored.
                if (!filling_ && mark && mark->get_name() == "insert") caretPlaced_ = true;
            });

        snippets_.set_selection_mode(Gtk::SELECTION_NONE);
        passFocusToFlowBoxControls(snippets_);
        snippets_.set_column_spacing(6);
        snippets_.set_row_spacing(6);
        snippets_.set_max_children_per_line(12);
        // The first five chips open a dialog and insert its result; the last two insert fixed text
        // at once, so they need no saved selection.
        addChip(triggersChip_, "media-playlist-repeat-symbolic", [this] { pickTrigger(); });
        addChip(startTimeChip_, "preferences-system-time-symbolic", [this] { pickStartTime(); });
        addChip(durationChip_, "alarm-symbolic", [this] { pickDuration(); });
        addChip(tagsChip_, "bookmark-new-symbolic", [this] { pickTag(); });
        addChip(colorChip_, "applications-graphics-symbolic", [this] { pickColor(); });
        addChip(bracesChip_, nullptr, [this] { insert("{{}}"); });
        addChip(ifChip_, nullptr, [this] { insert(std::string(ifSnippetText())); });
        bracesChip_.set_label("{{}}");
        ifChip_.set_label("{% if %}");
        yamlBox_.set_spacing(8);
        yamlBox_.pack_start(yamlFrame_, Gtk::PACK_SHRINK);
        yamlBox_.pack_start(snippets_, Gtk::PACK_SHRINK);

        previewCaption_.set_xalign(0);
        previewCaption_.get_style_context()->add_class("dim-label");
        previewText_.set_xalign(0);
        previewText_.set_selectable(true);
        previewText_.get_style_context()->add_class("monospace");
        preview_.pack_start(previewCaption_, Gtk::PACK_SHRINK);
        preview_.pack_start(previewText_, Gtk::PACK_SHRINK);
        // Keeps the page's show_all from revealing the preview. That call then skips its children
        // as well, so they are shown one by one below and appear as soon as the box does.
        preview_.set_no_show_all(true);
        previewCaption_.show();
        previewText_.show();

        column_.set_border_width(16);
        column_.set_spacing(12);
        column_.pack_start(yamlBox_, Gtk::PACK_SHRINK);
        column_.pack_start(formHolder_, Gtk::PACK_SHRINK);
        column_.pack_start(preview_, Gtk::PACK_SHRINK);
        scroller_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
        scroller_.add(column_);
        scroller_.show_all();

        // Save and Delete end in the package's form: the frame calls these hooks, and the
        // controller replaces or removes the entry there.
        EntityEditFrameActions actions = packEditorActions(
            request_, [this] { controller_->replacePlan(); }, [this] { controller_->removePlan(); });
        frame_ = std::make_unique<EntityEditFrame>(*controller_, frameOptions(), std::move(actions), scroller_,
                                                   routeFrameHost(router_, location_.serial));
        root_.pack_start(frame_->widget(), Gtk::PACK_EXPAND_WIDGET);
        root_.show_all();
        // Added only after the frame exists, because render uses the frame without testing it.
        listener_ = controller_->addListener([this] { render(); });
        // The frame tells nobody when it refuses a save; the preview follows its Save press.
        if (Gtk::Button* save = findFrameButton(frame_->widget(), tr("Save", "保存", "保存", "Guardar")))
            save->signal_clicked().connect(
                [this, alive = alive_] {
                    // Waiting for an idle turn lets the handlers of the press finish first, so the
                    // preview sees the message and errors that this press produced. The page may
                    // be gone by then, hence the shared flag.
                    Glib::signal_idle().connect_once([this, alive] {
                        if (*alive) renderPreview();
                    });
                },
                true);
        renderTexts();
        render();
    }

    // Searches the widget tree depth first and returns the first button with exactly this label,
    // or null. The label has to be in the language the frame was built with, which is why the
    // search runs during build.
    static Gtk::Button* findFrameButton(Gtk::Widget& in, const std::string& label) {
        if (auto* button = dynamic_cast<Gtk::Button*>(&in); button && button->get_label() == label) return button;
        auto* container = dynamic_cast<Gtk::Container*>(&in);
        if (!container) return nullptr;
        for (Gtk::Widget* child : container->get_children())
            if (Gtk::Button* found = findFrameButton(*child, label)) return found;
        return nullptr;
    }

    void addChip(Gtk::Button& chip, const char* icon, std::function<void()> pressed) {
        if (icon) {
            chip.set_image_from_icon_name(icon, Gtk::ICON_SIZE_BUTTON);
            // The desktop's settings may hide the image of a button that also has a label; this
            // shows it regardless.
            chip.set_always_show_image(true);
        }
        chip.get_style_context()->add_class(widget_css::kChip);
        chip.signal_clicked().connect(std::move(pressed));
        snippets_.add(chip);
    }

    // Built anew at each render, because the delete question quotes the plan's description as it
    // resolves at that moment.
    EntityEditFrameOptions frameOptions() const {
        return {.title = tr("Plan", "计划", "プラン", "Plan"),
                .deleteTitle = tr("Delete Plan", "删除计划", "プランを削除", "Eliminar plan"),
                .confirmMessage = controller_->resolvedDesc(),
                .copyText = tr("Copy", "复制", "コピー", "Copiar"),
                .showDelete = true,
                .showActions = true,
                .inConflict = false};
    }

    void renderTexts() {
        const std::string yamlName = "YAML";
        setAccessibleName(yaml_, yamlName);
        triggersChip_.set_label(tr("Triggers", "触发器", "トリガー", "Activadores"));
        startTimeChip_.set_label(StartTimeFieldState::title());
        durationChip_.set_label(tr("Duration", "时长", "所要時間", "Duración"));
        tagsChip_.set_label(tr("Tags", "标签", "タグ", "Etiquetas"));
        colorChip_.set_label(tr("Color", "颜色", "色", "Color"));
        for (Gtk::Button* chip : {&triggersChip_, &startTimeChip_, &durationChip_, &tagsChip_, &colorChip_, &ifChip_})
            setAccessibleName(*chip, chip->get_label());
        // Braces alone say nothing to a screen reader.
        setAccessibleName(bracesChip_, tr("Insert braces {{}}", "插入花括号 {{}}", "波括弧 {{}} を挿入", "Insertar llaves {{}}"));
        previewCaption_.set_text(tr("Rendered with default/sample values", "使用默认值/示例值渲染",
                                    "デフォルト値／サンプル値でレンダリング", "Renderizado con valores predeterminados o de ejemplo"));
        renderMenu();
    }

    void renderMenu() {
        // The first entry names the view it leads to, so it reads "Form" while the text is shown
        // and "YAML" while the form is. The menu therefore has to be rebuilt on a mode change as
        // well as on a language change.
        frame_->setMenu({{"toggleMode", controller_->yamlMode() ? tr("Form", "表单", "フォーム", "Formulario") : std::string("YAML")},
                         {"removeNullValues", tr("Remove null keys", "移除空值键", "null のキーを削除", "Quitar claves nulas")},
                         {"fillMissingKeys", tr("Fill missing keys", "补全缺失键", "不足しているキーを補完", "Completar claves que faltan")}},
                        [this](const std::string& value) { menuChosen(value); });
    }

    // Runs at the end of build, after showForm and on every controller notification. It compares
    // the controller's mode with the one last shown, so the views are swapped only on a real
    // change; otherwise an open form just takes the new values.
    void render() {
        const bool yamlMode = controller_->yamlMode();
        if (yamlMode != shownYamlMode_) {
            shownYamlMode_ = yamlMode;
            if (yamlMode) {
                // The form is dropped on the way back to text, and the buffer is refilled from the
                // controller because it still holds the text from before the form's edits.
                form_.reset();
                fillText();
            }
            yamlBox_.set_visible(yamlMode);
            formHolder_.set_visible(!yamlMode);
            renderMenu();
        } else if (form_) {
            form_->refresh(*controller_);
        }
        frame_->setOptions(frameOptions());
        renderPreview();
    }

    // Under a refused Save: the entry rendered as far as it goes, so the messages can be placed.
    void renderPreview() {
        // Both are required: errors alone may exist before the user has tried to save, and a
        // message alone gives nothing to place in the rendered text.
        const bool refused = frame_->state().message().has_value() && !controller_->errors().empty();
        if (!refused) {
            preview_.hide();
            return;
        }
        // An entry that gives no render result has no preview; an earlier one is hidden so that it
        // does not stay up beside newer errors.
        std::optional<PlanRenderResult> result = controller_->renderCurrent();
        if (!result) {
            preview_.hide();
            return;
        }
        previewText_.set_text(renderedPreviewText(*result));
        preview_.show();
    }

    // Replaces the buffer's text with the controller's. The caret counts as not placed afterwards,
    // since its position in the new text is not the user's choice.
    void fillText() {
        filling_ = true;
        yaml_.get_buffer()->set_text(controller_->yamlText());
        filling_ = false;
        caretPlaced_ = false;
    }

    // The commands that can fail return a message, and an empty one means success. On failure the
    // current view is left as it is and the message is shown.
    void menuChosen(const std::string& value) {
        std::string message;
        if (value == "toggleMode") {
            if (controller_->yamlMode()) {
                message = controller_->switchToForm();
                if (message.empty()) showForm();
            } else {
                // Nothing is swapped here: the way back to text is handled in render, which the
                // controller's listener runs.
                controller_->switchToYaml();
            }
        } else if (value == "removeNullValues") {
            message = controller_->applyTemplateTransform(removeNullPlanKeys);
            // The buffer does not follow the controller's text by itself, so a successful rewrite
            // has to be copied into it.
            if (message.empty()) fillText();
        } else if (value == "fillMissingKeys") {
            message = controller_->applyTemplateTransform(fillMissingPlanKeys);
            if (message.empty()) fillText();
        }
        if (!message.empty()) appMessengerKey.showMessage(message, kPackPlanBarTime);
    }

    void showForm() {
        // The old form is destroyed before a new one is made, so two sets of controls never write
        // to the controller at the same time.
        form_.reset();
        form_ = std::make_unique<PackPlanFormView>(container_, router_, *controller_);
        for (Gtk::Widget* child : formHolder_.get_children()) formHolder_.remove(*child);
        formHolder_.pack_start(form_->column, Gtk::PACK_SHRINK);
        formHolder_.show();
        // Called after the form is in its holder: it makes the holder visible if the mode change
        // has not been drawn yet, and refreshes the form if it has.
        render();
    }

    // Character offsets of the selection (both the caret when nothing is selected).
    std::pair<std::size_t, std::size_t> selectionNow() {
        Gtk::TextBuffer::iterator from, to;
        yaml_.get_buffer()->get_selection_bounds(from, to);
        // Offsets count characters, not UTF-8 bytes. In "día x" with the x selected the pair is 4
        // and 5, although the x is at byte 5.
        return {static_cast<std::size_t>(from.get_offset()), static_cast<std::size_t>(to.get_offset())};
    }

    // `at`: the selection as it was when a dialog chip was pressed. The dialog's own fields take
    // the primary selection, and the text buffer drops its selection when it loses that, so the
    // range is read before the dialog opens.
    void insert(const std::string& snippet, std::optional<std::pair<std::size_t, std::size_t>> at = std::nullopt) {
        // The snippets belong to the text view; in form mode an insertion would change text that
        // the user cannot see.
        if (!controller_->yamlMode()) return;
        Glib::RefPtr<Gtk::TextBuffer> buffer = yaml_.get_buffer();
        const auto [from, to] = at.value_or(selectionNow());
        const SnippetEdit edit = insertSnippet(buffer->get_text().raw(), caretPlaced_, from, to, snippet);
        // Replacing the text and moving the caret would set off both buffer handlers. They are
        // muted here, so the controller gets the finished text once, from the explicit call below,
        // and not the states in between.
        filling_ = true;
        buffer->set_text(edit.text);
        buffer->place_cursor(buffer->get_iter_at_offset(static_cast<int>(edit.caret)));
        filling_ = false;
        // From now on the caret has a meaningful place, so a second snippet is inserted with its
        // position taken into account.
        caretPlaced_ = true;
        controller_->setYamlText(edit.text);
        // The chip or the dialog had the focus; giving it back lets typing go on at the new caret.
        yaml_.grab_focus();
    }

    // The pattern shared by all five dialog chips: one job for all of them, so a second dialog
    // cannot open over the first; the selection is read before the dialog starts; and the result
    // is inserted at that saved range.
    void pickTrigger() {
        if (dialogJob_.active()) return;
        const auto range = selectionNow();
        dialogJob_ = start(pickNewTrigger(&root_, container_, alive_), [this, alive = alive_, range](Result<std::optional<TriggerModel>> r) {
            // The flag is tested first, because the page may already be destroyed and nothing else
            // of it may be touched then. A failed dialog and one closed without a choice both
            // insert nothing.
            if (!*alive || r.error() || !r.value()) return;
            insert(triggerSnippetText(*r.value()), range);
        });
    }

    void pickStartTime() {
        if (dialogJob_.active()) return;
        const auto range = selectionNow();
        dialogJob_ = start(showPackStartTimeDialog(&root_, container_), [this, alive = alive_, range](Result<std::optional<std::string>> r) {
            // A cleared time can arrive as an empty text and is treated like no choice, so it does
            // not delete the selected text.
            if (!*alive || r.error() || !r.value() || r.value()->empty()) return;
            insert(*r.value(), range);
        });
    }

    void pickDuration() {
        if (dialogJob_.active()) return;
        const auto range = selectionNow();
        dialogJob_ = start(showDurationWheelPicker(&root_, Duration{}), [this, alive = alive_, range](Result<std::optional<Duration>> r) {
            // The picker opens at zero, so confirming it unchanged inserts nothing; only a
            // positive duration becomes a snippet.
            if (!*alive || r.error() || !r.value() || *r.value() <= Duration{}) return;
            insert(durationSnippetText(*r.value()), range);
        });
    }

    void pickTag() {
        if (dialogJob_.active()) return;
        const auto range = selectionNow();
        dialogJob_ = start(showTagPickerDialog(&root_, planTagSource(container_)), [this, alive = alive_, range](Result<std::optional<std::string>> r) {
            if (!*alive || r.error() || !r.value()) return;
            insert(*r.value(), range);
        });
    }

    void pickColor() {
        if (dialogJob_.active()) return;
        const auto range = selectionNow();
        dialogJob_ = start(showColorDialog(&root_, std::nullopt), [this, alive = alive_, range](Result<std::optional<Color>> r) {
            // The marker stands for "no color" and is not written into the text as if it were a
            // color.
            if (!*alive || r.error() || !r.value() || *r.value() == kNoColorMarker) return;
            // The packed value is written as a decimal number: 0x00FF0000 would become 16711680.
            insert(std::to_string(r.value()->argb()), range);
        });
    }

    ProviderContainer& container_;
    Router& router_;
    // The page's own copy, read after construction too: the frame's host is made from its serial
    // and the request from its extra data.
    RouteLocation location_;
    PackEditorRequest request_;
    // Callbacks copy this pointer and not just the page's address, so the flag can still be read
    // after the page is gone.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::unique_ptr<PackPlanEditController> controller_;
    std::size_t listener_ = 0;
    bool filling_ = false;
    // Whether the caret stands where the user, or an earlier snippet, put it. It is passed to
    // insertSnippet, because the buffer reports a caret position even when nobody has chosen one.
    bool caretPlaced_ = false;
    // Matches the layout that build makes, with the text filled in and no form, so the first
    // render finds no mode change to carry out.
    bool shownYamlMode_ = true;

    Gtk::Box root_{Gtk::ORIENTATION_VERTICAL};
    Gtk::Label missing_;
    Gtk::ScrolledWindow scroller_;
    Gtk::Box column_{Gtk::ORIENTATION_VERTICAL};
    Gtk::Box yamlBox_{Gtk::ORIENTATION_VERTICAL};
    Gtk::Frame yamlFrame_;
    Gtk::TextView yaml_;
    Gtk::FlowBox snippets_;
    Gtk::Button triggersChip_, startTimeChip_, durationChip_, tagsChip_, colorChip_, bracesChip_, ifChip_;
    Gtk::Box formHolder_{Gtk::ORIENTATION_VERTICAL};
    // Null until the first switch to the form and again after a return to text; render relies on
    // this to know whether there are controls to refresh.
    std::unique_ptr<PackPlanFormView> form_;
    Gtk::Box preview_{Gtk::ORIENTATION_VERTICAL, 4};
    Gtk::Label previewCaption_;
    Gtk::Label previewText_;
    std::unique_ptr<EntityEditFrame> frame_;
    Job dialogJob_;
};

}  // namespace

KSV_ROUTE_PAGE(packPlanEditor, [](const RoutePageContext& c) { return std::make_unique<PackPlanEditorPage>(c); });

}  // namespace ksv
