// The page of the route "license": the packages the program is built from, each leading to its
// licence text on a detail view inside the page (Back returns to the list), and the credits of
// the bundled background images.
#include <gtkmm.h>

#include <map>

#include "app/app_messenger.hpp"
#include "app/route_page.hpp"
#include "app/settings/package_licenses.hpp"
#include "app/settings/product_links.hpp"
#include "app/widgets/accessible.hpp"
#include "platform/clipboard.hpp"
#include "platform/texts.hpp"

namespace ksv {

namespace {

// Makes a left-aligned label that wraps at words, and inside a word where one is longer than the
// line, so a long address cannot widen the page. The label is managed: the container it is packed
// into owns it. A null styleClass leaves the default style.
Gtk::Label* licenceLabel(const std::string& text, const char* styleClass = nullptr) {
    auto* l = Gtk::manage(new Gtk::Label(text));
    l->set_xalign(0);
    l->set_line_wrap(true);
    l->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
    if (styleClass) l->get_style_context()->add_class(styleClass);
    return l;
}

// shown_ tells which view is open: null for the list, otherwise the package on the detail view.
// title(), handleBack() and languageChanged() all read it, so it has to change before
// titleChanged() is called.
class LicensesPage final : public RoutePage {
public:
    explicit LicensesPage(const RoutePageContext&) {
        root_.set_name("licenses-page");
        root_.add(listScroller_, "list");
        root_.add(detailScroller_, "detail");
        listScroller_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
        detailScroller_.set_policy(Gtk::POLICY_AUTOMATIC, Gtk::POLICY_AUTOMATIC);
        listScroller_.add(list_);
        detailScroller_.add(detail_);
        list_.set_selection_mode(Gtk::SELECTION_NONE);
        detail_.set_border_width(16);
        // The button pressed goes out of sight with the list; the focus must stay inside the
        // window so that Escape and Alt+Left still reach the root.
        detailScroller_.set_can_focus(true);
        detail_.set_spacing(8);
        build();
        // A Gtk::Stack switches only to a child that is itself visible, so everything is shown
        // before the list is chosen.
        root_.show_all();
        root_.set_visible_child("list");
    }

