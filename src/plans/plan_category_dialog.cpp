/*
 * Shows a loading page, reads one category together with its bound package in the background, then
 * builds the edit form over the result and switches a Gtk::Stack to it. Widget signals write into
 * a PlanCatgEditController, and the form's save and delete go through savePlanCategory and
 * deletePlanCategory. Parts holds the widgets, the controller and the frame, which exist only
 * after a successful load. Until then, or after a failed load, the Back button and handleBack()
 * close the editor directly. Destroying the dialog marks its alive flag false and cancels the
 * load, so a late result is dropped.
 */
#include "plans/plan_category_dialog.hpp"

#include <gtkmm.h>

#include "app/widgets/accessible.hpp"
#include "app/widgets/entity_edit_frame.hpp"
#include "app/widgets/shared_widget_css.hpp"
#include "database/app_database.hpp"
#include "database/plan_pack_dao.hpp"
#include "plans/pack_screens/pack_binding.hpp"
#include "plans/pack_screens/variable_value_editor.hpp"
#include "plans/plan_category_dialog_state.hpp"
#include "plans/plan_list.hpp"
#include "platform/logger.hpp"
#include "platform/texts.hpp"
#include "tasks/field_rows.hpp"

namespace ksv {

namespace {

std::string planCategoryEditorTitle(bool isNew) {
    return isNew ? tr("Add Category", "添加分类", "カテゴリを追加", "Añadir categoría")
                 : tr("Edit Category", "编辑分类", "カテゴリを編集", "Editar categoría");
}

// The count is turned into text once and placed in each translation: three variables give
// "Optional variables (3)".
std::string optionalVariablesTitle(std::size_t n) {
    const std::string count = std::to_string(n);
    return tr("Optional variables (" + count + ")", "可选变量（" + count + "）", "任意の変数（" + count + "）",
              "Variables opcionales (" + count + ")");
}

// The category and, when one is bound, its package (deleted ones too; none when it is gone).
struct LoadedPlanCategory {
    PlanCatg category;
    std::optional<PlanPack> pack;
};

// Reads the category first, because only its planPack field tells which package to fetch. Without
// a bound package the second read is skipped and pack stays empty, which later leaves the whole
// package part out of the form.
Task<LoadedPlanCategory> loadCategoryWithPack(AppDatabase& db, std::optional<Uuid> uuid) {
    // Each await in a statement of its own: GCC 12 destroys a value awaited inside a braced
    // initialiser twice.
    PlanCatg category = co_await loadPlanCategory(db, uuid);
    std::optional<PlanPack> pack;
    if (category.planPack) pack = co_await db.planPackDao().getPlanPackByUuid(*category.planPack);
    co_return LoadedPlanCategory{std::move(category), std::move(pack)};
}

// The name is quoted once and set into each language's sentence, so a category called Home gives:
// Are you sure you want to delete "Home"?
std::string planCategoryDeleteQuestion(const std::string& name) {
    const std::string quoted = "\"" + name + "\"";
    return tr("Are you sure you want to delete " + quoted + "?", "确定要删除" + quoted + "吗？",
              quoted + "を削除してもよろしいですか？", "¿Seguro que quieres eliminar " + quoted + "?");
}

}  // namespace

// The signal handlers and callbacks below capture `this`, so a Parts must stay at one address for
// its whole life. The dialog ensures that by holding it through a unique_ptr.
struct PlanCategoryDialog::Parts {
    ProviderContainer& container;
    AppDatabase& db;
    std::optional<Uuid> categoryId;
    std::function<void(FrameOutcome)> close;
    // Shared with the load callback, which keeps its own copy of the pointer. The flag can
    // therefore still be read after this Parts is gone.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
    Job loading;

    Gtk::Stack stack;
    Gtk::Box placeholder{Gtk::ORIENTATION_VERTICAL};
    Gtk::Box placeholderBar{Gtk::ORIENTATION_HORIZONTAL, 8};
    Gtk::Button placeholderBack;
    Gtk::Label placeholderTitle;
    Gtk::Spinner spinner;
    Gtk::Label failed;

    // Null until buildEditor() runs. The frame is built over *controller, so the controller is
    // declared first: members are destroyed in reverse order and the frame goes before it.
    std::unique_ptr<PlanCatgEditController> controller;
    std::unique_ptr<EntityEditFrame> frame;
    Gtk::ScrolledWindow scroller;
    Gtk::Box body{Gtk::ORIENTATION_VERTICAL, 16};
    Gtk::Label nameCaption;
    Gtk::Entry name;
    Gtk::Label descCaption;
    Gtk::ScrolledWindow descScroller;
    Gtk::TextView desc;
    Gtk::Label seqCaption;
    Gtk::Entry seq;
    Gtk::Box enabledBox{Gtk::ORIENTATION_VERTICAL, 2};
    std::unique_ptr<SwitchRow> enabled;
    Gtk::Label enabledNotice;
    std::unique_ptr<SwitchRow> sync;

