// The log screen (the route at kLogViewerPath, reached by its path only): every entry the process
// logger holds, newest at the bottom, following new ones as they are logged, with a level filter
// and a copy of the whole log for a bug report. LogViewerController decides what is shown; this
// file only renders it, one row per entry, added and taken away in place.
#include <gtkmm.h>

#include <any>
#include <deque>

#include "app/app_messenger.hpp"
#include "app/app_providers.hpp"
#include "app/log_viewer_controller.hpp"
#include "app/route_page.hpp"
#include "app/route_table.hpp"
#include "app/widgets/accessible.hpp"
#include "app/widgets/shared_widget_css.hpp"
#include "platform/clipboard.hpp"
#include "platform/provider.hpp"
#include "platform/texts.hpp"

namespace ksv {

namespace {

void ensureLogViewerCss() {
    static bool added = false;
    if (added) return;
    added = addScreenCss(
        ".ksv-log-time { font-family: monospace; }\n"
        ".ksv-log-level { font-weight: bold; }\n"
        ".ksv-log-level-trace, .ksv-log-level-debug { color: @ksv_outline; }\n"
        ".ksv-log-level-info { color: @ksv_primary; }\n"
        ".ksv-log-level-warning { color: @ksv_tertiary; }\n"
        ".ksv-log-level-error { color: @ksv_error; }\n"
        "list.ksv-log-list row { padding: 2px 12px; }\n");
}

const char* levelClass(LogLevel level) {
    switch (level) {
        case LogLevel::trace: return "ksv-log-level-trace";
        case LogLevel::debug: return "ksv-log-level-debug";
        case LogLevel::info: return "ksv-log-level-info";
        case LogLevel::warning: return "ksv-log-level-warning";
        case LogLevel::error: return "ksv-log-level-error";
    }
    return "ksv-log-level-info";
}

Logger& loggerOf(const RoutePageContext& c) {
    // The navigation may name the logger to show; the program's own otherwise.
    if (const auto* passed = std::any_cast<Logger*>(&c.location.extra); passed && *passed) return **passed;
    if (Logger* provided = c.container.read(loggerProvider)) return *provided;
    return Logger::instance();
}

// One entry: its time, its level and its message with the error's text. Only text: the row takes
// no focus, so Tab walks the screen's controls and not hundreds of rows.
class LogRowView : public Gtk::ListBoxRow {
public:
    explicit LogRowView(LogEntry entry) : entry_(std::move(entry)) {
        set_activatable(false);
        set_selectable(false);
        set_can_focus(false);
        time_.get_style_context()->add_class("ksv-log-time");
        time_.get_style_context()->add_class("dim-label");
        time_.set_valign(Gtk::ALIGN_START);
        time_.set_text(logEntryTimeText(entry_));
        level_.get_style_context()->add_class("ksv-log-level");
        level_.get_style_context()->add_class(levelClass(entry_.level));
        level_.set_valign(Gtk::ALIGN_START);
        level_.set_xalign(0);
        level_.set_width_chars(11);
        message_.set_xalign(0);
        message_.set_line_wrap(true);
        message_.set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
        message_.set_text(logEntryMessageText(entry_));
        box_.pack_start(time_, Gtk::PACK_SHRINK);
        box_.pack_start(level_, Gtk::PACK_SHRINK);
        box_.pack_start(message_, Gtk::PACK_EXPAND_WIDGET);
        add(box_);
        render();
        show_all();
    }
    void render() {
        const std::string level = logLevelText(entry_.level);
        level_.set_text(level);
        setAccessibleName(*this, time_.get_text() + " " + level + " " + message_.get_text());
    }

private:
    LogEntry entry_;
    Gtk::Box box_{Gtk::ORIENTATION_HORIZONTAL, 12};
    Gtk::Label time_;
    Gtk::Label level_;
    Gtk::Label message_;
};

// The rows take no focus, and Tab passes over the list: a plain list box takes a Tab into rows
// that cannot be focused and keeps it there, with nothing focused.
class LogRowList : public Gtk::ListBox {
protected:
    bool on_focus(Gtk::DirectionType) override { return false; }
};

constexpr LogLevelFilter kFilterChoices[] = {LogLevelFilter::all, LogLevelFilter::info, LogLevelFilter::warning,
                                             LogLevelFilter::error};

class LogViewerPage final : public RoutePage {
public:
    explicit LogViewerPage(const RoutePageContext& c) : controller_(loggerOf(c).recent()) {
        ensureSharedWidgetCss();
        ensureLogViewerCss();
        root_.set_name("log-viewer-page");
        // The controls over the list: the level choice, then the copy.
        bar_.set_border_width(8);
        filterBox_.get_style_context()->add_class("linked");
        for (LogLevelFilter choice : kFilterChoices) {
            auto* b = Gtk::manage(filterButtons_.empty() ? new Gtk::RadioButton() : new Gtk::RadioButton(group_));
            if (filterButtons_.empty()) group_ = b->get_group();
            b->set_mode(false);
            b->signal_toggled().connect([this, b, choice] {
                if (b->get_active() && !rendering_) chooseFilter(choice);
            });
            filterButtons_.push_back(b);
            filterBox_.pack_start(*b, Gtk::PACK_SHRINK);
        }
        bar_.pack_start(levelCaption_, Gtk::PACK_SHRINK);
        bar_.pack_start(filterBox_, Gtk::PACK_SHRINK);
        copy_.set_image_from_icon_name("edit-copy-symbolic", Gtk::ICON_SIZE_BUTTON);
        copy_.set_always_show_image(true);
        copy_.signal_clicked().connect([this] { copyLog(); });
        bar_.pack_end(copy_, Gtk::PACK_SHRINK);
        root_.pack_start(bar_, Gtk::PACK_SHRINK);
        root_.pack_start(separator_, Gtk::PACK_SHRINK);

        earlier_.set_relief(Gtk::RELIEF_NONE);
        earlier_.set_halign(Gtk::ALIGN_CENTER);
        earlier_.signal_clicked().connect([this] { showEarlier(); });
        earlier_.set_no_show_all(true);
        empty_.get_style_context()->add_class("dim-label");
        empty_.set_margin_top(24);
        empty_.set_no_show_all(true);
        list_.set_selection_mode(Gtk::SELECTION_NONE);
        list_.set_can_focus(false);
        list_.get_style_context()->add_class("ksv-log-list");
        content_.pack_start(earlier_, Gtk::PACK_SHRINK);
        content_.pack_start(list_, Gtk::PACK_SHRINK);
        content_.pack_start(empty_, Gtk::PACK_SHRINK);
        scroller_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
        // A stop of its own after the controls, so Page Up, Page Down and Ctrl+Home or Ctrl+End
        // scroll the log from the keyboard (the rows take no focus).
        scroller_.set_can_focus(true);
        scroller_.add(content_);
        root_.pack_start(scroller_, Gtk::PACK_EXPAND_WIDGET);

        // Following the newest entry: the view stays at the bottom while the user leaves it
        // there; scrolled up, it stays where it was when an entry comes.
        auto adjustment = scroller_.get_vadjustment();
        adjustment->signal_value_changed().connect([this] {
            if (!settling_) following_ = atBottom();
        });
        adjustment->signal_changed().connect([this] {
            if (following_) keepAtBottom();
        });

        fillRows();
        renderTexts();
        root_.show_all();
        root_.signal_map().connect([this] {
            if (focusGiven_) return;
            focusGiven_ = true;
            filterButtons_.front()->grab_focus();
        });
        entries_ = loggerOf(c).entries().listen([this](const LogEntry& entry) { entryLogged(entry); });
    }

