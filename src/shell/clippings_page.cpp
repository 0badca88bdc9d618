// The clippings home ("/clippings"): the categories with their live counts (the uncategorised
// clippings first when there are any) in the page shell, "Add Category" in the bar, the empty
// state with both ways in, and "New Clipping", which files the new clipping by rule words.
#include <gtkmm.h>

#include "app/widgets/accessible.hpp"
#include "app/widgets/clipping_category_card.hpp"
#include "app/widgets/shared_widget_css.hpp"
#include "clippings/clipping_catg_dialogs.hpp"
#include "clippings/clipping_providers.hpp"
#include "clippings/new_clipping_dialog.hpp"
#include "platform/logger.hpp"
#include "platform/texts.hpp"
#include "shell/shell_page.hpp"

namespace ksv {

namespace {

// Keeps the latest provider value in list_ and lets renderList turn it into one of four stack
// pages: loading, error, list or empty. Both a provider change and a language change end in
// renderList, which is the one place that picks the visible page.
class ClippingsPage : public ShellPage {
public:
    explicit ClippingsPage(const RoutePageContext& c) : ShellPage(c, {.canPop = true}) {
        ensureSharedWidgetCss();
        addScreenCss(R"(
.ksv-clippings-fab { border-radius: 16px; padding: 12px; background: @ksv_primary; color: @ksv_onPrimary; border: none; }
.ksv-clippings-fab image { color: @ksv_onPrimary; }
.ksv-clippings-muted { color: @ksv_onSurfaceVariant; }
.ksv-clippings-error { color: @ksv_error; }
)");
        // Must come before listen: the listener calls renderList, which switches between stack
        // pages that build() adds.
        build();
        subscription_ = container().listen(
            clippingCatgsProvider,
            [this](const std::optional<AsyncValue<std::vector<ClippingCatg>>>&, const AsyncValue<std::vector<ClippingCatg>>& v) {
                // Stored so that a language change can draw the list again without asking the
                // provider.
                list_ = v;
                renderList();
            },
            [](std::exception_ptr e) { Logger::instance().error("The clipping categories could not be read", e); }, true);
        // build() sets no texts, so this call supplies the first ones. Inside the constructor it
        // runs this class's own override.
        languageChanged();
    }

    // Tells idle calls queued by open() that the page is gone. They share the flag, so it can
    // still be read after the page is destroyed.
    ~ClippingsPage() override { *alive_ = false; }

    std::string title() const override { return tr("Clippings", "摘录", "クリッピング", "Recortes"); }