    // The bound package: its row, and one value editor per named variable.
    std::optional<PlanPack> pack;
    Gtk::Label packHeading;
    Gtk::Box packRow{Gtk::ORIENTATION_HORIZONTAL, 12};
    Gtk::Image packIcon;
    Gtk::Box packTexts{Gtk::ORIENTATION_VERTICAL, 2};
    Gtk::Label packName;
    Gtk::Label packLocked;
    Gtk::Image lockIcon;
    Gtk::Label variablesHeading;
    Gtk::Expander optionalSection;
    Gtk::Box optionalBox{Gtk::ORIENTATION_VERTICAL, 16};
    // Owns the editors whose widgets are packed into the form, required variables first and
    // optional ones after them. Their callbacks refer back to this Parts.
    std::vector<std::unique_ptr<VariableValueEditor>> valueEditors;
    Gtk::Box missingRow{Gtk::ORIENTATION_HORIZONTAL, 8};
    Gtk::Image missingIcon;
    Gtk::Label missingText;

    Parts(ProviderContainer& c, AppDatabase& d, std::optional<Uuid> id, std::function<void(FrameOutcome)> cl)
        : container(c), db(d), categoryId(id), close(std::move(cl)) {}

    // Must run before load(), so that the stack has a page to show while the category is read and
    // a label ready for an error.
    void buildPlaceholder() {
        placeholderBack.set_image_from_icon_name("go-previous-symbolic", Gtk::ICON_SIZE_BUTTON);
        placeholderBack.set_relief(Gtk::RELIEF_NONE);
        setAccessibleName(placeholderBack, tr("Back", "返回", "戻る", "Atrás"));
        placeholderBack.signal_clicked().connect([this] {
            if (close) close(FrameOutcome::close);
        });
        placeholderTitle.set_text(planCategoryEditorTitle(!categoryId));
        placeholderTitle.set_xalign(0);
        placeholderBar.set_margin_start(8);
        placeholderBar.set_margin_top(4);
        placeholderBar.pack_start(placeholderBack, Gtk::PACK_SHRINK);
        placeholderBar.pack_start(placeholderTitle, Gtk::PACK_EXPAND_WIDGET);
        placeholder.pack_start(placeholderBar, Gtk::PACK_SHRINK);
        spinner.set_size_request(32, 32);
        spinner.start();
        failed.set_line_wrap(true);
        failed.get_style_context()->add_class(widget_css::kLimitWarning);
        // Keeps the show_all() below from revealing the empty error label; showFailed() shows it
        // explicitly.
        failed.set_no_show_all(true);
        placeholder.pack_start(spinner, Gtk::PACK_EXPAND_WIDGET);
        placeholder.pack_start(failed, Gtk::PACK_EXPAND_WIDGET);
        stack.add(placeholder, "loading");
        stack.show_all();
    }

    // Swaps the spinner for the error text on the same page. The stack stays on "loading" and the
    // Back button there still works.
    void showFailed(std::exception_ptr error) {
        spinner.stop();
        spinner.hide();
        failed.set_text(planListErrorText(error));
        failed.show();
    }

    // Draws the enabled row from the form's value, not from the switch. The form stores closed,
    // the opposite of what the switch shows: closed = true gives an off switch and a visible
    // notice. Needs the controller and the row to exist.
    void renderEnabled() {
        const bool closed = controller->current().closed;
        enabled->setTitle(planCategoryEnabledTitle(closed));
        enabled->set(!closed);
        enabledNotice.set_text(planCategoryEnabledSubtitle(closed));
        enabledNotice.set_visible(closed);
    }

    // Compares the values now in the form with what the package requires. The warning shows while
    // at least one required variable is missing, and stays hidden when there is no package.
    void renderMissing() {
        missingRow.set_visible(pack && !missingRequiredVariables(controller->current(), pack->model).empty());
    }

