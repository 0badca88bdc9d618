// The Resolve Conflict page ("syncResolve", "/me/sync-resolve/:type/:uuid"): the cloud and local
// versions of one record side by side (for tasks, the fields that differ), and the two choices.
// The rules are ResolveConflictPageState's; this file only renders its view. A route whose type
// names no resolvable kind gets no page here, so the root shows its "Unknown type" page.
#include <glibmm/main.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/frame.h>
#include <gtkmm/grid.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/spinner.h>
#include <gtkmm/stack.h>
#include <gtkmm/stylecontext.h>

#include <memory>

#include "app/route_page.hpp"
#include "app/route_table.hpp"
#include "app/widgets/accessible.hpp"
#include "app/widgets/confirm_dialog.hpp"
#include "platform/async.hpp"
#include "platform/logger.hpp"
#include "platform/provider.hpp"
#include "sync/resolve_conflict_page_state.hpp"
#include "sync/sync_repository.hpp"

namespace ksv {

namespace {

// Adds the page's style classes to the default screen. The static flag lets this happen once per
// process, since every further page would otherwise stack another provider with the same rules.
void installResolveConflictCss() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    auto css = Gtk::CssProvider::create();
    css->load_from_data(R"(
.ksv-resolve-card { background-color: @ksv_surfaceContainerHigh; border-radius: 12px; padding: 12px; }
.ksv-resolve-card-title { font-weight: bold; }
.ksv-resolve-muted { color: @ksv_onSurfaceVariant; }
.ksv-resolve-info { background-color: @ksv_secondaryContainer; color: @ksv_onSecondaryContainer; border-radius: 12px; padding: 12px; }
.ksv-resolve-info label, .ksv-resolve-info image { color: @ksv_onSecondaryContainer; }
.ksv-resolve-error { background-color: @ksv_errorContainer; color: @ksv_onErrorContainer; border-radius: 12px; padding: 12px; }
.ksv-resolve-error label, .ksv-resolve-error image { color: @ksv_onErrorContainer; }
)");
    // One step above the application priority, so these rules win over providers added at exactly
    // that priority.
    if (auto screen = Gdk::Screen::get_default())
        Gtk::StyleContext::add_provider_for_screen(screen, css, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
}

// The zero xalign keeps the text at the left edge when the label is given more width than it
// needs; GTK would centre it. The label is managed, so the caller must pack it into a container
// that then owns it.
Gtk::Label* resolveLabel(const std::string& text, bool wrap = true) {
    auto* l = Gtk::manage(new Gtk::Label(text));
    l->set_line_wrap(wrap);
    l->set_xalign(0);
    l->set_selectable(false);
    return l;
}

// One differing field: its label, then "Local" and "Cloud" with their texts in two equal halves.
class ConflictDiffCard : public Gtk::Box {
public:
    // The texts are copied into labels once. A changed value or language needs a new card, which
    // renderContent makes on each render.
    explicit ConflictDiffCard(const ConflictFieldDiff& diff) : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8) {
        get_style_context()->add_class("ksv-resolve-card");
        auto* title = resolveLabel(diff.label);
        title->get_style_context()->add_class("ksv-resolve-card-title");
        pack_start(*title, Gtk::PACK_SHRINK);
        auto* halves = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 16));
        halves->set_homogeneous(true);
        halves->pack_start(*side(localLabelText(), diff.local), Gtk::PACK_EXPAND_WIDGET);
        halves->pack_start(*side(cloudLabelText(), diff.cloud), Gtk::PACK_EXPAND_WIDGET);
        pack_start(*halves, Gtk::PACK_SHRINK);
        setAccessibleName(*this, diff.label);
    }

private:
    static Gtk::Box* side(const std::string& label, const std::string& text) {
        auto* box = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 0));
        // The box has no spacing, so the trailing space is what separates the caption from the
        // value. The caption does not wrap and sits at the top, so it stays beside the first line
        // of a long value.
        auto* caption = resolveLabel(label + " ", false);
        caption->get_style_context()->add_class("ksv-resolve-muted");
        caption->set_valign(Gtk::ALIGN_START);
        box->pack_start(*caption, Gtk::PACK_SHRINK);
        box->pack_start(*resolveLabel(text), Gtk::PACK_EXPAND_WIDGET);
        return box;
    }
};

