/*
 * Sums up the plans linked to one progress account and shows them twice: as a small card with a
 * count and a total, and as a full page with tiles and split totals. Both views pass the account's
 * plans and the filter's showHidden flag through relatedPlansSummary, so they agree on what is
 * shown and how time is counted. Each listens to the plans and to the filter, and reads both again
 * on a change of either. Hidden plans drop out of the shown list but still count in the times.
 */
#include "shell/related_plans.hpp"

#include <gtkmm.h>

#include "app/filter_providers.hpp"
#include "app/route_page.hpp"
#include "app/widgets/accessible.hpp"
#include "app/widgets/section_card.hpp"
#include "app/widgets/shared_widget_css.hpp"
#include "app/date_locale_names.hpp"
#include "app/logical_day.hpp"
#include "app/app_providers.hpp"
#include "app/route_table.hpp"
#include "model/duration_compact.hpp"
#include "platform/logger.hpp"
#include "platform/provider.hpp"
#include "platform/texts.hpp"
#include "plans/plan_providers.hpp"
#include "plans/plan_tile.hpp"

namespace ksv {

namespace {

// A plan without a style, or with no hide value in it, counts as visible.
bool relatedPlanHidden(const Plan& plan) { return plan.model.style && plan.model.style->hide.value_or(false); }

// Zero means either no style, no time or a stored zero, so callers test for more than zero.
Duration ownPlanTime(const Plan& plan) {
    return plan.model.style && plan.model.style->timeTaken ? *plan.model.style->timeTaken : Duration::zero();
}

// A plan's own time when it has one, else the sum of its sub-plans' own times, as a task's total.
Duration relatedPlanTime(const Plan& plan) {
    // An own time wins outright: 30 minutes with two sub-plans of 20 gives 30, and without an own
    // time the result is 40. Only direct sub-plans are read, and times of zero or less are
    // skipped.
    if (const Duration own = ownPlanTime(plan); own > Duration::zero()) return own;
    Duration sum = Duration::zero();
    if (plan.subs)
        for (const Plan& sub : *plan.subs)
            if (const Duration t = ownPlanTime(sub); t > Duration::zero()) sum += t;
    return sum;
}

std::string relatedPlansTitle() { return tr("Related Plans", "关联计划", "関連プラン", "Planes relacionados"); }

}  // namespace

// Time is added before the hidden test. With a visible planned plan of 60 minutes, a hidden
// proposed one of 30 and showHidden off, total is 90, planned 60, proposed 30, and shown holds one
// plan.
RelatedPlansSummary relatedPlansSummary(const std::vector<Plan>& plans, bool showHidden) {
    RelatedPlansSummary s;
    for (const Plan& plan : plans) {
        const Duration t = relatedPlanTime(plan);
        s.total += t;
        // Any reason other than proposed falls into planned, so the two parts add up to the total.
        if (plan.link.pgReason == PgReason::proposed) s.proposed += t;
        else s.planned += t;
        if (showHidden || !relatedPlanHidden(plan)) s.shown.push_back(plan);
    }
    return s;
}

// Lives on the heap behind parts_, so its address stays fixed for the listeners that hold a
// reference to it.
struct RelatedPlansSection::Parts {
    ProviderContainer& container;
    Uuid id;
    Gtk::Box root{Gtk::ORIENTATION_VERTICAL};
    SectionCard card;
    Gtk::Box line{Gtk::ORIENTATION_HORIZONTAL, 16};
    Gtk::Label count;
    Gtk::Label total;
    ProviderSubscription plansWatch;
    ProviderSubscription filterWatch;

    Parts(ProviderContainer& c, Uuid u, std::function<void()> open)
        : container(c), id(u), card("view-list-symbolic", relatedPlansTitle(), 8, std::move(open)) {}