    // Builds the editor of one variable, starting from its effective value in the form. Each
    // change it reports goes into the controller, and the missing-values warning is worked out
    // again.
    std::unique_ptr<VariableValueEditor> valueEditor(const PlanPackVariable& v) {
        // Copied so that the callback does not depend on v, which refers to an element of a list
        // that is gone once the form is built.
        const std::string varName = v.varName;
        return std::make_unique<VariableValueEditor>(v, effectiveVariableValue(controller->current(), v),
                                                     [this, varName](const std::string& value) {
                                                         const auto& values = controller->current().variables;
                                                         const auto it = values.find(varName);
                                                         // A report equal to the stored value changes nothing
                                                         // and is dropped. A variable with no entry yet is
                                                         // written even when the text equals what the editor
                                                         // first showed: with "3" stored, "3" is ignored;
                                                         // with nothing stored, "3" is added.
                                                         if (it != values.end() && it->second == value) return;
                                                         controller->setValue(
                                                             withVariableValue(controller->current(), varName, value));
                                                         renderMissing();
                                                     });
    }

    // Adds the package row, then the variable editors and the warning. It appends to body, so the
    // place of its call in buildEditor() decides where the part stands on the page. The package
    // itself is only displayed, with a lock, as it cannot be changed here.
    void buildPackPart() {
        if (!pack) return;
        packHeading.set_text(tr("Plan Packs", "计划包", "プランパック", "Paquetes de planes"));
        packHeading.set_xalign(0);
        packHeading.get_style_context()->add_class("dim-label");
        packIcon.set_from_icon_name("package-x-generic-symbolic", Gtk::ICON_SIZE_LARGE_TOOLBAR);
        packName.set_text(pack->model.name);
        packName.set_xalign(0);
        packLocked.set_text(tr("Cannot be changed once set", "设置后无法更改", "一度設定すると変更できません",
                               "No se puede cambiar una vez establecido"));
        packLocked.set_xalign(0);
        packLocked.get_style_context()->add_class("dim-label");
        lockIcon.set_from_icon_name("changes-prevent-symbolic", Gtk::ICON_SIZE_BUTTON);
        packTexts.pack_start(packName, Gtk::PACK_SHRINK);
        packTexts.pack_start(packLocked, Gtk::PACK_SHRINK);
        packRow.pack_start(packIcon, Gtk::PACK_SHRINK);
        packRow.pack_start(packTexts, Gtk::PACK_EXPAND_WIDGET);
        packRow.pack_end(lockIcon, Gtk::PACK_SHRINK);
        Gtk::Box* part = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
        part->pack_start(packHeading, Gtk::PACK_SHRINK);
        part->pack_start(packRow, Gtk::PACK_SHRINK);
        body.pack_start(*part, Gtk::PACK_SHRINK);
        // A package without variables needs neither editors nor a warning, so its row is the whole
        // part.
        if (pack->model.variables.empty()) return;

        Gtk::Box* values = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 16);
        variablesHeading.set_text(tr("Variables", "变量", "変数", "Variables"));
        variablesHeading.set_xalign(0);
        variablesHeading.get_style_context()->add_class("dim-label");
        values->pack_start(variablesHeading, Gtk::PACK_SHRINK);
        for (const PlanPackVariable& v : requiredCategoryVariables(pack->model)) {
            valueEditors.push_back(valueEditor(v));
            values->pack_start(valueEditors.back()->widget(), Gtk::PACK_SHRINK);
        }
        // Kept in a local because both the count in the heading and the loop need it. The section
        // starts folded, and with no optional variables it is left out altogether.
        const std::vector<PlanPackVariable> optional = optionalCategoryVariables(pack->model);
        if (!optional.empty()) {
            optionalSection.set_label(optionalVariablesTitle(optional.size()));
            optionalSection.set_expanded(false);
            optionalBox.set_margin_top(8);
            for (const PlanPackVariable& v : optional) {
                valueEditors.push_back(valueEditor(v));
                optionalBox.pack_start(valueEditors.back()->widget(), Gtk::PACK_SHRINK);
            }
            optionalSection.add(optionalBox);
            keepFoldedChildHidden(optionalSection);
            values->pack_start(optionalSection, Gtk::PACK_SHRINK);
        }
        missingIcon.set_from_icon_name("dialog-warning-symbolic", Gtk::ICON_SIZE_BUTTON);
        missingIcon.set_pixel_size(20);
        missingIcon.get_style_context()->add_class(widget_css::kLimitWarning);
        missingText.set_text(tr("Some required options are empty. This plan pack will not participate in task generation.",
                                "部分必填选项为空。此计划包不会参与任务生成。",
                                "必須の項目に空のものがあります。このプランパックはタスク生成に参加しません。",
                                "Algunas opciones obligatorias están vacías. Este paquete de planes no participará en la "
                                "generación de tareas."));
        missingText.set_xalign(0);
        missingText.set_line_wrap(true);
        missingText.get_style_context()->add_class(widget_css::kLimitWarning);
        missingRow.pack_start(missingIcon, Gtk::PACK_SHRINK);
        missingRow.pack_start(missingText, Gtk::PACK_EXPAND_WIDGET);
        // The show_all() in buildEditor() skips this row and everything inside it. The icon and
        // text are therefore shown one by one here, so that renderMissing() has only the row
        // itself to show or hide.
        missingRow.set_no_show_all(true);
        missingIcon.show();
        missingText.show();
        values->pack_start(missingRow, Gtk::PACK_SHRINK);
        body.pack_start(*values, Gtk::PACK_SHRINK);
    }