// A message in the theme's colours for information or for errors, led by its icon.
class ConflictMessageBanner : public Gtk::Box {
public:
    ConflictMessageBanner(const std::string& message, bool isError) : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 12) {
        get_style_context()->add_class(isError ? "ksv-resolve-error" : "ksv-resolve-info");
        auto* icon = Gtk::manage(new Gtk::Image());
        icon->set_from_icon_name(isError ? "dialog-error-symbolic" : "dialog-information-symbolic",
                                 Gtk::ICON_SIZE_LARGE_TOOLBAR);
        // Keeps the icon beside the first line when the message wraps over several.
        icon->set_valign(Gtk::ALIGN_START);
        pack_start(*icon, Gtk::PACK_SHRINK);
        pack_start(*resolveLabel(message), Gtk::PACK_EXPAND_WIDGET);
    }
};

Gtk::Label* resolveCentredText(const std::string& text) {
    auto* l = Gtk::manage(new Gtk::Label(text));
    l->set_line_wrap(true);
    l->set_justify(Gtk::JUSTIFY_CENTER);
    l->set_halign(Gtk::ALIGN_CENTER);
    l->set_valign(Gtk::ALIGN_CENTER);
    l->set_margin_top(24);
    return l;
}

// The configured repository, waited for at most 10 seconds.
Task<std::shared_ptr<SyncRepository>> configuredResolveRepository(ProviderContainer& container) {
    try {
        // The co_await must stay inside the try block: handing the task on unawaited would let the
        // timeout surface outside it. Failures other than TimeoutError pass through unchanged.
        co_return co_await withTimeout(container.future(syncRepositoryProvider), std::chrono::seconds(10),
                                       SyncRepository::kNotConnectedText);
    } catch (const TimeoutError&) {
        throw StateError(SyncRepository::kNotConnectedText);
    }
}

// Connects the widgets to a shared ResolveConflictPageState. Clicks start an operation on the
// state, the state reports back through the hooks, and render() redraws everything from its view,
// so no widget holds a truth of its own. The state can outlive the page, so the hooks that use the
// page look at the shared alive_ flag before they touch it.
class ResolveConflictPage final : public RoutePage {
public:
    ResolveConflictPage(const RoutePageContext& context, SyncRecordType type, Uuid uuid)
        : router_(context.router), serial_(context.location.serial), root_(Gtk::ORIENTATION_VERTICAL, 0),
          buttons_(Gtk::ORIENTATION_HORIZONTAL, 12) {
        installResolveConflictCss();
        // The hook keeps a pointer to the container, not a reference to the context, which is a
        // parameter of this constructor. The container must outlive every call of the hook.
        ProviderContainer* container = &context.container;
        ResolveConflictPageState::Hooks hooks;
        hooks.repository = [container] { return configuredResolveRepository(*container); };
        // The flag is copied into the hook so that it can still be read when the page is gone; the
        // dialog then gets no parent, and root_ is not touched.
        hooks.confirm = [this, alive = alive_](std::string title, std::string message,
                                               std::string confirm) -> Task<bool> {
            ConfirmDialogOptions options;
            options.style = ConfirmStyle::suggested;
            const std::optional<bool> answer = co_await showConfirmDialog(
                *alive ? &root_ : nullptr, std::move(title), std::move(message), std::move(confirm), options);
            // A dialog that ends without an answer counts as a refusal.
            co_return answer.value_or(false);
        };
        hooks.onChange = [this, alive = alive_] {
            if (*alive) render();
        };
        // The argument is ignored: the page closes in the same way for either value.
        hooks.onClose = [this, alive = alive_](bool) {
            if (*alive) close();
        };
        state_ = std::make_shared<ResolveConflictPageState>(type, uuid, context.database, std::move(hooks));
        // The order matters. render() needs state_ and the children that build() puts into the
        // buttons, and load() may call onChange, which renders again, so it starts last.
        build();
        render();
        run(state_->load());
    }

    ~ResolveConflictPage() override {
        *alive_ = false;
        state_->markClosed();
    }