    // With no value to read, the summary stays empty and the card is hidden. The same happens when
    // the filter hides all the plans, so the card never appears with a count of zero.
    void render() {
        const AsyncValue<std::vector<Plan>>& v = container.read(plansOfProgressProvider(id));
        const std::vector<Plan>* plans = v.valueOrNull();
        const RelatedPlansSummary s =
            plans ? relatedPlansSummary(*plans, container.read(filterProvider).showHidden) : RelatedPlansSummary{};
        const bool show = plans && !s.shown.empty();
        card.widget().set_visible(show);
        if (!show) return;
        count.set_text(tr("Plans", "计划", "プラン", "Planes") + " " + std::to_string(s.shown.size()));
        total.set_text(tr("Total Time", "总时间", "合計時間", "Tiempo total") + " " + formatDurationCompact(s.total));
    }
};

RelatedPlansSection::RelatedPlansSection(ProviderContainer& container, Uuid progressId, std::function<void()> open)
    : parts_(std::make_unique<Parts>(container, progressId, std::move(open))) {
    Parts& p = *parts_;
    p.total.get_style_context()->add_class("dim-label");
    p.line.pack_start(p.count, Gtk::PACK_SHRINK);
    p.line.pack_start(p.total, Gtk::PACK_SHRINK);
    p.card.content().pack_start(p.line, Gtk::PACK_SHRINK);
    p.root.pack_start(p.card.widget(), Gtk::PACK_SHRINK);
    p.root.show_all();
    // This must follow show_all(): set earlier, it would make that call skip the card and leave
    // its contents hidden. Set here, it keeps a later show_all() on a parent from bringing back a
    // card that render() has hidden.
    p.card.widget().set_no_show_all(true);
    auto onError = [](std::exception_ptr e) { Logger::instance().error("The related plans could not be read", e); };
    p.plansWatch = container.listen(
        plansOfProgressProvider(progressId),
        [&p](const std::optional<AsyncValue<std::vector<Plan>>>&, const AsyncValue<std::vector<Plan>>&) { p.render(); },
        onError, true);
    p.filterWatch = container.listen(
        filterProvider, [&p](const std::optional<SearchModel>&, const SearchModel&) { p.render(); }, onError);
    // show_all() left the card visible, so this call settles its state before the constructor
    // ends.
    p.render();
}

// Defined here, where Parts is a complete type, as the unique_ptr needs to delete it.
RelatedPlansSection::~RelatedPlansSection() = default;
Gtk::Widget& RelatedPlansSection::widget() { return parts_->root; }

namespace {

// "/progress/:progressId/plans": the linked plans as dense plain tiles, then the planned and
// proposed totals.
class RelatedPlansPage : public RoutePage {
public:
    explicit RelatedPlansPage(const RoutePageContext& c) : container_(c.container), router_(c.router) {
        ensureSharedWidgetCss();
        const auto param = c.location.params.find("progressId");
        // A route without the parameter is decoded as empty text, so the end iterator is never
        // read. If decoding fails, id_ stays empty and the page settles on its empty view.
        id_ = decodeRouteId(param == c.location.params.end() ? "" : param->second);
        error_.set_line_wrap(true);
        scroller_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
        scroller_.set_vexpand(true);
        scroller_.add(list_);
        list_.set_selection_mode(Gtk::SELECTION_NONE);
        for (Gtk::Box* row : {&plannedRow_, &proposedRow_}) {
            summary_.pack_start(*row, Gtk::PACK_SHRINK);
        }
        plannedRow_.pack_start(plannedCaption_, Gtk::PACK_SHRINK);
        plannedRow_.pack_end(plannedValue_, Gtk::PACK_SHRINK);
        proposedRow_.pack_start(proposedCaption_, Gtk::PACK_SHRINK);
        proposedRow_.pack_end(proposedValue_, Gtk::PACK_SHRINK);
        plannedValue_.get_style_context()->add_class("dim-label");
        proposedValue_.get_style_context()->add_class("dim-label");
        summary_.set_border_width(16);
        content_.pack_start(scroller_, Gtk::PACK_EXPAND_WIDGET);
        // Gtk::manage hands the separator to the box, which deletes it.
        content_.pack_start(*Gtk::manage(new Gtk::Separator()), Gtk::PACK_SHRINK);
        content_.pack_start(summary_, Gtk::PACK_SHRINK);
        body_.add(spinner_, "loading");
        body_.add(error_, "error");
        body_.add(empty_, "empty");
        body_.add(content_, "list");
        body_.show_all();
        // Without an id there is nothing to listen to, so the page stops here with no
        // subscriptions. The stack is already complete, which the switch by name needs.
        if (!id_) {
            empty_.set_text(tr("No related plans", "没有关联计划", "関連プランはありません", "No hay planes relacionados"));
            body_.set_visible_child("empty");
            return;
        }
        auto onError = [](std::exception_ptr e) { Logger::instance().error("The related plans could not be read", e); };
        plansWatch_ = container_.listen(
            plansOfProgressProvider(*id_),
            [this](const std::optional<AsyncValue<std::vector<Plan>>>&, const AsyncValue<std::vector<Plan>>&) { render(); },
            onError, true);
        filterWatch_ = container_.listen(
            filterProvider, [this](const std::optional<SearchModel>&, const SearchModel&) { render(); }, onError);
        render();
    }

    // Tells a pending idle call from a tile tap that the page and its router reference must not be
    // touched.
    ~RelatedPlansPage() override { *alive_ = false; }