    // Runs once, after a successful load and with pack already set. The order matters: controller
    // first, since the value editors and render methods read it; then the widgets and their
    // initial values; then the signal handlers; and last the frame, which takes the finished
    // scroller.
    void buildEditor(const PlanCatg& category) {
        const bool isNew = !categoryId;
        controller = std::make_unique<PlanCatgEditController>(category);
        body.set_margin_start(16);
        body.set_margin_end(16);
        body.set_margin_top(16);
        body.set_margin_bottom(16);

        const std::string nameText = tr("Name", "名称", "名前", "Nombre");
        name.set_text(category.name);
        name.set_placeholder_text(nameText);
        setAccessibleName(name, nameText);
        const std::string descText =
            tr("Description (optional)", "描述（可选）", "説明（任意）", "Descripción (opcional)");
        desc.get_buffer()->set_text(category.desc);
        desc.set_wrap_mode(Gtk::WRAP_WORD_CHAR);
        desc.set_left_margin(6);
        desc.set_top_margin(6);
        setAccessibleName(desc, descText);
        descScroller.set_shadow_type(Gtk::SHADOW_IN);
        descScroller.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
        // Three lines, then it scrolls.
        descScroller.set_min_content_height(66);
        descScroller.set_max_content_height(66);
        descScroller.add(desc);
        const std::string seqText = tr("Sequence", "序号", "順序", "Secuencia");
        seq.set_text(std::to_string(category.seq));
        seq.set_input_purpose(Gtk::INPUT_PURPOSE_DIGITS);
        seq.set_placeholder_text(seqText);
        setAccessibleName(seq, seqText);

        // The title given here is provisional; renderEnabled() sets the one that fits the category
        // before the page is shown.
        enabled = std::make_unique<SwitchRow>(planCategoryEnabledTitle(false), "media-playback-pause-symbolic",
                                              "media-playback-start-symbolic");
        enabledNotice.set_xalign(0);
        enabledNotice.set_line_wrap(true);
        enabledNotice.set_margin_start(48);
        enabledNotice.get_style_context()->add_class("dim-label");
        enabledNotice.set_no_show_all(true);
        enabledBox.pack_start(enabled->widget(), Gtk::PACK_SHRINK);
        enabledBox.pack_start(enabledNotice, Gtk::PACK_SHRINK);
        sync = newSyncSwitchTile();
        sync->set(category.sync.enableSync);
        // A stored category's sync switch is the sync's to change, not this editor's.
        sync->setSensitive(isNew);

        // Each field under its caption: a filled field shows no placeholder.
        const auto captioned = [this](Gtk::Label& caption, const std::string& text, Gtk::Widget& field) {
            caption.set_text(text);
            caption.set_xalign(0);
            caption.get_style_context()->add_class("dim-label");
            Gtk::Box* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
            box->pack_start(caption, Gtk::PACK_SHRINK);
            box->pack_start(field, Gtk::PACK_SHRINK);
            body.pack_start(*box, Gtk::PACK_SHRINK);
        };
        captioned(nameCaption, nameText, name);
        captioned(descCaption, descText, descScroller);
        captioned(seqCaption, seqText, seq);
        buildPackPart();
        body.pack_start(enabledBox, Gtk::PACK_SHRINK);
        body.pack_start(sync->widget(), Gtk::PACK_SHRINK);
        scroller.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
        scroller.add(body);
        scroller.show_all();
        // Both come after show_all(), and set the visibility of the notice and the warning, which
        // that call leaves out.
        renderEnabled();
        renderMissing();

        // Connected only after the fields were filled, so that putting in the loaded texts does
        // not count as an edit. raw() hands over the UTF-8 bytes as a std::string.
        name.signal_changed().connect([this] { controller->setName(name.get_text().raw()); });
        desc.get_buffer()->signal_changed().connect([this] { controller->setDesc(desc.get_buffer()->get_text().raw()); });
        seq.signal_changed().connect([this] { controller->setSeqText(seq.get_text().raw()); });
        // The reported position is ignored: the form flips its own closed value and the row is
        // then drawn from that.
        enabled->onChanged = [this](bool) {
            controller->toggleEnabled();
            renderEnabled();
        };
        sync->onChanged = [this](bool on) { controller->setEnableSync(on); };

        EntityEditFrameOptions options;
        options.title = planCategoryEditorTitle(isNew);
        options.deleteTitle = tr("Delete Category", "删除分类", "カテゴリを削除", "Eliminar categoría");
        options.confirmMessage = planCategoryDeleteQuestion(category.name);
        options.showDelete = !isNew;
        options.inConflict = category.sync.syncStatus == SyncStatus::conflict;
        EntityEditFrameActions actions;
        // This lambda is a coroutine, and its captured `this` lives in the lambda object, not in
        // the coroutine's own state. The actions are moved into the frame, so the frame has to
        // outlive a running save or delete.
        actions.save = [this]() -> Task<void> {
            const Uuid id = co_await savePlanCategory(db, *controller);
            (void)id;
        };
        // Deletes by the uuid of the category as loaded; unsaved edits in the form play no part.
        actions.remove = [this]() -> Task<void> {
            co_await deletePlanCategory(db, container, controller->initial().uuid);
        };
        EntityEditFrameHost host;
        host.close = [this](FrameOutcome outcome) {
            if (close) close(outcome);
        };
        frame = std::make_unique<EntityEditFrame>(*controller, options, std::move(actions), scroller, std::move(host));
        // The delete question names the category as it is now.
        controller->addListener([this] {
            // Takes the current options, changes only the question and hands them back, so the
            // title and the other settings stay. It dereferences frame, which is why the listener
            // is added only after the frame is built. After renaming Home to Work, the question
            // asks about "Work".
            EntityEditFrameOptions now = frame->state().options();
            now.confirmMessage = planCategoryDeleteQuestion(controller->current().name);
            frame->state().setOptions(now);
        });
        stack.add(frame->widget(), "editor");
        // A GtkStack switches only to a child that is itself visible, so the frame's widget is
        // shown before it is selected.
        frame->widget().show();
        stack.set_visible_child("editor");
    }