    Gtk::Widget& widget() override { return root_; }
    std::string title() const override { return routeTitle(""); }
    void languageChanged() override {
        renderTexts();
        for (auto& row : rows_) row->render();
    }

private:
    void renderTexts() {
        rendering_ = true;
        levelCaption_.set_text(tr("Level", "级别", "レベル", "Nivel"));
        for (std::size_t i = 0; i < filterButtons_.size(); ++i) {
            filterButtons_[i]->set_label(logLevelFilterText(kFilterChoices[i]));
            if (kFilterChoices[i] == controller_.filter()) filterButtons_[i]->set_active(true);
        }
        rendering_ = false;
        const std::string copyText = tr("Copy Log", "复制日志", "ログをコピー", "Copiar registro");
        copy_.set_label(copyText);
        setAccessibleName(copy_, copyText);
        setAccessibleName(scroller_, tr("Log entries", "日志条目", "ログの項目", "Entradas del registro"));
        renderCounts();
    }

    // What depends on the number of entries: the earlier rows' button, the empty text, the copy.
    void renderCounts() {
        const std::size_t earlier = controller_.earlierCount();
        earlier_.set_visible(earlier > 0);
        if (earlier > 0) {
            const std::string text = tr("Show Earlier Entries", "显示更早的条目", "以前の項目を表示", "Mostrar entradas anteriores") +
                                     " (" + std::to_string(earlier) + ")";
            earlier_.set_label(text);
            setAccessibleName(earlier_, text);
        }
        if (controller_.rows().empty()) {
            empty_.set_text(controller_.empty()
                                ? tr("The log is empty.", "日志为空。", "ログは空です。", "El registro está vacío.")
                                : tr("No entries at this level.", "此级别没有条目。", "このレベルの項目はありません。",
                                     "No hay entradas de este nivel."));
            setAccessibleName(empty_, empty_.get_text());
        }
        empty_.set_visible(controller_.rows().empty());
        // Nothing to copy is not offered.
        copy_.set_sensitive(!controller_.empty());
    }

