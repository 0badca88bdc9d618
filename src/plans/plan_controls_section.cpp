/*
 * Builds a folded section with an enable switch, two number steppers and four condition lists, and
 * draws them from one PlanControlsValues. A press changes nothing in those values: it calls the
 * owner's handler, and the owner answers with set(), which stores new values and renders every
 * control again. The callbacks share one heap-allocated Parts, and the destructor drops the idle
 * callback that may still refer to it.
 */
#include "plans/plan_controls_section.hpp"

#include <glibmm/main.h>
#include <gtkmm/box.h>
#include <gtkmm/expander.h>
#include <gtkmm/label.h>

#include "app/widgets/accessible.hpp"
#include "app/widgets/number_stepper_tile.hpp"
#include "app/widgets/tag_chips_editor.hpp"
#include "platform/texts.hpp"
#include "tasks/field_rows.hpp"

namespace ksv {

namespace {

std::string planControlsTitle() { return tr("Plan Controls", "计划控制", "計画の制御", "Controles del plan"); }
std::string maxCountTitle() { return tr("Max Count", "最大次数", "最大回数", "Número máximo"); }
std::string maxCountNone() { return tr("No limit", "无限制", "制限なし", "Sin límite"); }
std::string sleepTitle() { return tr("Sleep", "休眠", "スリープ", "Reposo"); }
std::string sleepNone() { return tr("No sleep", "不休眠", "スリープなし", "Sin reposo"); }

// The title is a function, so tr() runs when the section is built and not during static
// initialisation.
struct PlanConditionSpec {
    PlanConditionList list;
    const char* icon;
    std::string (*title)();
};

// The order here is the order on the page, and also the index into Parts::conditions: render()
// pairs editor i with entry i.
const PlanConditionSpec kPlanConditionSpecs[] = {
    {PlanConditionList::delayIf, "document-open-recent-symbolic",
     [] { return tr("Delay If", "延迟条件", "延期条件", "Retrasar si"); }},
    {PlanConditionList::startIf, "media-playback-start-symbolic",
     [] { return tr("Start If", "开始条件", "開始条件", "Iniciar si"); }},
    {PlanConditionList::stopIf, "media-playback-stop-symbolic",
     [] { return tr("Stop If", "停止条件", "停止条件", "Detener si"); }},
    {PlanConditionList::delIf, "user-trash-symbolic", [] { return tr("Delete If", "删除条件", "削除条件", "Eliminar si"); }},
};

// Returns a reference into v, so v must outlive its use. The return after the switch covers a
// value outside the enumerators.
const std::vector<std::string>& planConditionValues(const PlanControlsValues& v, PlanConditionList list) {
    switch (list) {
        case PlanConditionList::delayIf: return v.delayIf;
        case PlanConditionList::startIf: return v.startIf;
        case PlanConditionList::stopIf: return v.stopIf;
        case PlanConditionList::delIf: return v.delIf;
    }
    return v.delayIf;
}

}  // namespace

PlanEnableTexts planEnableTexts(bool off) {
    if (!off) return {tr("Enabled", "已启用", "有効", "Activado"), ""};
    return {tr("Disabled", "已停用", "無効", "Desactivado"),
            tr("Plan will not execute", "计划不会执行", "計画は実行されません", "El plan no se ejecutará")};
}

struct PlanControlsSection::Parts {
    PlanControlsValues values;
    PlanControlsHandlers handlers;
    Gtk::Expander expander;
    Gtk::Box rows{Gtk::ORIENTATION_VERTICAL, 16};
    Gtk::Box enableBox{Gtk::ORIENTATION_VERTICAL, 0};
    std::unique_ptr<SwitchRow> enable;
    Gtk::Label enableDetail;
    std::unique_ptr<NumberStepperTile> maxCount, sleep;
    std::vector<std::unique_ptr<TagChipsEditor>> conditions;
    // The pending idle callback of the enable switch, kept so that a newer press or the destructor
    // can drop it.
    sigc::connection resync;