    // Starts the read and returns at once; the callback later ends in either showFailed() or
    // buildEditor(). The job is kept so that the dialog's destructor can cancel it.
    void load() {
        loading = start(loadCategoryWithPack(db, categoryId), [this, alive = alive](Result<LoadedPlanCategory> r) {
            // Has to come before any use of `this`, since Parts may already be destroyed. Only the
            // captured copy of the flag may be read until then.
            if (!*alive) return;
            if (r.error()) {
                Logger::instance().error("The plan category could not be read", r.error());
                showFailed(r.error());
                return;
            }
            // Stored before buildEditor(), because the package part, the value editors and
            // renderMissing() read the member.
            pack = r.value().pack;
            buildEditor(r.value().category);
        });
    }
};

PlanCategoryDialog::PlanCategoryDialog(ProviderContainer& container, AppDatabase& db, std::optional<Uuid> category,
                                       std::function<void(FrameOutcome)> close)
    : parts_(std::make_unique<Parts>(container, db, category, std::move(close))) {
    parts_->buildPlaceholder();
    parts_->load();
}

// The flag is cleared before the cancel, so a load callback that runs during or after it returns
// without touching Parts.
PlanCategoryDialog::~PlanCategoryDialog() {
    *parts_->alive = false;
    parts_->loading.cancel();
}

// The stack belongs to Parts, so the reference is valid only while the dialog lives. It stays the
// same widget when the loading page gives way to the form.
Gtk::Widget& PlanCategoryDialog::widget() { return parts_->stack; }

// Before the form exists the title follows from whether a uuid was given, the same rule the
// loading page uses.
std::string PlanCategoryDialog::title() const {
    return parts_->frame ? parts_->frame->title() : planCategoryEditorTitle(!parts_->categoryId);
}

// While loading, or after a failed load, there are no edits to ask about, so it closes at once.
// With a form present the frame decides.
bool PlanCategoryDialog::handleBack() {
    if (parts_->frame) return parts_->frame->handleBack();
    if (parts_->close) parts_->close(FrameOutcome::close);
    return true;
}

}  // namespace ksv
