// The journal ("/journal"): the user's days as one scrolling feed around an anchor date (the
// push's extra, a CivilDate; today without one). The anchor's row stands at the top of the view,
// earlier days lie above it and later ones below. Only the rows near the view are built, more as
// the user scrolls towards either end, and a day's text is asked for once its row comes near
// the view. "Today" and "Select Date" anchor the page anew; "Export Journal" copies a range.
#include <gtkmm.h>

#include <algorithm>
#include <deque>

#include "app/app_messenger.hpp"
#include "app/app_providers.hpp"
#include "app/date_locale_names.hpp"
#include "app/filter_providers.hpp"
#include "app/route_page.hpp"
#include "app/route_table.hpp"
#include "app/widgets/accessible.hpp"
#include "app/widgets/date_picker.hpp"
#include "app/widgets/date_range_dialog.hpp"
#include "engine/day_generation.hpp"
#include "model/task_date_time.hpp"
#include "platform/clipboard.hpp"
#include "platform/event_loop.hpp"
#include "platform/logger.hpp"
#include "platform/provider.hpp"
#include "platform/texts.hpp"
#include "tasks/journal_export.hpp"
#include "tasks/journal_feed.hpp"
#include "tasks/journal_rows.hpp"
#include "tasks/task_providers.hpp"
#include "tasks/tasks_of_day_query.hpp"

