// "packVariableEditor" ("/plan-packs/:packId/variables/:index"): one variable of the package
// open on the plan package page, on the generic edit frame. Save and Delete change only that
// page's form; the package reaches the database when that page is saved.
#include <gtkmm.h>

#include <array>

#include "app/route_page.hpp"
#include "app/widgets/accessible.hpp"
#include "app/widgets/entity_edit_frame.hpp"
#include "app/widgets/shared_widget_css.hpp"
#include "plans/pack_screens/pack_editor_request.hpp"
#include "plans/pack_screens/pack_variable_edit_controller.hpp"
#include "plans/pack_screens/plan_pack_edit_controller.hpp"
#include "plans/pack_screens/plan_pack_page_state.hpp"
#include "platform/texts.hpp"

namespace ksv {

namespace {

// Position in this array is the row number in the type dropdown: renderTexts() appends one row per
// entry and the changed handler indexes back with the row, so row 3 means duration. Both sides
// read the same array, so entries can be reordered freely. A type left out of it would be
// displayed as row 0, string.
constexpr std::array<PlanPackVarType, 6> kEditorVarTypes = {PlanPackVarType::string,   PlanPackVarType::integer,
                                                            PlanPackVarType::boolean,  PlanPackVarType::duration,
                                                            PlanPackVarType::time,     PlanPackVarType::date};

// The page has two states, fixed in the constructor. With a usable request, controller_ and frame_
// both exist and the frame supplies the title and back handling. Without one, the page holds just
// the missing_ text and frame_ stays null, which is why the overrides test frame_ before using it.
class PackVariableEditorPage : public RoutePage {
public:
    explicit PackVariableEditorPage(const RoutePageContext& c) : router_(c.router), location_(c.location) {
        ensureSharedWidgetCss();
        root_.set_name("pack-variable-editor");
        // The pointer form of any_cast gives null when the extra is empty or holds another type,
        // so such a route leaves request_ default constructed instead of throwing, and usable()
        // decides below.
        if (const auto* r = std::any_cast<PackEditorRequest>(&location_.extra)) request_ = *r;
        if (!request_.usable()) {
            missing_.set_text(packEditorMissingText());
            root_.pack_start(missing_, Gtk::PACK_EXPAND_WIDGET);
            root_.show_all();
            return;
        }
        // request_.pack may be dereferenced here because usable() was checked above. The
        // controller has to exist before build(), which reads current() from it at once.
        controller_ = std::make_unique<PackVariableEditController>(*request_.pack, packEditorIndex(location_));
        build();
    }

    // The listener captures this and dereferences frame_, so it is removed before the frame goes.
    // The frame was handed controller_ and scroller_, so it is dropped while both are still alive.
    ~PackVariableEditorPage() override {
        if (controller_ && listener_) controller_->removeListener(listener_);
        frame_.reset();
    }

    Gtk::Widget& widget() override { return root_; }
    std::string title() const override { return frame_ ? frame_->title() : tr("Variable", "变量", "変数", "Variable"); }
    bool showsAppBar() const override { return !frame_; }
    bool handleBack() override { return frame_ ? frame_->handleBack() : false; }
    void languageChanged() override {
        if (!frame_) return;
        renderTexts();
        frame_->languageChanged();
    }

private:
    // Order matters: the entries are filled before their signals are connected, the frame is
    // created before the listener that uses it, and renderTexts() comes last because it fills the
    // type dropdown and calls into frame_.
    void build() {
        const PlanPackVariable& v = controller_->current();
        filling_ = true;
        varName_.set_text(v.varName);
        varName_.set_placeholder_text("study_duration");
        name_.set_text(v.name);
        description_.set_text(v.description);
        default_.set_text(controller_->defaultText());
        required_.set_active(v.required);
        filling_ = false;
        for (Gtk::Entry* e : {&varName_, &name_, &description_, &default_})
            e->get_style_context()->add_class(widget_css::kOutlinedField);

        varName_.signal_changed().connect([this] {
            if (!filling_) controller_->setVarName(varName_.get_text().raw());
        });
        name_.signal_changed().connect([this] {
            if (!filling_) controller_->setName(name_.get_text().raw());
        });
        description_.signal_changed().connect([this] {
            if (!filling_) controller_->setDescription(description_.get_text().raw());
        });
        default_.signal_changed().connect([this] {
            if (!filling_) controller_->setDefaultText(default_.get_text().raw());
        });
        type_.signal_changed().connect([this] {
            // The row number is -1 when nothing is selected, and the upper bound keeps the array
            // index valid. Row 1, for example, sets the type to integer.
            const int row = type_.get_active_row_number();
            // An empty pick leaves the type as it is.
            if (filling_ || row < 0 || row >= static_cast<int>(kEditorVarTypes.size())) return;
            controller_->setType(kEditorVarTypes[static_cast<std::size_t>(row)]);
        });
        required_.property_active().signal_changed().connect([this] {
            if (!filling_) controller_->setRequired(required_.get_active());
        });

        column_.set_border_width(16);
        column_.set_spacing(4);
        // Stacks a caption, its control and an empty box as the gap. The column spacing of 4 also
        // applies on both sides of that box, so a gapAfter of 16 puts 4 + 16 + 4 = 24 pixels
        // between a control and the next caption. The gap box is managed, so the column owns it.
        auto field = [this](Gtk::Label& caption, Gtk::Widget& control, int gapAfter) {
            caption.set_xalign(0);
            column_.pack_start(caption, Gtk::PACK_SHRINK);
            column_.pack_start(control, Gtk::PACK_SHRINK);
            auto* gap = Gtk::make_managed<Gtk::Box>();
            gap->set_size_request(-1, gapAfter);
            column_.pack_start(*gap, Gtk::PACK_SHRINK);
        };
        field(varNameCaption_, varName_, 16);
        field(nameCaption_, name_, 16);
        field(descriptionCaption_, description_, 16);
        field(typeCaption_, type_, 16);
        field(defaultCaption_, default_, 8);
        requiredRow_.pack_start(requiredLabel_, Gtk::PACK_EXPAND_WIDGET);
        requiredRow_.pack_end(required_, Gtk::PACK_SHRINK);
        requiredLabel_.set_xalign(0);
        column_.pack_start(requiredRow_, Gtk::PACK_SHRINK);
        // With no horizontal scrolling the fields have to fit the page width; a vertical bar
        // appears when the form is taller than the page.
        scroller_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
        scroller_.add(column_);
        scroller_.show_all();

        // Both callbacks capture this and reach controller_ when they run, so they must not
        // outlive the page. They are moved into the frame, which the destructor resets.
        EntityEditFrameActions actions = packEditorActions(
            request_, [this] { controller_->replaceVariable(); }, [this] { controller_->removeVariable(); });
        frame_ = std::make_unique<EntityEditFrame>(*controller_, frameOptions(), std::move(actions), scroller_,
                                                   routeFrameHost(router_, location_.serial));
        root_.pack_start(frame_->widget(), Gtk::PACK_EXPAND_WIDGET);
        root_.show_all();
        // Registered after frame_ is set because the callback uses it unchecked. Each controller
        // notification rebuilds the options, so the delete confirmation follows the variable name
        // as it is edited.
        listener_ = controller_->addListener([this] { frame_->setOptions(frameOptions()); });
        renderTexts();
    }