    Gtk::Widget& widget() override { return body_; }
    std::string title() const override { return relatedPlansTitle(); }
    void languageChanged() override { render(); }

private:
    void render() {
        // The fixed texts are set before any return, so a language change also reaches a page
        // without an id and one that is loading or shows an error.
        empty_.set_text(tr("No related plans", "没有关联计划", "関連プランはありません", "No hay planes relacionados"));
        plannedCaption_.set_text(tr("Planned", "计划内", "予定", "Planificado"));
        proposedCaption_.set_text(tr("Proposed", "建议", "提案", "Propuesto"));
        if (!id_) return;
        const AsyncValue<std::vector<Plan>>& v = container_.read(plansOfProgressProvider(*id_));
        if (v.isLoading()) {
            spinner_.start();
            body_.set_visible_child("loading");
            return;
        }
        spinner_.stop();
        if (v.hasError()) {
            error_.set_text(tr("Error", "错误", "エラー", "Error") + ": " + describeError(v.error()));
            body_.set_visible_child("error");
            return;
        }
        // The value is dereferenced without a check because loading and errors have returned
        // above.
        const RelatedPlansSummary s = relatedPlansSummary(*v.valueOrNull(), container_.read(filterProvider).showHidden);
        // Also the result when plans exist but the filter hides all of them. Tiles from an earlier
        // render stay in the list, out of sight, until the next full render.
        if (s.shown.empty()) {
            body_.set_visible_child("empty");
            return;
        }
        // The children are the wrapper rows and not the tiles, so clearing tiles_ alone would
        // leave empty rows behind. get_children() returns a list of its own, which removal does
        // not disturb. Tiles are built anew on each render that reaches this point.
        for (Gtk::Widget* w : list_.get_children()) list_.remove(*w);
        tiles_.clear();
        PlanTileContext context;
        context.today = container_.read(dayClockProvider).calendarToday;
        context.zone = container_.read(settingsProvider).timezone.value_or("");
        for (const Plan& plan : s.shown) {
            PlanTileHandlers handlers;
            handlers.open = [this](const Plan& p) {
                // The route is built at once because p is only a reference and the push runs
                // later, from the idle loop. Waiting lets the tile's own handler finish before the
                // navigation.
                const std::string route = "/plan/" + p.uuid.toBase64Url() + "/edit";
                Glib::signal_idle().connect_once([this, route, alive = alive_] {
                    if (*alive) router_.push(route);
                });
            };
            auto tile = std::make_unique<PlanTile>(PlanTileOptions{.selectable = false, .plain = true, .dense = true},
                                                   std::move(handlers));
            tile->update(plan, context);
            // The wrapper row exists only after add(), so get_parent() has to come later. The
            // title is read after update() has given the tile its plan.
            list_.add(tile->widget());
            // The list wraps the tile in a row of its own, which is what a screen reader names.
            if (Gtk::Widget* row = tile->widget().get_parent()) setAccessibleName(*row, tile->view().title);
            // Moving the pointer leaves the tile where it is in memory, so the widget already in
            // the list stays valid.
            tiles_.push_back(std::move(tile));
        }
        // The tiles were added after the constructor's show_all() and would otherwise stay hidden.
        list_.show_all();
        // These totals include plans hidden by the filter, so they can exceed the sum of the
        // visible tiles.
        plannedValue_.set_text(formatDurationCompact(s.planned));
        proposedValue_.set_text(formatDurationCompact(s.proposed));
        body_.set_visible_child("list");
    }

    ProviderContainer& container_;
    Router& router_;
    std::optional<Uuid> id_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    ProviderSubscription plansWatch_;
    ProviderSubscription filterWatch_;
    // Owns the tiles whose widgets sit in list_, so it must be emptied and refilled together with
    // the list.
    std::vector<std::unique_ptr<PlanTile>> tiles_;
    Gtk::Stack body_;
    Gtk::Spinner spinner_;
    Gtk::Label error_;
    Gtk::Label empty_;
    Gtk::Box content_{Gtk::ORIENTATION_VERTICAL};
    Gtk::ScrolledWindow scroller_;
    Gtk::ListBox list_;
    Gtk::Box summary_{Gtk::ORIENTATION_VERTICAL, 8};
    Gtk::Box plannedRow_{Gtk::ORIENTATION_HORIZONTAL};
    Gtk::Box proposedRow_{Gtk::ORIENTATION_HORIZONTAL};
    Gtk::Label plannedCaption_, plannedValue_, proposedCaption_, proposedValue_;
};

}  // namespace

KSV_ROUTE_PAGE(progressPlans, [](const RoutePageContext& c) { return std::make_unique<RelatedPlansPage>(c); })

}  // namespace ksv