namespace ksv {

namespace {

// Rows built around the anchor at first, and added at a time when the view nears an end.
constexpr std::ptrdiff_t kJournalRowsAbove = 12;
// The anchor's own row comes on top of these two, so a first build holds at most 12 + 1 + 30 = 43
// rows.
constexpr std::ptrdiff_t kJournalRowsBelow = 30;
constexpr std::ptrdiff_t kJournalRowsPerStep = 20;

// The provider is attached to the whole screen, so one call serves later pages too; the static
// flag keeps a second journal page from adding the same rules again. The @ksv_ colours are looked
// up by name when the style is resolved.
void installJournalCss() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    auto css = Gtk::CssProvider::create();
    css->load_from_data(R"(
.ksv-journal-day-label { font-weight: bold; font-size: 1.05em; }
.ksv-journal-weekday, .ksv-journal-muted, .ksv-journal-terminal { color: @ksv_onSurfaceVariant; }
.ksv-journal-text { color: @ksv_onSurface; }
.ksv-journal-go { color: @ksv_primary; padding: 2px 6px; }
)");
    if (auto screen = Gdk::Screen::get_default())
        Gtk::StyleContext::add_provider_for_screen(screen, css, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

std::string journalErrorText(const std::string& message) {
    return tr("Error: ", "错误：", "エラー：", "Error: ") + message;
}

// One row of the view: the ring while older days load, the beginning's terminal, or an entry.
struct JournalRowSpec {
    enum class Kind { olderRing, beginning, entry };
    Kind kind = Kind::entry;
    // An index into the feed's entries(), read for the entry kind alone; the other kinds carry 0.
    // It holds until the feed's rows change, which is why such a change recomputes the specs.
    std::size_t entry = 0;
};

// The widgets of a built row that change in place.
struct JournalBuiltRow {
    JournalRowSpec spec;
    Gtk::Widget* widget = nullptr;
    // Set together with ring for task and empty-day rows and null for the others, so a non-null
    // text is the test for a row that shows a day's text.
    Gtk::Label* text = nullptr;
    Gtk::Spinner* ring = nullptr;
};

// Keeps three layers in step: the feed's entries, specs_ (one per possible row) and built_ (the
// slice of specs_ that has widgets). Feed notifications and scrolling change the layers, the
// layout callback corrects the scroll position, and an idle check asks the feed for texts, whose
// arrival comes back as a notification.
class JournalPage final : public RoutePage {
public:
    explicit JournalPage(const RoutePageContext& context)
        : container_(context.container), router_(context.router), database_(context.database) {
        installJournalCss();
        body_.set_name("journal-page");
        loading_.set_halign(Gtk::ALIGN_CENTER);
        loading_.set_valign(Gtk::ALIGN_CENTER);
        loading_.set_size_request(32, 32);
        failure_.set_line_wrap(true);
        failure_.set_halign(Gtk::ALIGN_CENTER);
        failure_.set_valign(Gtk::ALIGN_CENTER);
        column_.set_orientation(Gtk::ORIENTATION_VERTICAL);
        column_.set_spacing(0);
        column_.set_margin_start(20);
        column_.set_margin_end(20);
        column_.set_margin_bottom(24);
        // Without horizontal scrolling the column takes the view's width, which is what makes the
        // long labels in it wrap.
        scroller_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
        scroller_.add(column_);
        body_.add(loading_, "loading");
        body_.add(failure_, "failure");
        body_.add(scroller_, "feed");
        // Must come before openFeed below: a stack switches to a child only if that child is
        // visible.
        body_.show_all();

        for (Gtk::Button* b : {&exportButton_, &pickButton_, &todayButton_}) {
            b->set_relief(Gtk::RELIEF_NONE);
            actions_.pack_start(*b, Gtk::PACK_SHRINK);
        }
        exportButton_.set_image_from_icon_name("send-to-symbolic", Gtk::ICON_SIZE_BUTTON);
        pickButton_.set_image_from_icon_name("x-office-calendar-symbolic", Gtk::ICON_SIZE_BUTTON);
        todayButton_.set_image_from_icon_name("find-location-symbolic", Gtk::ICON_SIZE_BUTTON);
        exportButton_.signal_clicked().connect([this] { startAction(exportJournal()); });
        pickButton_.signal_clicked().connect([this] { startAction(pickJournalDate()); });
        // The date is worked out at the click, so a page left open past midnight still goes to the
        // current day.
        todayButton_.signal_clicked().connect([this] { openFeed(todayInSettingsZone()); });
        actions_.show_all();
        nameActions();

        auto adjustment = scroller_.get_vadjustment();
        adjustment->signal_value_changed().connect([this] { viewMoved(); });
        column_.signal_size_allocate().connect([this](Gtk::Allocation&) { columnLaidOut(); });
        // The program lays its root out in a hidden window first: rows are asked for their texts
        // once they can be seen.
        body_.signal_map().connect([this] { scheduleTextCheck(); });

        CivilDate anchor = todayInSettingsZone();
        // The pointer form of any_cast gives null for an empty extra or one of another type, and
        // then today stays the anchor.
        if (const auto* day = std::any_cast<CivilDate>(&context.location.extra)) anchor = *day;
        openFeed(anchor);
    }

    // The jobs, the feed's listener and both idle callbacks capture this page, so each is cut off
    // before the members go.
    ~JournalPage() override {
        actionJob_.cancel();
        createJob_.cancel();
        releaseFeed();
        textCheck_.disconnect();
        scrollFix_.disconnect();
    }

    Gtk::Widget& widget() override { return body_; }
    std::string title() const override { return routeTitle("journal"); }
    Gtk::Widget* appBarActions() override { return &actions_; }
    // Row texts are fixed when a row is built, so a new language needs new rows; this also puts
    // the view back at the anchor. Before the first load there are no rows to redo.
    void languageChanged() override {
        nameActions();
        if (feed_ && feed_->ready()) rebuildRows();
    }

private:
    // ---- the feed ----

    CivilDate todayInSettingsZone() const {
        return wallNowIn(container_.read(settingsProvider).timezone.value_or("")).date;
    }

    // Drops the page's own reference after silencing the feed. The feed can live on a little
    // longer, because its background loads hold a shared pointer to it.
    void releaseFeed() {
        if (!feed_) return;
        feed_->removeListener(listener_);
        feed_->dispose();
        feed_.reset();
    }

    // A page anchored anew: the old feed goes, the new one shows once its first load is done.
    void openFeed(CivilDate anchor) {
        // Cancelling first keeps a slower earlier load from delivering its feed over the one asked
        // for now, for instance when Today is clicked while a picked date is still loading.
        createJob_.cancel();
        releaseFeed();
        clearRows();
        body_.set_visible_child("loading");
        loading_.start();
        const SettingsModel settings = container_.read(settingsProvider);
        const SearchModel filter = container_.read(filterProvider);
        createJob_ = start(JournalFeed::create(database_, settings, filter, anchor),
                           [this](Result<std::shared_ptr<JournalFeed>> r) {
                               loading_.stop();
                               // A read that throws in the first load ends up here. feed_ stays
                               // null, so code reached from the app bar buttons has to cope
                               // without a feed.
                               if (r.error()) {
                                   const std::string message = describeError(r.error());
                                   Logger::instance().warning("The journal could not load", message);
                                   failure_.set_text(journalErrorText(message));
                                   body_.set_visible_child("failure");
                                   return;
                               }
                               feed_ = r.take();
                               // The first load finished before anyone was listening, so the rows
                               // are built by hand below; the listener then catches the older days
                               // and the texts.
                               listener_ = feed_->addListener([this](const JournalFeedChange& c) { feedChanged(c); });
                               body_.set_visible_child("feed");
                               rebuildRows();
                           });
    }

    void feedChanged(const JournalFeedChange& change) {
        // The specs index into the entries, so new entries make all of them stale, and the rows
        // are rebuilt around the anchor rather than patched.
        if (change.what == JournalFeedChange::What::entries) {
            rebuildRows();
            return;
        }
        if (change.day) updateDayRow(*change.day);
        // The end of a failed day's pause is also reported as a text change. This check is what
        // then asks again, provided the row is still near the view.
        scheduleTextCheck();
    }

    // ---- rows ----

    void computeRowSpecs() {
        // With the older days loaded the list is beginning, entries: anchor index 4 gives row 5.
        // While they load it is ring, entries, or ring, beginning, entries if the anchor lies
        // before the first entry; then the entries start at row 2 and the anchor row is 1. Some
        // row precedes the entries in each case, so the subtraction below cannot go under zero.
        specs_.clear();
        if (!feed_->olderLoaded()) specs_.push_back({JournalRowSpec::Kind::olderRing, 0});
        if (feed_->olderLoaded() || feed_->anchorIndex() < 0) specs_.push_back({JournalRowSpec::Kind::beginning, 0});
        const std::size_t firstEntryRow = specs_.size();
        for (std::size_t i = 0; i < feed_->entries().size(); ++i) specs_.push_back({JournalRowSpec::Kind::entry, i});
        // A negative anchor index means the anchor lies before the first row: the beginning's row
        // is the one the view opens at.
        anchorRow_ = feed_->anchorIndex() < 0 ? firstEntryRow - 1
                                                : firstEntryRow + static_cast<std::size_t>(feed_->anchorIndex());
    }

    // Removing a managed widget from its container lets it go, so the pointers in built_ must be
    // dropped in the same call. Resetting the two scroll marks turns a correction that is already
    // queued into a no-op unless new rows set a mark again.
    void clearRows() {
        for (auto& row : built_) column_.remove(*row.widget);
        built_.clear();
        builtBegin_ = builtEnd_ = 0;
        scrollToAnchor_ = false;
        shiftFromHeight_.reset();
    }

    void rebuildRows() {
        clearRows();
        if (!feed_) return;
        computeRowSpecs();
        // Read before the rows are built, since the day headers take their weekday names from it.
        names_ = container_.read(dateLocaleNamesProvider);
        const auto anchor = static_cast<std::ptrdiff_t>(anchorRow_);
        const auto count = static_cast<std::ptrdiff_t>(specs_.size());
        // Signed arithmetic, because anchor - 12 would wrap in an unsigned type. With anchor row 5
        // of 200 the slice runs from max(0, -7) = 0 up to, but not including, min(200, 36) = 36;
        // the + 1 below makes room for the anchor itself.
        builtBegin_ = static_cast<std::size_t>(std::max<std::ptrdiff_t>(0, anchor - kJournalRowsAbove));
        builtEnd_ = static_cast<std::size_t>(std::min(count, anchor + kJournalRowsBelow + 1));
        for (std::size_t i = builtBegin_; i < builtEnd_; ++i) {
            built_.push_back(buildRow(specs_[i]));
            column_.pack_start(*built_.back().widget, Gtk::PACK_SHRINK);
        }
        // The new widgets have no places yet, so the scroll waits for the layout. The mark is set
        // before the value is reset because that reset can call extendRows at once, and the mark
        // stops it from adding rows on top.
        scrollToAnchor_ = true;
        scroller_.get_vadjustment()->set_value(0);
        scheduleTextCheck();
    }

    // More rows at either end once the view comes within a screen of it.
    void extendRows() {
        auto adjustment = scroller_.get_vadjustment();
        const double value = adjustment->get_value();
        const double page = adjustment->get_page_size();
        // Nothing is put on top while a correction is pending: the scroll value does not yet match
        // the rows, and a second start would overwrite the height the first one measured.
        if (!scrollToAnchor_ && !shiftFromHeight_ && builtBegin_ > 0 && value < page) {
            const std::size_t from = builtBegin_ > static_cast<std::size_t>(kJournalRowsPerStep)
                                         ? builtBegin_ - static_cast<std::size_t>(kJournalRowsPerStep)
                                         : 0;
            // The height before the new rows go in; after the next layout the growth since then
            // tells how far to move the view.
            shiftFromHeight_ = column_.get_allocated_height();
            // Counts down so that each row pushed to the front ends up in order. With builtBegin_
            // 30 and from 10, i runs from 29 to 10.
            for (std::size_t i = builtBegin_; i-- > from;) {
                built_.push_front(buildRow(specs_[i]));
                column_.pack_start(*built_.front().widget, Gtk::PACK_SHRINK);
                // pack_start puts the row at the column's end, so it has to be moved to the top to
                // match its place in built_.
                column_.reorder_child(*built_.front().widget, 0);
            }
            builtBegin_ = from;
        }
        // value + page is the bottom edge of the view, so this is true with less than one page
        // left below it: for a height of 3000 and a page of 800, from just above 1400. Rows added
        // below do not move those in view, so no correction is set up.
        if (builtEnd_ < specs_.size() && value + 2 * page > adjustment->get_upper()) {
            const std::size_t to = std::min(specs_.size(), builtEnd_ + static_cast<std::size_t>(kJournalRowsPerStep));
            for (std::size_t i = builtEnd_; i < to; ++i) {
                built_.push_back(buildRow(specs_[i]));
                column_.pack_start(*built_.back().widget, Gtk::PACK_SHRINK);
            }
            builtEnd_ = to;
        }
    }

    void viewMoved() {
        extendRows();
        scheduleTextCheck();
    }

    // After the column's layout: open at the anchor's row, or keep the rows in view where they
    // were when rows were put above them.
    void columnLaidOut() {
        // Rows just built have their places only now.
        scheduleTextCheck();
        if (!scrollToAnchor_ && !shiftFromHeight_) return;
        // Several layouts can happen before the idle turn; one queued correction serves them all.
        if (scrollFix_.connected()) return;
        // Runs once the current layout pass is over. The priority puts it after GTK's own resizing
        // and redrawing but ahead of the text check, which therefore sees the corrected position.
        scrollFix_ = Glib::signal_idle().connect(
            [this] {
                auto adjustment = scroller_.get_vadjustment();
                if (scrollToAnchor_) {
                    // Cleared before the value is set, because setting it calls extendRows at
                    // once, which may now add rows on top and leave its own height for the next
                    // layout.
                    scrollToAnchor_ = false;
                    // anchorRow_ counts in specs_ while built_ starts at builtBegin_: anchor row
                    // 50 was built from row 38, so it is item 12. Rows cannot be added on top
                    // while the mark is set, so the difference does not wrap.
                    const std::size_t i = anchorRow_ - builtBegin_;
                    if (i < built_.size()) {
                        int x = 0, y = 0;
                        // The column has no top margin, so the row's y in it is the scroll value
                        // that puts the row at the top. The adjustment limits the value to the
                        // last full page, so an anchor near the end stands lower.
                        if (built_[i].widget->translate_coordinates(column_, 0, 0, x, y)) adjustment->set_value(y);
                    }
                } else if (shiftFromHeight_) {
                    // The view moves down by as much as the column grew: from height 2400 to 3600,
                    // a value of 300 becomes 1500.
                    const int grown = column_.get_allocated_height() - *shiftFromHeight_;
                    shiftFromHeight_.reset();
                    adjustment->set_value(adjustment->get_value() + grown);
                }
                scheduleTextCheck();
                return false;
            },
            Glib::PRIORITY_HIGH_IDLE + 30);
    }

    JournalBuiltRow buildRow(const JournalRowSpec& spec) {
        JournalBuiltRow row{spec};
        auto* box = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 6));
        row.widget = box;
        switch (spec.kind) {
            case JournalRowSpec::Kind::olderRing: {
                auto* ring = Gtk::manage(new Gtk::Spinner());
                ring->set_size_request(20, 20);
                ring->set_halign(Gtk::ALIGN_CENTER);
                ring->set_margin_top(12);
                ring->set_margin_bottom(12);
                ring->start();
                box->pack_start(*ring, Gtk::PACK_SHRINK);
                break;
            }
            case JournalRowSpec::Kind::beginning:
                box->pack_start(*terminalLabel(beginningText()), Gtk::PACK_SHRINK);
                break;
            case JournalRowSpec::Kind::entry: {
                // The specs were computed from the same entries, so the index is in range here.
                const JournalEntry& entry = feed_->entries()[spec.entry];
                switch (entry.kind) {
                    case JournalEntryKind::terminal:
                        box->pack_start(*terminalLabel(tr("Reached the end", "已到末尾", "最後に到達しました",
                                                          "Has llegado al final")),
                                        Gtk::PACK_SHRINK);
                        break;
                    case JournalEntryKind::startTerminal:
                        box->pack_start(*terminalLabel(beginningText()), Gtk::PACK_SHRINK);
                        break;
                    case JournalEntryKind::emptyRange:
                        buildRangeRow(*box, entry);
                        break;
                    case JournalEntryKind::task:
                    case JournalEntryKind::emptyDay:
                        buildDayRow(*box, entry, row);
                        break;
                }
                break;
            }
        }
        // Makes both the ring and the text visible, so renderDayText has to come afterwards to
        // hide the one that does not apply.
        box->show_all();
        if (row.text) renderDayText(row, feed_->entries()[spec.entry]);
        return row;
    }

