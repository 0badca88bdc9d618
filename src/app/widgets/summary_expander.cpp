/*
 * Builds an expander whose label is a box with two texts, and keeps the expander's accessible name
 * and description equal to them. The constructor assembles the widgets once; after that the
 * setters change text only. Each setter writes both the visible label and the accessible object,
 * so neither should be bypassed.
 */
#include "app/widgets/summary_expander.hpp"

#include <gtkmm.h>

#include "app/widgets/accessible.hpp"
#include "app/widgets/shared_widget_css.hpp"

namespace ksv {

namespace {

constexpr const char* kSummaryExpanderCss = R"css(
.ksv-summary-expander-title { font-weight: 600; }
.ksv-summary-expander-summary { color: @ksv_onSurfaceVariant; font-size: 0.9em; }
)css";

// Stays false without a screen, so a later expander tries again.
void ensureSummaryExpanderCss() {
    static bool installed = false;
    if (!installed) installed = addScreenCss(kSummaryExpanderCss);
}

}  // namespace

struct SummaryExpander::Parts {
    Gtk::Expander expander;
    Gtk::Box label{Gtk::ORIENTATION_VERTICAL, 2};
    Gtk::Label title;
    Gtk::Label summary;
};

SummaryExpander::SummaryExpander() : parts_(std::make_unique<Parts>()) {
    ensureSharedWidgetCss();
    ensureSummaryExpanderCss();
    auto& p = *parts_;
    p.title.set_xalign(0);
    p.title.get_style_context()->add_class("ksv-summary-expander-title");
    p.summary.set_xalign(0);
    p.summary.set_line_wrap(true);
    p.summary.get_style_context()->add_class("ksv-summary-expander-summary");
    // Set before show_all on the box, so the summary takes no space until setSummary gives it
    // text.
    p.summary.set_no_show_all(true);
    p.label.pack_start(p.title, Gtk::PACK_SHRINK);
    p.label.pack_start(p.summary, Gtk::PACK_SHRINK);
    p.label.show_all();
    p.expander.set_label_widget(p.label);
    p.expander.set_expanded(true);
    p.expander.set_margin_top(4);
    p.expander.show();
}

SummaryExpander::~SummaryExpander() = default;

Gtk::Expander& SummaryExpander::widget() { return parts_->expander; }

void SummaryExpander::add(Gtk::Widget& child) { parts_->expander.add(child); }

void SummaryExpander::setTitle(const std::string& title) {
    parts_->title.set_text(title);
    setAccessibleName(parts_->expander, title);
}

void SummaryExpander::setSummary(const std::string& summary) {
    parts_->summary.set_text(summary);
    parts_->summary.set_visible(!summary.empty());
    // An empty summary clears the description too, so no old text is read out.
    if (auto acc = parts_->expander.get_accessible()) acc->set_description(summary);
}

}  // namespace ksv