    Gtk::Widget& widget() override { return root_; }
    std::string title() const override { return resolveConflictTitleText(); }
    void languageChanged() override {
        // The texts are fetched anew on each render, so a redraw is enough to change the language
        // and nothing has to be loaded again.
        render();
    }

private:
    void build() {
        spinner_.set_halign(Gtk::ALIGN_CENTER);
        spinner_.set_valign(Gtk::ALIGN_CENTER);
        spinner_.set_size_request(32, 32);
        stack_.add(spinner_, "loading");
        failure_.set_line_wrap(true);
        failure_.set_justify(Gtk::JUSTIFY_CENTER);
        stack_.add(failure_, "failed");
        content_.set_orientation(Gtk::ORIENTATION_VERTICAL);
        content_.set_spacing(12);
        content_.set_border_width(16);
        // Without horizontal scrolling the content is held to the page's width, which makes long
        // labels wrap; only the height scrolls.
        scroller_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
        scroller_.add(content_);
        stack_.add(scroller_, "ready");
        root_.pack_start(stack_, Gtk::PACK_EXPAND_WIDGET);

        buttons_.set_homogeneous(true);
        buttons_.set_border_width(16);
        setUpChoice(upload_, uploadIcon_, uploadSpinner_, "go-up-symbolic");
        setUpChoice(download_, downloadIcon_, downloadSpinner_, "go-down-symbolic");
        buttons_.pack_start(upload_, Gtk::PACK_EXPAND_WIDGET);
        buttons_.pack_start(download_, Gtk::PACK_EXPAND_WIDGET);
        root_.pack_end(buttons_, Gtk::PACK_SHRINK);
        // Capturing the bare page is enough here, because the buttons are its members and their
        // handlers go with them. The running operation is kept alive by run(), not by the page.
        upload_.signal_clicked().connect([this] { run(state_->localOverridesCloud()); });
        download_.signal_clicked().connect([this] { run(state_->cloudOverridesLocal()); });
        // This must come before the first render(): a Gtk::Stack switches only to a child that is
        // visible, and show_all also shows both the icon and the spinner of each button, one of
        // which renderChoice then hides.
        root_.show_all();
    }