    Gtk::Widget& widget() override { return root_; }
    // The detail view is titled with its package's name.
    std::string title() const override {
        if (shown_) return shown_->name;
        return tr("Open Source Licenses", "开源许可", "オープンソースライセンス", "Licencias de código abierto");
    }
    // Labels are made with their translated text, so both views are built anew. The list comes
    // first, also while the detail view is open: rowOf_ then holds the new buttons when Back looks
    // for one.
    void languageChanged() override {
        build();
        if (shown_) showDetail(*shown_);
    }
    // Returns true when it has closed the detail view itself, and false on the list, where leaving
    // the page is up to the caller. The focus goes back to the row the user came from, looked up
    // by package because a change of language may have replaced the button meanwhile.
    bool handleBack() override {
        if (!shown_) return false;
        const PackageLicenseInfo* was = shown_;
        shown_ = nullptr;
        titleChanged();
        root_.set_visible_child("list");
        if (auto it = rowOf_.find(was); it != rowOf_.end()) it->second->grab_focus();
        return true;
    }

private:
    // Fills the list from nothing. The old rows are managed and go when they are removed, so
    // rowOf_ is emptied with them and keeps no pointer to a dead button. The package pointers stay
    // usable as keys across builds because they point into the table that packageLicenses()
    // returns by reference.
    void build() {
        for (auto* child : list_.get_children()) list_.remove(*child);
        rowOf_.clear();
        for (const PackageLicenseInfo* p : listedPackages(packageLicenses())) {
            auto* button = Gtk::manage(new Gtk::Button());
            button->set_relief(Gtk::RELIEF_NONE);
            auto* box = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8));
            auto* text = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 2));
            text->pack_start(*licenceLabel(p->name), Gtk::PACK_SHRINK);
            text->pack_start(*licenceLabel(packageSubtitle(*p), "dim-label"), Gtk::PACK_SHRINK);
            box->pack_start(*text, Gtk::PACK_EXPAND_WIDGET);
            auto* chevron = Gtk::manage(new Gtk::Image());
            chevron->set_from_icon_name("go-next-symbolic", Gtk::ICON_SIZE_BUTTON);
            box->pack_end(*chevron, Gtk::PACK_SHRINK);
            button->add(*box);
            setAccessibleName(*button, p->name);
            button->signal_clicked().connect([this, p] { showDetail(*p); });
            rowOf_[p] = button;
            list_.append(*button);
        }
        auto* heading = licenceLabel(tr("Image Sources", "图片来源", "画像の出典", "Fuentes de las imágenes"), "title");
        heading->set_margin_top(12);
        heading->set_margin_start(8);
        list_.append(*heading);
        for (const auto& credit : imageCredits()) list_.append(*creditRow(credit));
        list_.show_all();
    }

    // Builds one credit: the label at the left, author and address in the middle, a copy button at
    // the right. The caller has to put the returned row into a container, which then owns it.
    Gtk::Widget* creditRow(const ImageCredit& credit) {
        auto* row = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8));
        row->set_border_width(8);
        auto* label = licenceLabel(credit.label);
        label->set_size_request(68, -1);
        // A limit of two lines works only on a label that both wraps and ellipsizes;
        // licenceLabel() has turned the wrapping on.
        label->set_lines(2);
        label->set_ellipsize(Pango::ELLIPSIZE_END);
        auto attrs = Pango::AttrList();
        auto weight = Pango::Attribute::create_attr_weight(Pango::Weight(600));
        attrs.insert(weight);
        label->set_attributes(attrs);
        row->pack_start(*label, Gtk::PACK_SHRINK);
        auto* texts = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 2));
        texts->pack_start(*licenceLabel(imageCreditText(credit)), Gtk::PACK_SHRINK);
        auto* address = licenceLabel(credit.address, "dim-label");
        address->set_lines(2);
        address->set_ellipsize(Pango::ELLIPSIZE_END);
        texts->pack_start(*address, Gtk::PACK_SHRINK);
        row->pack_start(*texts, Gtk::PACK_EXPAND_WIDGET);
        auto* copy = Gtk::manage(new Gtk::Button());
        copy->set_relief(Gtk::RELIEF_NONE);
        copy->set_image_from_icon_name("edit-copy-symbolic", Gtk::ICON_SIZE_SMALL_TOOLBAR);
        const std::string name = tr("Copy", "复制", "コピー", "Copiar") + " " + credit.label;
        setAccessibleName(*copy, name);
        copy->set_tooltip_text(name);
        // The handler keeps its own copy of the address and does not depend on the credit it was
        // built from.
        const std::string value = credit.address;
        copy->signal_clicked().connect([this, value] { copyLinkToClipboard(clipboard_, value); });
        row->pack_end(*copy, Gtk::PACK_SHRINK);
        return row;
    }

    // Opens a package, or draws it again after a change of language. shown_ is set first because
    // titleChanged() leads to title(), which reads it. The package must outlive the view, as its
    // address is kept.
    void showDetail(const PackageLicenseInfo& package) {
        shown_ = &package;
        for (auto* child : detail_.get_children()) detail_.remove(*child);
        const auto lines = packageDetailLines(package);
        for (std::size_t i = 0; i < lines.size(); ++i) {
            auto* l = licenceLabel(lines[i]);
            l->set_selectable(true);
            // packageDetailLines() puts the name first, so index 0 is the heading; it is drawn
            // bold and 1.3 times the normal size.
            if (i == 0) {
                Pango::AttrList look;
                auto bold = Pango::Attribute::create_attr_weight(Pango::WEIGHT_BOLD);
                auto larger = Pango::Attribute::create_attr_scale(1.3);
                look.insert(bold);
                look.insert(larger);
                l->set_attributes(look);
            }
            detail_.pack_start(*l, Gtk::PACK_SHRINK);
        }
        // A package without a licence text gets no text area, just the lines above.
        if (package.license) {
            auto* text = Gtk::manage(new Gtk::TextView());
            text->set_editable(false);
            text->set_monospace(true);
            text->set_wrap_mode(Gtk::WRAP_WORD_CHAR);
            text->set_pixels_inside_wrap(4);
            text->get_buffer()->set_text(*package.license);
            setAccessibleName(*text, tr("Licence text", "许可文本", "ライセンス本文", "Texto de la licencia"));
            detail_.pack_start(*text, Gtk::PACK_SHRINK);
        }
        detail_.show_all();
        root_.set_visible_child("detail");
        titleChanged();
        // One scroller serves all packages: without this, a package opened after a long licence
        // was read to its end would start far down.
        detailScroller_.get_vadjustment()->set_value(0);
        detailScroller_.grab_focus();
    }

    Gtk::Stack root_;
    Gtk::ScrolledWindow listScroller_;
    Gtk::ScrolledWindow detailScroller_;
    Gtk::ListBox list_;
    Gtk::Box detail_{Gtk::ORIENTATION_VERTICAL, 8};
    SystemClipboard clipboard_;
    const PackageLicenseInfo* shown_ = nullptr;
    // The button of each listed package, valid until the next build().
    std::map<const PackageLicenseInfo*, Gtk::Button*> rowOf_;
};

}  // namespace

KSV_ROUTE_PAGE(license, [](const RoutePageContext& c) { return std::make_unique<LicensesPage>(c); });

}  // namespace ksv
