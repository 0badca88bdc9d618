// The desktop entry as the build lays it out: the program and its "Quick Add" action start
// what the program's own argument reading takes for the main window and the quick add.
#include <gtest/gtest.h>

#include <glib.h>

#include <cstdlib>
#include <filesystem>

#include "app/quick_add_window.hpp"
#include "app/start_up.hpp"
#include "platform/texts.hpp"

using namespace ksv;

namespace {

std::vector<std::string> desktopEntryArguments(GKeyFile* file, const char* group) {
    gchar* exec = g_key_file_get_string(file, group, "Exec", nullptr);
    EXPECT_NE(exec, nullptr) << group;
    if (!exec) return {};
    gchar** argv = nullptr;
    const bool parsed = g_shell_parse_argv(exec, nullptr, &argv, nullptr);
    g_free(exec);
    EXPECT_TRUE(parsed) << group;
    std::vector<std::string> out;
    for (gchar** a = argv; a && *a; ++a) out.emplace_back(*a);
    g_strfreev(argv);
    return out;
}

}  // namespace

// The entry starts the main window, its action the quick add (a wrong key, a missing action or
// an argument the program does not read would leave the menu item doing something else), and the
// action's names are the small window's title in each language.
TEST(DesktopEntry, QuickAddActionStartsTheQuickAdd) {
    const char* out = std::getenv("KSV_OUT_DIR");
    ASSERT_NE(out, nullptr) << "KSV_OUT_DIR must name the output tree";
    const auto path = std::filesystem::path(out) / "share" / "applications" / "app.kestrova.desktop";
    GKeyFile* file = g_key_file_new();
    GError* error = nullptr;
    ASSERT_TRUE(g_key_file_load_from_file(file, path.c_str(), G_KEY_FILE_KEEP_TRANSLATIONS, &error))
        << path << ": " << (error ? error->message : "");

    EXPECT_EQ(g_key_file_get_start_group(file), std::string("Desktop Entry"));
    const auto main = desktopEntryArguments(file, "Desktop Entry");
    ASSERT_FALSE(main.empty());
    EXPECT_EQ(main.front(), "kestrova");
    EXPECT_FALSE(isQuickAddLaunch(parseLaunchArguments({main.begin() + 1, main.end()})));

    gsize count = 0;
    gchar** actions = g_key_file_get_string_list(file, "Desktop Entry", "Actions", &count, nullptr);
    ASSERT_NE(actions, nullptr);
    std::vector<std::string> names(actions, actions + count);
    g_strfreev(actions);
    EXPECT_EQ(names, std::vector<std::string>{"QuickAdd"});

    const auto quick = desktopEntryArguments(file, "Desktop Action QuickAdd");
    ASSERT_FALSE(quick.empty());
    EXPECT_EQ(quick.front(), "kestrova");
    EXPECT_TRUE(isQuickAddLaunch(parseLaunchArguments({quick.begin() + 1, quick.end()})));

    const std::vector<std::pair<const char*, Language>> locales = {
        {nullptr, Language::en}, {"zh_CN", Language::zh}, {"ja", Language::ja}, {"es", Language::es}};
    for (const auto& [locale, language] : locales) {
        gchar* name = locale ? g_key_file_get_locale_string(file, "Desktop Action QuickAdd", "Name", locale, nullptr)
                             : g_key_file_get_string(file, "Desktop Action QuickAdd", "Name", nullptr);
        ASSERT_NE(name, nullptr) << (locale ? locale : "C");
        AppLocalizations::setCurrent(language);
        EXPECT_EQ(std::string(name), quickAddTitle()) << (locale ? locale : "C");
        g_free(name);
    }
    AppLocalizations::setCurrent(Language::en);
    g_key_file_free(file);
}
