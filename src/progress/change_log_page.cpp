/*
 * Shows one account's history and keeps it in a stack that moves from a spinner to either an error
 * text or the content. The constructor starts the load; its callback stores the result in data_,
 * which the rest of the page reads and which must hold an account before any content is built.
 * buildContent lays out the column and calls showPeriod, which fills the period's texts and
 * charts. A picked period goes into range_ and runs showPeriod alone, while a language change
 * rebuilds the whole column around the same charts.
 */
#include "progress/change_log_page.hpp"

#include <gtkmm.h>

#include "app/app_providers.hpp"
#include "app/route_page.hpp"
#include "app/widgets/accessible.hpp"
#include "app/widgets/date_range_dialog.hpp"
#include "app/widgets/shared_widget_css.hpp"
#include "database/app_database.hpp"
#include "platform/logger.hpp"
#include "platform/provider.hpp"
#include "platform/texts.hpp"
#include "progress/chart_layout.hpp"
#include "progress/progress_amount.hpp"
#include "progress/progress_charts.hpp"
#include "progress/progress_log_text.hpp"
#include "progress/progress_series.hpp"

namespace ksv {

DateRange defaultChangeLogRange(const CivilDate& today, const std::optional<CivilDate>& earliestDate) {
    // Six days back, because both ends count: for 10 March the range starts on 4 March, which
    // makes seven days. With a history that begins on 8 March, the next line moves the start to
    // the 8th.
    CivilDate start = today.plusDays(-6);
    if (earliestDate && start < *earliestDate) start = *earliestDate;
    return {start, today};
}

CivilDate changeLogFirstDate(const std::optional<CivilDate>& earliestDate) {
    return earliestDate.value_or(CivilDate{2020, 1, 1});
}

namespace {

constexpr int kChangeLogChartHeight = 220;

constexpr const char* kChangeLogCss = R"css(
button.ksv-change-log-chip { border-radius: 8px; padding: 4px 10px; }
.ksv-change-log-chip-icon { color: @ksv_primary; }
.ksv-change-log-net { color: @ksv_primary; font-weight: 500; }
.ksv-change-log-heading { font-weight: 600; }
.ksv-change-log-empty { color: @ksv_onSurfaceVariant; }
)css";

// The flag keeps what addScreenCss returns, so once that is true later pages skip the call, and
// while it is false the next page tries again.
void ensureChangeLogCss() {
    static bool installed = false;
    if (!installed) installed = addScreenCss(kChangeLogCss);
}

std::string changeLogTitle() { return tr("Change Log", "变更记录", "変更履歴", "Registro de cambios"); }
std::string changeLogErrorWord() { return tr("Error", "错误", "エラー", "Error"); }

// The load callback and the chip's click handler capture this, so the page has to stay at one
// address for as long as its widgets and jobs live.
class ChangeLogPage final : public RoutePage {
public:
    explicit ChangeLogPage(const RoutePageContext& context) : container_(context.container), database_(context.database) {
        ensureChangeLogCss();
        body_.set_name("change-log-page");
        loading_.set_halign(Gtk::ALIGN_CENTER);
        loading_.set_valign(Gtk::ALIGN_CENTER);
        failure_.set_line_wrap(true);
        failure_.set_justify(Gtk::JUSTIFY_CENTER);
        body_.add(loading_, "loading");
        body_.add(failure_, "failed");
        scroller_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
        column_.set_border_width(16);
        scroller_.add(column_);
        body_.add(scroller_, "content");
        body_.show_all();
        body_.set_visible_child("loading");
        loading_.start();

        // Read once, so the load, the period and the log lines of this page all count days in the
        // same zone.
        zoneName_ = container_.read(settingsProvider).timezone.value_or("");
        std::optional<Uuid> id;
        try {
            // A parse that throws leaves id empty, and the check below turns that into the failure
            // view instead of letting the exception leave the constructor.
            id = Uuid::fromBase64Url(routeParamOf(context.location, "progressId"));
        } catch (const std::exception&) {
        }
        if (!id) {
            showFailure(changeLogErrorWord());
            return;
        }
        // The job is held in a member because the callback works on this page. It gets either an
        // error or the data, so the error is tested before the value is moved out.
        loadJob_ = start(loadChangeLogData(database_, *id, zoneName_), [this](Result<ChangeLogData> r) {
            loading_.stop();
            if (r.error()) {
                const std::string message = describeError(r.error());
                Logger::instance().warning("The change log could not load", message);
                showFailure(changeLogErrorWord() + ": " + message);
                return;
            }
            data_ = std::move(r.value());
            // A load can succeed without finding an account. Everything after this point
            // dereferences data_->account, so the page ends in the failure view here.
            if (!data_->account) {
                showFailure(changeLogErrorWord());
                return;
            }
            // Built before the stack switches, so the content child is complete when it becomes
            // visible.
            buildContent();
            body_.set_visible_child("content");
        });
    }