    // Built anew on every call because the texts depend on the current language and confirmMessage
    // on the name the controller holds at that moment.
    EntityEditFrameOptions frameOptions() const {
        return {.title = tr("Variable", "变量", "変数", "Variable"),
                .deleteTitle = tr("Delete Variable", "删除变量", "変数を削除", "Eliminar variable"),
                .confirmMessage = controller_->current().varName,
                .copyText = tr("Copy", "复制", "コピー", "Copiar"),
                .showDelete = true,
                .showActions = true,
                .inConflict = false};
    }

    // Runs at the end of build() and on each language change; needs controller_ and frame_ to
    // exist. Each caption text doubles as the accessible name of its control.
    void renderTexts() {
        auto caption = [](Gtk::Label& label, Gtk::Widget& control, const std::string& text) {
            label.set_text(text);
            setAccessibleName(control, text);
        };
        caption(varNameCaption_, varName_, tr("Variable Name", "变量名", "変数名", "Nombre de variable"));
        caption(nameCaption_, name_, tr("Name", "名称", "名前", "Nombre"));
        caption(descriptionCaption_, description_, tr("Description", "描述", "説明", "Descripción"));
        caption(typeCaption_, type_, tr("Type", "类型", "種類", "Tipo"));
        caption(defaultCaption_, default_, tr("Default", "默认值", "デフォルト", "Predeterminado"));
        const std::string requiredText = tr("Required", "必填", "必須", "Obligatorio");
        requiredLabel_.set_text(requiredText);
        setAccessibleName(required_, requiredText);
        // The row labels are translated, so the rows are rebuilt and the current type selected
        // again: boolean is found at i = 2, giving row 2. Clearing and selecting emit the changed
        // signal, and filling_ keeps that from being written to the controller as if the user had
        // picked a type.
        filling_ = true;
        type_.remove_all();
        int active = 0;
        for (std::size_t i = 0; i < kEditorVarTypes.size(); ++i) {
            type_.append(variableTypeLabel(kEditorVarTypes[i]));
            if (kEditorVarTypes[i] == controller_->current().type) active = static_cast<int>(i);
        }
        type_.set_active(active);
        filling_ = false;
        frame_->setOptions(frameOptions());
    }

    Router& router_;
    RouteLocation location_;
    PackEditorRequest request_;
    std::unique_ptr<PackVariableEditController> controller_;
    // Zero means no listener was registered; the destructor relies on that.
    std::size_t listener_ = 0;
    // True while code, not the user, sets the controls; the change handlers then leave the
    // controller alone.
    bool filling_ = false;

    Gtk::Box root_{Gtk::ORIENTATION_VERTICAL};
    Gtk::Label missing_;
    Gtk::ScrolledWindow scroller_;
    Gtk::Box column_{Gtk::ORIENTATION_VERTICAL};
    Gtk::Label varNameCaption_, nameCaption_, descriptionCaption_, typeCaption_, defaultCaption_, requiredLabel_;
    Gtk::Entry varName_, name_, description_, default_;
    Gtk::ComboBoxText type_;
    Gtk::Box requiredRow_{Gtk::ORIENTATION_HORIZONTAL, 8};
    Gtk::Switch required_;
    // Declared after the widgets and the controller it is built on, so member destruction order
    // also takes it down before them.
    std::unique_ptr<EntityEditFrame> frame_;
};

}  // namespace

KSV_ROUTE_PAGE(packVariableEditor, [](const RoutePageContext& c) { return std::make_unique<PackVariableEditorPage>(c); });

}  // namespace ksv