    void languageChanged() override {
        ShellPage::languageChanged();
        const std::string addCategory = tr("Add Category", "添加分类", "カテゴリを追加", "Añadir categoría");
        const std::string newClipping = tr("New Clipping", "新建摘录", "新しいクリッピング", "Nuevo recorte");
        // This button shows only an icon, so its accessible name and tooltip are the only words
        // that explain it.
        setAccessibleName(addCategory_, addCategory);
        addCategory_.set_tooltip_text(addCategory);
        setAccessibleName(add_, newClipping);
        add_.set_tooltip_text(newClipping);
        emptyText_.set_text(tr("No clippings yet. Create a category first, or add a clipping directly.",
                               "还没有摘录。先创建一个分类，或直接添加摘录。",
                               "まだクリッピングがありません。先にカテゴリを作るか、直接クリッピングを追加してください。",
                               "Aún no hay recortes. Crea primero una categoría o añade un recorte directamente."));
        emptyAddCategory_.set_label(addCategory);
        emptyNewClipping_.set_label(newClipping);
        // The error prefix is translated inside renderList and the card contents are made there,
        // so both are renewed with the language.
        renderList();
    }

private:
    void build() {
        addCategory_.set_image_from_icon_name("folder-new-symbolic", Gtk::ICON_SIZE_BUTTON);
        addCategory_.set_relief(Gtk::RELIEF_NONE);
        addCategory_.signal_clicked().connect([this] { openAddCategory(); });
        actions_.pack_start(addCategory_, Gtk::PACK_SHRINK);
        setActions(actions_);

        spinner_.set_size_request(32, 32);
        error_.set_line_wrap(true);
        error_.get_style_context()->add_class("ksv-clippings-error");
        cards_.set_margin_top(8);
        // Leaves room below the last card, so it can be scrolled clear of the add button floating
        // over the lower corner.
        cards_.set_margin_bottom(88);
        scroller_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
        scroller_.add(cards_);

        emptyIcon_.set_from_icon_name("user-bookmarks-symbolic", Gtk::ICON_SIZE_DIALOG);
        emptyIcon_.set_pixel_size(56);
        emptyIcon_.get_style_context()->add_class("ksv-clippings-muted");
        emptyText_.set_line_wrap(true);
        emptyText_.set_justify(Gtk::JUSTIFY_CENTER);
        emptyText_.set_max_width_chars(48);
        emptyAddCategory_.set_image_from_icon_name("folder-new-symbolic", Gtk::ICON_SIZE_BUTTON);
        // GTK can hide the image of a button that also has a label, depending on the user's
        // settings; this keeps it visible.
        emptyAddCategory_.set_always_show_image(true);
        emptyAddCategory_.get_style_context()->add_class("suggested-action");
        emptyAddCategory_.signal_clicked().connect([this] { openAddCategory(); });
        emptyNewClipping_.set_image_from_icon_name("list-add-symbolic", Gtk::ICON_SIZE_BUTTON);
        emptyNewClipping_.set_always_show_image(true);
        emptyNewClipping_.set_relief(Gtk::RELIEF_NONE);
        emptyNewClipping_.signal_clicked().connect([this] { openNewClipping(); });
        empty_.set_valign(Gtk::ALIGN_CENTER);
        empty_.set_halign(Gtk::ALIGN_CENTER);
        // The order of this list is the order from top to bottom.
        for (Gtk::Widget* w : std::initializer_list<Gtk::Widget*>{&emptyIcon_, &emptyText_, &emptyAddCategory_, &emptyNewClipping_})
            empty_.pack_start(*w, Gtk::PACK_SHRINK);
        emptyAddCategory_.set_halign(Gtk::ALIGN_CENTER);
        emptyNewClipping_.set_halign(Gtk::ALIGN_CENTER);

        // The names are the keys that renderList passes to set_visible_child, so a renamed page
        // must change in both places.
        body_.add(spinner_, "loading");
        body_.add(error_, "error");
        body_.add(scroller_, "list");
        body_.add(empty_, "empty");
        add_.set_image_from_icon_name("list-add-symbolic", Gtk::ICON_SIZE_LARGE_TOOLBAR);
        add_.get_style_context()->add_class("ksv-clippings-fab");
        add_.set_halign(Gtk::ALIGN_END);
        add_.set_valign(Gtk::ALIGN_END);
        add_.set_margin_end(24);
        add_.set_margin_bottom(24);
        add_.signal_clicked().connect([this] { openNewClipping(); });
        overlay_.add(body_);
        // Laid over the whole stack and not inside one page, so "New Clipping" can be reached
        // while loading, after an error and with an empty list too.
        overlay_.add_overlay(add_);
        // A Gtk::Stack switches only to a child that is itself shown, so this has to run before
        // the first renderList.
        overlay_.show_all();
        setBody(overlay_);
        renderShell();
    }

