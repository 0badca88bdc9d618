// The file-selector plugin with GTK's own dialog (no portal in tests): what the user picks, or
// cancelling, comes back to the caller.
#include <gtest/gtest.h>

#include <gtk/gtk.h>


#include "plugins/file_selector_plugin.hpp"
#include "support/test_env.hpp"

using namespace ksv;
namespace fs = std::filesystem;

namespace {

GtkFileChooser* openDialog() {
    GtkFileChooser* found = nullptr;
    test::spinUntil([&] {
        GList* tops = gtk_window_list_toplevels();
        for (GList* t = tops; t; t = t->next)
            if (GTK_IS_FILE_CHOOSER_DIALOG(t->data) && gtk_widget_get_visible(GTK_WIDGET(t->data)))
                found = GTK_FILE_CHOOSER(t->data);
        g_list_free(tops);
        return found != nullptr;
    });
    return found;
}

template <typename T>
bool spinFor(const std::optional<T>& answer) {
    return test::spinUntil([&] { return answer.has_value(); });
}

}  // namespace

// The chosen place must come back as a full path, and a cancelled dialog as no choice, not as
// the folder it was showing.
TEST(FileSelectorPluginTest, ChosenPlaceOrNothingComesBack) {
    g_setenv("GTK_USE_PORTAL", "0", TRUE);
    g_setenv("GSETTINGS_BACKEND", "memory", TRUE);  // the dialog keeps its settings; not in the user's store
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "this test needs a display";
    fs::path dir = test::freshDir("chooser");
    auto selector = createNativeFileSelector(nullptr);
    FileDialogOptions options;
    options.title = "Export";
    options.initialDirectory = dir;
    options.suggestedName = "kestrova_export.json";
    options.types = {FileTypeGroup{"Exports", {"*.json"}}};

    std::optional<PluginResult<fs::path>> place;
    selector->saveLocation(options, [&](PluginResult<fs::path> r) { place = std::move(r); });
    GtkFileChooser* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    // The dialog settles on its folder in its own time.
    ASSERT_TRUE(test::spinUntil([&] {
        char* folder = gtk_file_chooser_get_current_folder(dialog);
        bool there = folder && fs::path(folder) == dir;
        g_free(folder);
        return there;
    }));
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
    ASSERT_TRUE(spinFor(place));
    ASSERT_TRUE(place->succeeded());
    EXPECT_EQ(*place->value, dir / "kestrova_export.json");

    std::optional<PluginResult<FileSelector::Paths>> picked;
    selector->openFiles(options, [&](PluginResult<FileSelector::Paths> r) { picked = std::move(r); });
    dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
    ASSERT_TRUE(spinFor(picked));
    ASSERT_TRUE(picked->succeeded());
    EXPECT_TRUE(picked->value->empty());
}