    Gtk::Widget& widget() override { return body_; }
    std::string title() const override { return changeLogTitle(); }
    // The texts are fixed when the widgets are made, so a new language means new widgets. Before
    // the load ends, or without an account, buildContent would dereference nothing, hence the
    // test.
    void languageChanged() override {
        if (data_ && data_->account) buildContent();
    }

private:
    static std::string routeParamOf(const RouteLocation& location, const std::string& name) {
        const auto it = location.params.find(name);
        return it == location.params.end() ? std::string() : it->second;
    }

    // Also reached from the constructor before any load has started, so it stops the spinner
    // itself.
    void showFailure(const std::string& text) {
        loading_.stop();
        failure_.set_text(text);
        body_.set_visible_child("failed");
    }

    // The date in the page's zone, which near midnight can differ from the machine's own date.
    CivilDate today() const { return progressZoneOf(zoneName_).dateOf(DateTime::now()); }
    // The default is worked out on each call, so it follows the current day until a picked range
    // replaces it. It reads data_, which must be loaded by then.
    DateRange period() const { return range_ ? *range_ : defaultChangeLogRange(today(), data_->earliestDate); }

    // The chip, the net change and the three charts of the period; the log list stays.
    void showPeriod() {
        // Needs a loaded account and the chip and net change labels, which buildContent makes
        // before it calls this.
        const ProgressDebtModel& account = *data_->account;
        const DateRange p = period();
        const ZoneTime zone = progressZoneOf(zoneName_);
        // One instant for the net change and both series, so the figures cannot disagree because
        // time passed between the calls.
        const DateTime now = DateTime::now();
        chipText_->set_text(formatMonthDay(p.start) + " ~ " + formatMonthDay(p.end));
        setAccessibleName(*chip_, tr("Period", "时间段", "期間", "Periodo") + " " + chipText_->get_text());
        const double net = netChangeInRange(p.end, data_->entries, account, p.start, zone, now);
        netChange_->set_text(tr("Net Change", "净变化", "純変化", "Cambio neto") + ": " +
                             formatSignedProgressAmount(ProgressAmount::fromValue(account.mode, net), account.mode,
                                                        account.unit));
        auto balance = buildProgressSeries(p.end, data_->entries, account, p.start, zone, now, ProgressSeriesKind::value);
        auto total = buildProgressSeries(p.end, data_->entries, account, p.start, zone, now, ProgressSeriesKind::total);
        auto daily = buildDailyTotals(p.end, data_->entries, account.mode, p.start, zone);
        // The three charts are made together on the first call, so testing one is enough. They
        // wait until now because they need the account's mode and unit; later calls only replace
        // their data.
        if (!balanceChart_) {
            balanceChart_ = std::make_unique<ProgressLineChart>(std::move(balance), account.mode, account.unit,
                                                                kChangeLogChartHeight);
            totalChart_ = std::make_unique<ProgressLineChart>(std::move(total), account.mode, account.unit,
                                                              kChangeLogChartHeight);
            dailyChart_ = std::make_unique<ProgressBarChart>(std::move(daily), account.mode, account.unit,
                                                             kChangeLogChartHeight);
        } else {
            balanceChart_->setPoints(std::move(balance), account.mode, account.unit);
            totalChart_->setPoints(std::move(total), account.mode, account.unit);
            dailyChart_->setDays(std::move(daily), account.mode, account.unit);
        }
    }