    void renderList() {
        // Tested first, and it returns without touching the cards. If {A, B} is shown, a reload
        // shows the spinner, and when {A, B} comes back the same cards reappear without being
        // rebuilt.
        if (list_.isLoading()) {
            spinner_.start();
            body_.set_visible_child("loading");
            return;
        }
        spinner_.stop();
        if (list_.hasError()) {
            error_.set_text(tr("Error", "错误", "エラー", "Error") + ": " + describeError(list_.error()));
            body_.set_visible_child("error");
            return;
        }
        // The pointer is not tested: past the two returns above, the state is taken to hold a
        // value.
        const std::vector<ClippingCatg>& entries = *list_.valueOrNull();
        std::vector<ClippingCategoryCardContent> contents;
        for (const ClippingCatg& entry : entries) contents.push_back(clippingCategoryCardContent(entry));
        // Cards are rebuilt only when their content differs, so an unchanged list keeps its
        // widgets. On a first, empty result both sides are empty: the rebuild is skipped and the
        // last line still picks "empty".
        if (contents != shownContents_) {
            // get_children returns its own vector, so removing widgets does not disturb the loop.
            // The cards themselves are owned by `cards` and freed by the clear() that follows.
            for (Gtk::Widget* w : cards_.get_children()) cards_.remove(*w);
            cards.clear();
            for (const ClippingCategoryCardContent& content : contents) {
                // A copy for the handler, which outlives `content`: that refers to an element of a
                // vector the next change replaces.
                const std::string route = content.route;
                auto card = std::make_unique<ClippingCategoryCard>(content, [this, route] { open(route); });
                cards_.pack_start(card->widget(), Gtk::PACK_SHRINK);
                cards.push_back(std::move(card));
            }
            shownContents_ = std::move(contents);
        }
        // Tests shownContents_ because `contents` may have been moved from just above; when
        // nothing was rebuilt, the two are equal.
        body_.set_visible_child(shownContents_.empty() ? "empty" : "list");
    }

    // The push runs on a later turn: the card that was pressed goes when the list changes.
    void open(const std::string& route) {
        // Copies both the route, which is a reference into the pressed card's handler, and the
        // shared flag. The flag is checked before `this` is used, so a page destroyed in the
        // meantime is never touched.
        Glib::signal_idle().connect_once([this, route, alive = alive_] {
            if (*alive) router().push(route);
        });
    }

    void runDialog(Task<void> dialog, const char* what) {
        // Owned by the callback, which runs when the dialog ends and may do so after this function
        // has returned.
        std::string label = what;
        // Nothing waits for the detached task, so a failure would pass unnoticed without this log
        // entry. The callback does not capture the page and can run after it is gone.
        start(std::move(dialog), [label](Result<void> r) {
            if (r.error()) Logger::instance().error(label, r.error());
        }).detach();
    }

    void openAddCategory() { runDialog(showAddClippingCategoryDialog(&widget(), database()), "The Add Category sheet failed"); }
    void openNewClipping() {
        runDialog(showNewClippingDialog(&widget(), container(), database(), NewClippingDialogParams{}),
                  "The New Clipping dialog failed");
    }

    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    AsyncValue<std::vector<ClippingCatg>> list_ = AsyncValue<std::vector<ClippingCatg>>::loading();
    // The contents the present cards were built from; it must change together with `cards`, or the
    // comparison in renderList would keep outdated cards.
    std::vector<ClippingCategoryCardContent> shownContents_;
    std::vector<std::unique_ptr<ClippingCategoryCard>> cards;
    ProviderSubscription subscription_;
    Gtk::Box actions_{Gtk::ORIENTATION_HORIZONTAL};
    Gtk::Button addCategory_;
    Gtk::Overlay overlay_;
    Gtk::Stack body_;
    Gtk::Spinner spinner_;
    Gtk::Label error_;
    Gtk::ScrolledWindow scroller_;
    Gtk::Box cards_{Gtk::ORIENTATION_VERTICAL};
    Gtk::Box empty_{Gtk::ORIENTATION_VERTICAL, 12};
    Gtk::Image emptyIcon_;
    Gtk::Label emptyText_;
    Gtk::Button emptyAddCategory_;
    Gtk::Button emptyNewClipping_;
    Gtk::Button add_;
};

}  // namespace

// The class sits in an unnamed namespace, so other files can obtain the page only through this
// factory, never by its type.
KSV_ROUTE_PAGE(clippings, [](const RoutePageContext& c) { return std::make_unique<ClippingsPage>(c); })

}  // namespace ksv