    // Lays out a button as icon, spinner and an empty label. renderChoice finds the label as the
    // last child, so anything added to the box must go before it.
    static void setUpChoice(Gtk::Button& button, Gtk::Image& icon, Gtk::Spinner& spinner, const char* iconName) {
        auto* inner = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8));
        inner->set_halign(Gtk::ALIGN_CENTER);
        icon.set_from_icon_name(iconName, Gtk::ICON_SIZE_BUTTON);
        spinner.set_size_request(16, 16);
        inner->pack_start(icon, Gtk::PACK_SHRINK);
        inner->pack_start(spinner, Gtk::PACK_SHRINK);
        inner->pack_start(*Gtk::manage(new Gtk::Label()), Gtk::PACK_SHRINK);
        button.add(*inner);
    }

    static void renderChoice(Gtk::Button& button, Gtk::Image& icon, Gtk::Spinner& spinner, const std::string& text,
                             bool running, bool enabled) {
        // Relies on setUpChoice having run for this button; without its box there would be no
        // child to cast and the next line would use a null pointer.
        auto* inner = dynamic_cast<Gtk::Box*>(button.get_child());
        auto children = inner->get_children();
        if (auto* label = dynamic_cast<Gtk::Label*>(children.back())) label->set_text(text);
        setAccessibleName(button, text);
        // The icon and the spinner take turns in the same place, so exactly one of them shows.
        icon.set_visible(!running);
        spinner.set_visible(running);
        if (running) spinner.start(); else spinner.stop();
        button.set_sensitive(enabled);
    }

    // Chooses one of three stack pages. Loading comes first, then a missing cloud record, which is
    // the only case where an error fills the page. Once the cloud record is there, an error
    // appears as a banner above the content, so a failed choice does not hide the comparison.
    void render() {
        const ResolveConflictView& v = state_->view();
        if (v.loading) {
            spinner_.start();
            stack_.set_visible_child("loading");
        } else if (!v.cloud) {
            spinner_.stop();
            // The general text stands in when the view has no cloud record and no error either.
            failure_.set_text(v.error.value_or(failedToFetchCloudText()));
            stack_.set_visible_child("failed");
        } else {
            spinner_.stop();
            renderContent(v);
            stack_.set_visible_child("ready");
        }
        // One flag governs both buttons, so while the view is busy neither can start a second
        // operation; the spinner still shows only on the choice that is running.
        const bool enabled = !v.busy();
        renderChoice(upload_, uploadIcon_, uploadSpinner_, localOverridesCloudText(), v.uploading, enabled);
        renderChoice(download_, downloadIcon_, downloadSpinner_, cloudOverridesLocalText(), v.downloading, enabled);
    }

    // Rebuilds the content from nothing on each call. It reads v.cloud unchecked, so it may be
    // called only after render() has found the cloud record present.
    void renderContent(const ResolveConflictView& v) {
        // get_children() returns a vector of its own, so removing children does not disturb the
        // loop. Without this step each render would add its cards below the old ones.
        for (Gtk::Widget* child : content_.get_children()) {
            content_.remove(*child);
            delete child;
        }
        if (v.info) content_.pack_start(*Gtk::manage(new ConflictMessageBanner(*v.info, false)), Gtk::PACK_SHRINK);
        if (v.error) content_.pack_start(*Gtk::manage(new ConflictMessageBanner(*v.error, true)), Gtk::PACK_SHRINK);
        // Null when the cloud record is of another kind than a task, for which no fields are
        // compared; the two choices below stay in place.
        const auto* cloudTask = std::get_if<TaskModel>(&v.cloud->record);
        if (!cloudTask) {
            content_.pack_start(*resolveCentredText(diffsNotSupportedText()), Gtk::PACK_SHRINK);
        } else if (const auto* localTask = v.local ? std::get_if<TaskModel>(&*v.local) : nullptr) {
            // Local goes first and cloud second. Both have the same type, so swapping them would
            // still compile.
            const std::vector<ConflictFieldDiff> diffs = taskConflictDiffs(*localTask, *cloudTask);
            if (diffs.empty()) content_.pack_start(*resolveCentredText(noDifferencesText()), Gtk::PACK_SHRINK);
            for (const auto& diff : diffs) content_.pack_start(*Gtk::manage(new ConflictDiffCard(diff)), Gtk::PACK_SHRINK);
        } else {
            // Reached when the cloud holds a task but the local side is absent or not a task, so
            // there is nothing to compare it with.
            content_.pack_start(*resolveCentredText(localLabelText() + ": —"), Gtk::PACK_SHRINK);
        }
        // New GTK 3 widgets start hidden. Only content_ is shown here, since show_all on root_
        // would bring back the icon or spinner that renderChoice hid.
        content_.show_all();
    }

    // Starts an operation that nobody awaits, so an exception that leaves it ends in the log; what
    // the user sees of a failure comes from the view.
    void run(Task<void> operation) {
        // The state outlives the page while an operation still runs; it does nothing more once
        // marked closed.
        start(std::move(operation), [keep = state_](Result<void> r) {
            if (r.error()) Logger::instance().error("Resolving a sync conflict failed", r.error());
        }).detach();
    }

    void close() {
        // The serial tells this page from others on the router. If this page has serial 5 and one
        // with 7 now lies on top, popping would remove the wrong page, so nothing happens. The
        // depth is tested first because current() is asked only when there is an entry.
        const bool shown = router_.depth() > 0 && router_.current().serial == serial_;
        if (!shown) return;
        // Without a page to go back to, as when this one is the only entry, the router goes to the
        // root route instead.
        if (router_.canPop())
            router_.pop();
        else
            router_.go("/");
    }

    // Held by reference, so the router must outlive the page.
    Router& router_;
    std::size_t serial_;
    // Shared with the hooks, which may read it after the page is destroyed; a plain member would
    // be gone by then.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::shared_ptr<ResolveConflictPageState> state_;
    Gtk::Box root_;
    Gtk::Stack stack_;
    Gtk::Spinner spinner_;
    Gtk::Label failure_;
    Gtk::ScrolledWindow scroller_;
    Gtk::Box content_;
    Gtk::Box buttons_;
    Gtk::Button upload_, download_;
    Gtk::Image uploadIcon_, downloadIcon_;
    Gtk::Spinner uploadSpinner_, downloadSpinner_;
};

std::unique_ptr<RoutePage> makeResolveConflictPage(const RoutePageContext& c) {
    // A missing parameter is passed on as empty text, because at() would throw for it. Both values
    // are decoded before the check, so a page is built only from a known type and a readable uuid.
    const auto type = syncRecordTypeFromRoute(c.location.params.count("type") ? c.location.params.at("type") : "");
    const auto uuid = decodeRouteId(c.location.params.count("uuid") ? c.location.params.at("uuid") : "");
    // The root's own page says "Unknown type" or that the record id does not read.
    if (!type || !uuid) return nullptr;
    return std::make_unique<ResolveConflictPage>(c, *type, *uuid);
}

}  // namespace

KSV_ROUTE_PAGE(syncResolve, makeResolveConflictPage);

}  // namespace ksv