    // The label is managed, so the container it is packed into owns it.
    Gtk::Label* heading(const std::string& text, int above) {
        auto* label = Gtk::make_managed<Gtk::Label>(text);
        label->set_halign(Gtk::ALIGN_CENTER);
        label->set_margin_top(above);
        label->set_margin_bottom(12);
        label->get_style_context()->add_class("ksv-change-log-heading");
        return label;
    }

    void buildContent() {
        // get_children returns its own vector, so removing inside the loop is fine. Managed
        // children are destroyed with their removal, which leaves chip_, chipText_ and netChange_
        // stale until they are set again below.
        for (auto* child : column_.get_children()) column_.remove(*child);
        // Cleared after the lines' widgets have left the column; without this a language change
        // would add every line a second time.
        logLines_.clear();
        // The charts are the page's own; taken out above, they go back in their new places.
        const ProgressDebtModel& account = *data_->account;

        auto* top = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
        chip_ = Gtk::make_managed<Gtk::Button>();
        chip_->get_style_context()->add_class("ksv-change-log-chip");
        auto* chipBox = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
        auto* calendar = Gtk::make_managed<Gtk::Image>();
        calendar->set_from_icon_name("x-office-calendar-symbolic", Gtk::ICON_SIZE_BUTTON);
        calendar->set_pixel_size(18);
        calendar->get_style_context()->add_class("ksv-change-log-chip-icon");
        chipText_ = Gtk::make_managed<Gtk::Label>();
        auto* expand = Gtk::make_managed<Gtk::Image>();
        expand->set_from_icon_name("pan-down-symbolic", Gtk::ICON_SIZE_BUTTON);
        expand->set_pixel_size(16);
        chipBox->pack_start(*calendar, Gtk::PACK_SHRINK);
        chipBox->pack_start(*chipText_, Gtk::PACK_SHRINK);
        chipBox->pack_start(*expand, Gtk::PACK_SHRINK);
        chip_->add(*chipBox);
        // The coroutine goes on using the page after the dialog closes, so its job is kept as a
        // member.
        chip_->signal_clicked().connect([this] { periodJob_ = start(choosePeriod()); });
        netChange_ = Gtk::make_managed<Gtk::Label>();
        netChange_->get_style_context()->add_class("ksv-change-log-net");
        netChange_->set_halign(Gtk::ALIGN_END);
        top->pack_start(*chip_, Gtk::PACK_SHRINK);
        top->pack_end(*netChange_, Gtk::PACK_SHRINK);
        column_.pack_start(*top, Gtk::PACK_SHRINK);

        // Must come after the labels, which it fills, and before the chart widgets are touched,
        // since the first call creates the charts.
        showPeriod();
        balanceChart_->widget().set_name("change-log-balance-chart");
        totalChart_->widget().set_name("change-log-total-chart");
        dailyChart_->widget().set_name("change-log-daily-chart");
        const std::string balanceTitle = tr("Balance", "余额", "残高", "Saldo");
        const std::string totalTitle = tr("Total Completed", "累计完成", "累計完了", "Total completado");
        const std::string dailyTitle = tr("Daily Completed", "每日完成", "日別完了", "Completado por día");
        // Set again on every rebuild because these names are translated, unlike the fixed widget
        // names above.
        setAccessibleName(balanceChart_->widget(), balanceTitle);
        setAccessibleName(totalChart_->widget(), totalTitle);
        setAccessibleName(dailyChart_->widget(), dailyTitle);
        column_.pack_start(*heading(balanceTitle, 16), Gtk::PACK_SHRINK);
        balanceChart_->widget().set_margin_bottom(8);
        column_.pack_start(balanceChart_->widget(), Gtk::PACK_SHRINK);
        column_.pack_start(*heading(totalTitle, 16), Gtk::PACK_SHRINK);
        column_.pack_start(totalChart_->widget(), Gtk::PACK_SHRINK);
        column_.pack_start(*heading(dailyTitle, 16), Gtk::PACK_SHRINK);
        dailyChart_->widget().set_margin_bottom(8);
        column_.pack_start(dailyChart_->widget(), Gtk::PACK_SHRINK);

        // Depends on the whole history, not on the period: a period without entries still shows
        // the full list below its charts.
        if (data_->entries.empty()) {
            auto* empty = Gtk::make_managed<Gtk::Label>(tr("No change logs", "暂无变更记录", "変更履歴はありません",
                                                           "No hay registros de cambios"));
            empty->set_margin_top(48);
            empty->set_halign(Gtk::ALIGN_CENTER);
            empty->get_style_context()->add_class("ksv-change-log-empty");
            column_.pack_start(*empty, Gtk::PACK_SHRINK);
        } else {
            auto* divider = Gtk::make_managed<Gtk::Separator>(Gtk::ORIENTATION_HORIZONTAL);
            divider->set_margin_top(12);
            divider->set_margin_bottom(12);
            column_.pack_start(*divider, Gtk::PACK_SHRINK);
            // The entries appear in the order the load delivered them. logLines_ owns the line
            // objects, while the column only holds their widgets.
            for (const auto& entry : data_->entries) {
                logLines_.push_back(std::make_unique<ProgressLogLine>(entry, account.mode, account.unit, zoneName_));
                column_.pack_start(logLines_.back()->widget(), Gtk::PACK_SHRINK);
            }
        }
        // GTK 3 widgets start hidden, so the newly made children need this after each rebuild.
        column_.show_all();
    }