    void fillRows() {
        for (auto& row : rows_) list_.remove(*row);
        rows_.clear();
        for (const LogRow& row : controller_.rows()) appendRow(row);
    }

    void appendRow(const LogRow& row) {
        auto view = std::make_unique<LogRowView>(row.entry);
        list_.append(*view);
        rows_.push_back(std::move(view));
    }

    void dropTopRow() {
        if (rows_.empty()) return;
        list_.remove(*rows_.front());
        rows_.pop_front();
    }

    void chooseFilter(LogLevelFilter filter) {
        if (!controller_.setFilter(filter)) return;
        following_ = true;
        fillRows();
        renderCounts();
    }

    void entryLogged(const LogEntry& entry) {
        const bool follow = following_ || atBottom();
        const LogViewerController::Added added = controller_.add(entry);
        for (std::size_t i = 0; i < added.droppedAtTop; ++i) dropTopRow();
        if (added.appended) appendRow(controller_.rows().back());
        following_ = follow;
        renderCounts();
    }

    void showEarlier() {
        const std::size_t added = controller_.showEarlier();
        // The new rows go on top, the newest of them nearest to the rows already shown.
        for (std::size_t i = added; i > 0; --i) {
            auto view = std::make_unique<LogRowView>(controller_.rows()[i - 1].entry);
            list_.insert(*view, 0);
            rows_.push_front(std::move(view));
        }
        following_ = false;
        renderCounts();
        // The button leaves with the last earlier entry; the focus stays on the list's controls.
        if (!earlier_.get_visible()) filterButtons_.front()->grab_focus();
    }

    void copyLog() {
        clipboard_.setText(controller_.copyText());
        appMessengerKey.showMessage(tr("Log copied to clipboard", "日志已复制到剪贴板", "ログをクリップボードにコピーしました",
                                       "Registro copiado al portapapeles"));
    }

    bool atBottom() const {
        auto adjustment = scroller_.get_vadjustment();
        return adjustment->get_value() + adjustment->get_page_size() >= adjustment->get_upper() - 4;
    }

    void keepAtBottom() {
        auto adjustment = scroller_.get_vadjustment();
        settling_ = true;
        adjustment->set_value(adjustment->get_upper() - adjustment->get_page_size());
        settling_ = false;
    }

    LogViewerController controller_;
    Gtk::Box root_{Gtk::ORIENTATION_VERTICAL, 0};
    Gtk::Box bar_{Gtk::ORIENTATION_HORIZONTAL, 8};
    Gtk::Label levelCaption_;
    Gtk::Box filterBox_{Gtk::ORIENTATION_HORIZONTAL, 0};
    Gtk::RadioButton::Group group_;
    std::vector<Gtk::RadioButton*> filterButtons_;
    Gtk::Button copy_;
    Gtk::Separator separator_;
    Gtk::ScrolledWindow scroller_;
    Gtk::Box content_{Gtk::ORIENTATION_VERTICAL, 0};
    Gtk::Button earlier_;
    LogRowList list_;
    Gtk::Label empty_;
    // The rows in list order; declared after the list, so they go first and leave it.
    std::deque<std::unique_ptr<LogRowView>> rows_;
    SystemClipboard clipboard_;
    Subscription entries_;
    bool rendering_ = false;
    bool following_ = true;
    bool settling_ = false;
    bool focusGiven_ = false;
};

// The log viewer is the one route without a name; its page is registered under the empty name.
[[maybe_unused]] const bool kLogViewerPageRegistered =
    (registerRoutePage(std::string(), [](const RoutePageContext& c) { return std::make_unique<LogViewerPage>(c); }),
     true);

}  // namespace

}  // namespace ksv
