/*
 * Loads an account's recent changes in the background and shows them as a card. The constructor
 * builds the card and starts the load; the root box stays empty until the result arrives, and show
 * then fills the card with today's two figures, a balance chart and the log rows before packing
 * it. Mode, unit and zone are taken at construction, so later edits on the page do not reach the
 * section. A failed load is logged and leaves the root box empty.
 */
#include "progress/recent_changes_section.hpp"

#include <gtkmm.h>

#include "app/widgets/accessible.hpp"
#include "app/widgets/section_card.hpp"
#include "app/widgets/shared_widget_css.hpp"
#include "database/app_database.hpp"
#include "database/progress_dao.hpp"
#include "model/cjk_text.hpp"
#include "platform/logger.hpp"
#include "platform/texts.hpp"
#include "progress/progress_account_tile.hpp"
#include "progress/progress_amount.hpp"
#include "progress/progress_charts.hpp"
#include "progress/progress_log_text.hpp"
#include "progress/progress_series.hpp"

namespace ksv {

namespace {
constexpr int kRecentChangesChartHeight = 160;
}  // namespace

// The root box is declared first and so destroyed last, after the card, the chart and the rows. A
// ProgressLogLine owns its widgets, so `lines` must hold the rows for as long as they are on
// display.
struct RecentChangesSection::Parts {
    Gtk::Box root{Gtk::ORIENTATION_VERTICAL};
    std::unique_ptr<SectionCard> card;
    std::unique_ptr<ProgressLineChart> balanceChart;
    std::vector<std::unique_ptr<ProgressLogLine>> lines;
    Job loading;
    bool done = false;
    std::optional<std::string> unit;
    std::string zone;

    // Meant to run once, from the load's callback: nothing here clears the content, so a second
    // call would add its rows below the first ones.
    void show(const RecentChangesData& r, ProgressDebtMode mode) {
        Gtk::Box& content = card->content();
        // Captions are packed from the left and values from the right, so the values line up at
        // the right edge whatever the caption's length. Managed widgets belong to their container
        // and need no owner in Parts.
        auto line = [&](const std::string& caption, const std::string& value, const char* valueClass) {
            auto* row = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8));
            auto* left = Gtk::manage(new Gtk::Label(caption));
            auto* right = Gtk::manage(new Gtk::Label(value));
            right->get_style_context()->add_class(valueClass);
            row->pack_start(*left, Gtk::PACK_SHRINK);
            row->pack_end(*right, Gtk::PACK_SHRINK);
            content.pack_start(*row, Gtk::PACK_SHRINK);
        };
        const ProgressDaySummary& day = r.summary;
        const std::string initialCaption = tr("Today's Initial", "今日初始", "今日の開始時", "Inicial de hoy");
        const std::string initialValue = formatProgressAmount(day.initial, day.mode);
        const std::string changeCaption = tr("Today's Change", "今日变化", "今日の変化", "Cambio de hoy");
        const std::string changeValue = formatSignedProgressAmount(day.change, day.mode);
        line(initialCaption, initialValue, "dim-label");
        // Zero counts as fine: only a change below zero gets the attention class.
        line(changeCaption, changeValue, day.change.valueIn(day.mode) < 0 ? "ksv-progress-attention" : "ksv-progress-ok");
        const std::vector<std::string> figures{initialCaption + " " + initialValue, changeCaption + " " + changeValue};
        // Built from the same strings as the two rows above, so the description and the visible
        // figures cannot disagree.
        card->setDescription(joinItems(figures));
        // The chart works from r.data.entries, a separate list from the r.entries shown as rows
        // below. Without an account there is no present amount to count back from, so the chart is
        // left out.
        if (r.data.account) showBalanceChart(*r.data.account, r.data.entries, content);
        if (!r.entries.empty()) content.pack_start(*Gtk::manage(new Gtk::Separator()), Gtk::PACK_SHRINK);
        for (const TaskPgrLogModel& entry : r.entries) {
            lines.push_back(std::make_unique<ProgressLogLine>(entry, mode, unit, zone));
            content.pack_start(lines.back()->widget(), Gtk::PACK_SHRINK);
        }
        root.pack_start(card->widget(), Gtk::PACK_SHRINK);
        root.show_all();
    }

    // The day before and the last seven days of the stored account, in its own mode: the log
    // entries were read for that mode, whatever the page shows now.
    void showBalanceChart(const ProgressDebtModel& account, const std::vector<TaskPgrLogModel>& entries,
                          Gtk::Box& content) {
        const ZoneTime dayZone = progressZoneOf(zone);
        // One reading of the clock serves both `today` and the series, so passing midnight in
        // between cannot set the two a day apart.
        const DateTime now = DateTime::now();
        const CivilDate today = dayZone.dateOf(now);
        const std::string title = tr("Balance", "余额", "残高", "Saldo");
        auto* caption = Gtk::manage(new Gtk::Label(title));
        caption->set_xalign(0);
        caption->set_margin_top(4);
        content.pack_start(*caption, Gtk::PACK_SHRINK);
        // Starting six days back gives seven days including today, and buildProgressSeries puts
        // one more in front: on 10 March the points run from 3 to 10 March, eight in all.
        balanceChart = std::make_unique<ProgressLineChart>(
            buildProgressSeries(today, entries, account, today.plusDays(-6), dayZone, now, ProgressSeriesKind::value),
            account.mode, account.unit, kRecentChangesChartHeight);
        Gtk::Widget& chart = balanceChart->widget();
        chart.set_name("recent-changes-balance-chart");
        setAccessibleName(chart, title);
        chart.set_margin_top(4);
        chart.set_margin_bottom(8);
        content.pack_start(chart, Gtk::PACK_SHRINK);
    }
};

RecentChangesSection::RecentChangesSection(AppDatabase& db, const ProgressDebtModel& initial,
                                           const ProgressDebtModel& current, std::string timeZoneName,
                                           std::function<void()> openLogs)
    : parts_(std::make_unique<Parts>()) {
    ensureSharedWidgetCss();
    ensureProgressStyles();
    Parts& p = *parts_;
    p.unit = current.unit;
    // Copied before timeZoneName is moved into the load below; after that line the parameter no
    // longer holds the name reliably.
    p.zone = timeZoneName;
    p.card = std::make_unique<SectionCard>("document-open-recent-symbolic",
                                           tr("Recent Changes", "最近变化", "最近の変更", "Cambios recientes"), 12,
                                           std::move(openLogs));
    const ProgressDebtMode mode = current.mode;
    // The callback keeps a reference to Parts, which sits on the heap behind parts_, and its own
    // copy of the mode, so it needs nothing from the constructor's frame once that has returned.
    p.loading = start(loadRecentChanges(db, initial, mode, std::move(timeZoneName)),
                      [&p, mode](Result<RecentChangesData> r) {
                          // Set before the error check, so loaded() turns true after a failed read
                          // as well: it tells that the load has ended, not that there is something
                          // to show.
                          p.done = true;
                          if (r.error()) {
                              Logger::instance().warning("The recent changes of an account could not be read",
                                                         describeError(r.error()));
                              return;
                          }
                          p.show(r.value(), mode);
                      });
}

// The load's callback writes through a reference to Parts, so the job is cancelled here, before
// parts_ is destroyed.
RecentChangesSection::~RecentChangesSection() { parts_->loading.cancel(); }

Gtk::Widget& RecentChangesSection::widget() { return parts_->root; }
bool RecentChangesSection::loaded() const { return parts_->done; }

}  // namespace ksv