    static std::string beginningText() {
        return tr("Reached the beginning", "已到开头", "最初に到達しました", "Has llegado al principio");
    }

    Gtk::Label* terminalLabel(const std::string& text) {
        auto* l = Gtk::manage(new Gtk::Label(text));
        l->set_halign(Gtk::ALIGN_CENTER);
        l->set_margin_top(16);
        l->set_margin_bottom(16);
        l->get_style_context()->add_class("ksv-journal-terminal");
        return l;
    }

    // A header for several days passes no date and so gets no weekday.
    Gtk::Box* dayHeader(const std::string& label, const std::optional<CivilDate>& weekdayOf) {
        auto* header = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8));
        header->set_margin_top(14);
        auto* day = Gtk::manage(new Gtk::Label(label));
        day->set_xalign(0);
        day->get_style_context()->add_class("ksv-journal-day-label");
        header->pack_start(*day, Gtk::PACK_SHRINK);
        if (weekdayOf) {
            auto* weekday = Gtk::manage(new Gtk::Label(journalWeekdayName(*weekdayOf, names_)));
            weekday->get_style_context()->add_class("ksv-journal-weekday");
            header->pack_start(*weekday, Gtk::PACK_SHRINK);
        }
        return header;
    }

    void buildDayRow(Gtk::Box& box, const JournalEntry& entry, JournalBuiltRow& row) {
        box.pack_start(*dayHeader(journalDayLabel(entry.date, feed_->today()), entry.date), Gtk::PACK_SHRINK);
        row.ring = Gtk::manage(new Gtk::Spinner());
        row.ring->set_size_request(16, 16);
        row.ring->set_halign(Gtk::ALIGN_START);
        box.pack_start(*row.ring, Gtk::PACK_SHRINK);
        row.text = Gtk::manage(new Gtk::Label());
        row.text->set_xalign(0);
        row.text->set_line_wrap(true);
        // A long word such as a web address is broken inside if need be; otherwise it would force
        // the column wider, as there is no horizontal scrolling.
        row.text->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
        row.text->set_selectable(true);
        // A selectable label takes keyboard focus by default; this leaves the text out of the
        // focus order while the mouse can still select it.
        row.text->set_can_focus(false);
        box.pack_start(*row.text, Gtk::PACK_SHRINK);
        auto* go = Gtk::manage(new Gtk::Button(tr("Go to this day", "前往这一天", "この日へ移動", "Ir a este día")));
        go->set_image_from_icon_name("go-jump-symbolic", Gtk::ICON_SIZE_BUTTON);
        go->set_always_show_image(true);
        go->set_image_position(Gtk::POS_RIGHT);
        go->set_relief(Gtk::RELIEF_NONE);
        go->set_halign(Gtk::ALIGN_START);
        go->get_style_context()->add_class("ksv-journal-go");
        // Every day row has this button: its name says which day it goes to.
        setAccessibleName(*go, go->get_label() + " " + formatDate(entry.date));
        // Copied for the click handler, since entry refers into the feed's list, which is replaced
        // when the older days arrive.
        const CivilDate day = entry.date;
        go->signal_clicked().connect([this, day] { goToDay(day); });
        box.pack_start(*go, Gtk::PACK_SHRINK);
        box.pack_start(*Gtk::manage(new Gtk::Separator()), Gtk::PACK_SHRINK);
    }

    void buildRangeRow(Gtk::Box& box, const JournalEntry& entry) {
        // A range without an end date counts as a single day, and a single day is the case that
        // shows its weekday.
        const CivilDate end = entry.endDate.value_or(entry.date);
        const bool oneDay = end == entry.date;
        box.pack_start(*dayHeader(journalRangeLabel(entry.date, end, feed_->today()),
                                  oneDay ? std::optional<CivilDate>(entry.date) : std::nullopt),
                       Gtk::PACK_SHRINK);
        auto* none = Gtk::manage(new Gtk::Label(tr("No tasks", "没有任务", "タスクなし", "Sin tareas")));
        none->set_xalign(0);
        none->get_style_context()->add_class("ksv-journal-muted");
        box.pack_start(*none, Gtk::PACK_SHRINK);
        auto* line = Gtk::manage(new Gtk::Separator());
        line->set_margin_top(8);
        box.pack_start(*line, Gtk::PACK_SHRINK);
    }

    // The ring while the text is wanted or loading, else the text, else "No tasks for today".
    void renderDayText(JournalBuiltRow& row, const JournalEntry& entry) {
        // An empty day gets an empty text rather than none, so it never waits for a load and falls
        // through to the no-tasks line. For a task day, no value means the text has not arrived.
        const auto text = entry.kind == JournalEntryKind::task ? feed_->dayText(entry.date) : std::string();
        const auto error = feed_->dayTextError(entry.date);
        const bool waiting = !text && !error;
        row.ring->set_visible(waiting);
        if (waiting) row.ring->start();
        else row.ring->stop();
        row.text->set_visible(!waiting);
        auto style = row.text->get_style_context();
        // The same row is rendered repeatedly, for example first with an error and later with its
        // text, so the earlier state's style goes first.
        style->remove_class("ksv-journal-muted");
        style->remove_class("ksv-journal-text");
        if (text && !journalTextWithoutTrailingSpace(*text).empty()) {
            // Set as plain text, not markup, so characters such as & and < appear as the user
            // typed them.
            row.text->set_text(std::string(journalTextWithoutTrailingSpace(*text)));
            style->add_class("ksv-journal-text");
        } else if (!text && error) {
            row.text->set_text(journalErrorText(*error));
            style->add_class("ksv-journal-muted");
        } else {
            row.text->set_text(tr("No tasks for today", "今天没有任务", "今日のタスクはありません", "No hay tareas para hoy"));
            style->add_class("ksv-journal-muted");
        }
    }

    // Null when the day has no built row. Nothing is lost then: a row built later reads the text
    // straight from the feed.
    JournalBuiltRow* dayRowOf(CivilDate day) {
        for (auto& row : built_) {
            if (row.spec.kind != JournalRowSpec::Kind::entry || !row.text) continue;
            if (feed_->entries()[row.spec.entry].date == day) return &row;
        }
        return nullptr;
    }

    void updateDayRow(CivilDate day) {
        if (!feed_) return;
        if (JournalBuiltRow* row = dayRowOf(day)) renderDayText(*row, feed_->entries()[row->spec.entry]);
    }

    // After the frame: the day rows within a screen of the view that still need their texts ask
    // for them.
    void scheduleTextCheck() {
        // Scrolling, layout and feed changes all call this, often several times in a row; while a
        // check is queued, further calls add nothing.
        if (textCheck_.connected()) return;
        textCheck_ = Glib::signal_idle().connect(
            [this] {
                requestVisibleTexts();
                return false;
            },
            Glib::PRIORITY_DEFAULT_IDLE);
    }

    void requestVisibleTexts() {
        // While the page is unmapped the request is dropped, and the map handler queues a new
        // check when it appears.
        if (!feed_ || !body_.get_mapped()) return;
        auto adjustment = scroller_.get_vadjustment();
        const double page = adjustment->get_page_size();
        // One page of margin on both sides: at value 1000 with a page of 800, rows touching 200 to
        // 2600 qualify.
        const double top = adjustment->get_value() - page;
        const double bottom = adjustment->get_value() + 2 * page;
        // Collected first and requested after the loop, because a request notifies the listeners
        // at once and a listener that rebuilds the rows would pull built_ out from under the
        // iteration.
        std::vector<CivilDate> wanted;
        for (auto& row : built_) {
            if (row.spec.kind != JournalRowSpec::Kind::entry || !row.text) continue;
            const Gtk::Allocation a = row.widget->get_allocation();
            // A widget that has not been laid out reports a height of 1. Without this test new
            // rows would all seem to lie at the top and ask for their texts together.
            if (a.get_height() <= 1 || a.get_y() + a.get_height() < top || a.get_y() > bottom) continue;
            const JournalEntry& entry = feed_->entries()[row.spec.entry];
            if (feed_->needsDayText(entry)) wanted.push_back(entry.date);
        }
        // Each request tells the listeners; the feed is held so none of them can drop it midway.
        const std::shared_ptr<JournalFeed> feed = feed_;
        for (const CivilDate& day : wanted) feed->requestDayText(day);
    }

    // ---- actions ----

    void nameActions() {
        // The buttons show icons alone, so these names are the words a user gets, as a tooltip or
        // from a screen reader. Called again when the language changes.
        const std::string exportText = tr("Export Journal", "导出日记", "ジャーナルをエクスポート", "Exportar diario");
        const std::string pickText = tr("Select Date", "选择日期", "日付を選択", "Seleccionar fecha");
        const std::string todayText = tr("Today", "今天", "今日", "Hoy");
        exportButton_.set_tooltip_text(exportText);
        setAccessibleName(exportButton_, exportText);
        pickButton_.set_tooltip_text(pickText);
        setAccessibleName(pickButton_, pickText);
        todayButton_.set_tooltip_text(todayText);
        setAccessibleName(todayButton_, todayText);
    }

    // Export and date picking share this one job slot. A failure of either is shown as a message
    // and leaves the page as it is.
    void startAction(Task<void> action) {
        actionJob_ = start(std::move(action), [](Result<void> r) {
            if (r.error()) appMessengerKey.showMessage(journalErrorText(describeError(r.error())));
        });
    }

    // My Day on that date, then this page goes (on a later turn: the clicked button is part of it).
    void goToDay(CivilDate day) {
        container_.notifier(dateIsUnspecifiedProvider).set(false);
        container_.notifier(selectedDateProvider).setDate(day);
        // The posted callback takes the router and not this page, which may be gone by the time it
        // runs.
        Router* router = &router_;
        EventLoop::instance().post([router] {
            // With no page beneath the journal there is nothing to go back to, so home is opened
            // instead.
            if (router->canPop()) router->pop();
            else router->goNamed("home");
        });
    }

    Task<void> exportJournal() {
        // A copy taken before the dialog opens, so a feed replaced in the meantime does not
        // matter. The feed may also be null here, during a load or after a failed one.
        const JournalDateBounds bounds = journalDateBounds(feed_.get());
        const auto range = co_await showDateRangeDialog(&body_, bounds.first, bounds.last);
        if (!range) co_return;
        // A local of the coroutine, so it lives across the wait for the copy below.
        TasksOfDayQuery query(database_, container_.read(settingsProvider));
        const std::string message = co_await copyJournalRange(query, range->start, range->end, clipboard_);
        appMessengerKey.showMessage(message);
    }

    Task<void> pickJournalDate() {
        const JournalDateBounds bounds = journalDateBounds(feed_.get());
        const CivilDate anchor = feed_ ? feed_->anchor() : todayInSettingsZone();
        const auto picked = co_await showDatePicker(&body_, {anchor, bounds.first, bounds.last});
        // Replaces the create job and the feed but not the action job, so this coroutine does not
        // cancel itself.
        if (picked) openFeed(*picked);
    }

    ProviderContainer& container_;
    Router& router_;
    AppDatabase& database_;
    SystemClipboard clipboard_;
    DateLocaleNames names_;

    Gtk::Stack body_;
    Gtk::Spinner loading_;
    Gtk::Label failure_;
    Gtk::ScrolledWindow scroller_;
    Gtk::Box column_;
    Gtk::Box actions_{Gtk::ORIENTATION_HORIZONTAL, 0};
    Gtk::Button exportButton_, pickButton_, todayButton_;

    // Null during a first load and after a failed one; listener_ has a meaning only while this is
    // set.
    std::shared_ptr<JournalFeed> feed_;
    std::uint64_t listener_ = 0;
    std::vector<JournalRowSpec> specs_;
    std::size_t anchorRow_ = 0;
    // Item k belongs to specs_[builtBegin_ + k], and builtEnd_ is one past the last built row. A
    // deque, because rows are added at both ends.
    std::deque<JournalBuiltRow> built_;
    std::size_t builtBegin_ = 0, builtEnd_ = 0;
    bool scrollToAnchor_ = false;
    // The column's height before rows were put on top; empty when no such correction is due.
    std::optional<int> shiftFromHeight_;
    sigc::connection textCheck_, scrollFix_;

    // Last, so they stop before anything they use goes.
    Job createJob_;
    Job actionJob_;
};

}  // namespace

// The constructor already starts the first load, so the page made here needs no further call to
// fill itself.
KSV_ROUTE_PAGE(journal, [](const RoutePageContext& c) { return std::make_unique<JournalPage>(c); });

}  // namespace ksv