    // The dialog receives range_ itself, which is empty until the first pick, and is limited to
    // the days from the history's start up to today.
    Task<void> choosePeriod() {
        const auto picked =
            co_await showDateRangeDialog(&body_, changeLogFirstDate(data_->earliestDate), today(), range_);
        // The page is gone with this frame when it closed meanwhile; the job is its member.
        if (!picked) co_return;
        // Only the period's part is refreshed, so the log list and its widgets stay as they are. A
        // dismissed dialog returned above and left the old period in force.
        range_ = *picked;
        showPeriod();
    }

    ProviderContainer& container_;
    AppDatabase& database_;
    std::string zoneName_;

    Gtk::Stack body_;
    Gtk::Spinner loading_;
    Gtk::Label failure_;
    Gtk::ScrolledWindow scroller_;
    Gtk::Box column_{Gtk::ORIENTATION_VERTICAL, 0};
    // Borrowed pointers to managed widgets: null until the first buildContent and replaced by each
    // later one.
    Gtk::Button* chip_ = nullptr;
    Gtk::Label* chipText_ = nullptr;
    Gtk::Label* netChange_ = nullptr;
    // Owned here rather than managed, so that the charts outlive the clearing of the column.
    std::unique_ptr<ProgressLineChart> balanceChart_, totalChart_;
    std::unique_ptr<ProgressBarChart> dailyChart_;
    std::vector<std::unique_ptr<ProgressLogLine>> logLines_;

    // Empty until the load succeeds.
    std::optional<ChangeLogData> data_;
    // Empty means the default period.
    std::optional<DateRange> range_;

    // Last, so they stop before anything they use goes.
    Job loadJob_;
    Job periodJob_;
};

}  // namespace

// Each call makes a new page, so a picked period does not carry over to the next opening.
KSV_ROUTE_PAGE(progressLogs, [](const RoutePageContext& c) { return std::make_unique<ChangeLogPage>(c); });

}  // namespace ksv