    // Needs the switch, both steppers and the condition editors to exist. The detail line takes up
    // room only when it has a text, that is, while the plan is off.
    void render() {
        const PlanEnableTexts texts = planEnableTexts(values.off);
        enable->setTitle(texts.title);
        enable->set(!values.off);
        enableDetail.set_text(texts.detail);
        enableDetail.set_visible(!texts.detail.empty());
        maxCount->set(values.maxCount);
        sleep->set(values.sleep);
        for (std::size_t i = 0; i < conditions.size(); ++i)
            conditions[i]->setTags(planConditionValues(values, kPlanConditionSpecs[i].list));
    }
};

PlanControlsSection::PlanControlsSection(PlanControlsValues values, PlanControlsHandlers handlers)
    : parts_(std::make_unique<Parts>()) {
    Parts& p = *parts_;
    p.values = std::move(values);
    p.handlers = std::move(handlers);
    p.expander.set_label(planControlsTitle());
    p.expander.set_expanded(false);
    keepFoldedChildHidden(p.expander);
    p.rows.set_margin_bottom(12);
    p.rows.set_margin_top(8);

    p.enable = std::make_unique<SwitchRow>(planEnableTexts(p.values.off).title, "media-playback-pause-symbolic",
                                           "media-playback-start-symbolic");
    p.enable->set(!p.values.off);
    p.enable->onChanged = [&p](bool) {
        if (p.handlers.toggleOff) p.handlers.toggleOff();
        // The owner decides: the switch shows the stored state again (the new one once set()
        // brought it). Not from inside the switch's own change, which would flip it once more.
        p.resync.disconnect();
        // Dropping the earlier connection leaves at most one callback pending, however often the
        // switch is pressed.
        p.resync = Glib::signal_idle().connect([&p] {
            // Reads the values when the callback runs, not at the press. If the owner has set off
            // to true by then, the switch shows off; if it left off at false, the switch goes back
            // to on. Returning false makes the callback run once.
            p.enable->set(!p.values.off);
            return false;
        });
    };
    p.enableDetail.set_xalign(0);
    p.enableDetail.set_margin_start(56);
    p.enableDetail.get_style_context()->add_class("dim-label");
    // Left out of the show_all() on the rows below; render() alone decides whether it is visible.
    p.enableDetail.set_no_show_all(true);
    p.enableBox.pack_start(p.enable->widget(), Gtk::PACK_SHRINK);
    p.enableBox.pack_start(p.enableDetail, Gtk::PACK_SHRINK);
    p.rows.pack_start(p.enableBox, Gtk::PACK_SHRINK);

    // The tile passes on only the step. Its number changes when the owner calls set() with a new
    // count, and the same holds for Sleep.
    p.maxCount = std::make_unique<NumberStepperTile>(NumberStepperFields{
        "zoom-original-symbolic", maxCountTitle(), p.values.maxCount, maxCountNone(), [&p](std::optional<int> step) {
            if (p.handlers.adjustMaxCount) p.handlers.adjustMaxCount(step);
        }});
    p.sleep = std::make_unique<NumberStepperTile>(NumberStepperFields{
        "weather-clear-night-symbolic", sleepTitle(), p.values.sleep, sleepNone(), [&p](std::optional<int> step) {
            if (p.handlers.adjustSleep) p.handlers.adjustSleep(step);
        }});
    p.rows.pack_start(p.maxCount->widget(), Gtk::PACK_SHRINK);
    p.rows.pack_start(p.sleep->widget(), Gtk::PACK_SHRINK);

    // Builds one editor per entry, in table order, which render() relies on. The handlers capture
    // list by value, so a single pair of owner callbacks can serve all the lists by telling them
    // apart through it.
    for (const PlanConditionSpec& spec : kPlanConditionSpecs) {
        const PlanConditionList list = spec.list;
        TagChipsEditorFields fields;
        fields.title = spec.title();
        fields.tags = planConditionValues(p.values, list);
        fields.iconName = spec.icon;
        fields.onAdd = [&p, list](const std::string& text) {
            if (p.handlers.addCondition) p.handlers.addCondition(list, text);
        };
        fields.onDelete = [&p, list](const std::string& text) {
            if (p.handlers.removeCondition) p.handlers.removeCondition(list, text);
        };
        fields.planTags = p.handlers.planTags;
        p.conditions.push_back(std::make_unique<TagChipsEditor>(std::move(fields)));
        p.rows.pack_start(p.conditions.back()->widget(), Gtk::PACK_SHRINK);
    }
    p.expander.add(p.rows);
    p.rows.show_all();
    p.expander.show();
    // Comes last, when every control exists; it fills in the detail text, which nothing has set so
    // far.
    p.render();
}

// An idle callback still waiting would otherwise run with a reference to a destroyed Parts.
PlanControlsSection::~PlanControlsSection() { parts_->resync.disconnect(); }

Gtk::Widget& PlanControlsSection::widget() { return parts_->expander; }

// Replaces all the values at once, so the caller has to pass the complete set and not just the
// changed field.
void PlanControlsSection::set(const PlanControlsValues& values) {
    parts_->values = values;
    parts_->render();
}

// The switch row needs no call of its own here: render() fetches its title and detail through tr()
// again.
void PlanControlsSection::languageChanged() {
    Parts& p = *parts_;
    p.expander.set_label(planControlsTitle());
    p.maxCount->setTexts(maxCountTitle(), maxCountNone());
    p.sleep->setTexts(sleepTitle(), sleepNone());
    p.render();
}

}  // namespace ksv
