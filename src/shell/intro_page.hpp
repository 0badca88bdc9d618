// The intro tour ("/intro" on a first start, "/intro/view" to read it again): five pages with
// dots, Skip, Back and Next; the language chips on the first page store the choice at once; the
// last page's "Import Samples" starts the sample import (without waiting for it) and finishes
// the intro, "Start Blank" only finishes it. In the view-only tour both only close the page.
#pragma once

#include <memory>
#include <string>

#include "app/route_page.hpp"

namespace ksv {

inline constexpr int kIntroPageCount = 5;

class IntroPage : public RoutePage {
public:
    IntroPage(const RoutePageContext& context, bool viewOnly);
    ~IntroPage() override;

    Gtk::Widget& widget() override;
    std::string title() const override;
    bool showsAppBar() const override { return false; }
    void languageChanged() override;
    Gtk::Widget* firstFocus() override;
    // Back steps to the previous tour page; on the first one the root decides.
    bool handleBack() override;

    int currentPage() const;
    void goToPage(int index);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace ksv
