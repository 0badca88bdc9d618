// The generated scheme against an independent implementation: the published Material colour
// utilities, run under node as a black box by tests/app/theme_oracle/scheme_oracle.mjs. Every role
// of every offered theme colour, light and dark, must agree to the last bit; a fault anywhere in
// CAM16, the HCT solver, the palettes or the contrast rules shows up here as a named role.
#include <gtest/gtest.h>

#include <glib.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/theme/color_scheme.hpp"
#include "app/theme/theme_palette_seeds.hpp"

using namespace ksv;
using namespace ksv::theme;

namespace {

std::string oracleHex(std::uint32_t argb) {
    std::ostringstream out;
    out << "0x" << std::hex << argb;
    return out.str();
}

// Where scripts/install-deps.sh puts the package; KSV_ORACLE_DIR overrides it.
std::filesystem::path oracleDir() {
    if (const char* dir = std::getenv("KSV_ORACLE_DIR")) return dir;
    const char* source = std::getenv("KSV_SOURCE_DIR");
    return std::filesystem::path(source ? source : ".") / "build" / "npm-oracle";
}

}  // namespace

// Catches any role whose colour differs from the reference for any offered seed and brightness.
TEST(ColorSchemeOracle, EveryRoleOfEveryOfferedSeedMatchesTheReference) {
    const char* source = std::getenv("KSV_SOURCE_DIR");
    ASSERT_NE(source, nullptr) << "KSV_SOURCE_DIR must name the source tree";
    gchar* node = g_find_program_in_path("node");
    if (!node) GTEST_SKIP() << "node is not installed; scripts/install-deps.sh --tests installs it";
    const std::string nodePath = node;
    g_free(node);
    const std::filesystem::path dir = oracleDir();
    if (!std::filesystem::exists(dir / "node_modules" / "@material" / "material-color-utilities" / "package.json"))
        GTEST_SKIP() << "the reference colour package is not installed in " << dir
                     << "; scripts/install-deps.sh --tests installs it";

    std::string roleNames;
    for (const ColorRole& role : colorRoles()) roleNames += (roleNames.empty() ? "" : ",") + std::string(role.name);
    const std::string script =
        (std::filesystem::path(source) / "tests" / "app" / "theme_oracle" / "scheme_oracle.mjs").string();
    std::vector<std::string> args = {nodePath, script};
    for (std::int64_t seed : themeColorPalette) args.push_back(std::to_string(seed));
    std::vector<gchar*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    gchar** envp = g_get_environ();
    envp = g_environ_setenv(envp, "KSV_ORACLE_DIR", dir.c_str(), TRUE);
    envp = g_environ_setenv(envp, "KSV_ORACLE_ROLES", roleNames.c_str(), TRUE);
    gchar* out = nullptr;
    gchar* err = nullptr;
    gint status = 0;
    GError* error = nullptr;
    const gboolean spawned = g_spawn_sync(nullptr, argv.data(), envp, G_SPAWN_DEFAULT, nullptr, nullptr, &out, &err,
                                          &status, &error);
    g_strfreev(envp);
    const std::string stdoutText = out ? out : "";
    const std::string stderrText = err ? err : "";
    g_free(out);
    g_free(err);
    ASSERT_TRUE(spawned) << (error ? error->message : "spawn failed");
    ASSERT_TRUE(g_spawn_check_wait_status(status, nullptr)) << "the reference script failed:\n" << stderrText;

    const nlohmann::json reference = nlohmann::json::parse(stdoutText);
    ASSERT_EQ(reference.size(), themeColorPalette.size());
    for (std::int64_t seed : themeColorPalette) {
        for (bool dark : {false, true}) {
            const ColorScheme scheme = schemeFromSeed(Color(static_cast<std::uint32_t>(seed)), dark);
            const nlohmann::json& expected = reference.at(std::to_string(seed)).at(dark ? "dark" : "light");
            for (const ColorRole& role : colorRoles()) {
                const auto want = expected.at(std::string(role.name)).get<std::uint32_t>();
                EXPECT_EQ(oracleHex((scheme.*role.field).argb()), oracleHex(want))
                    << "seed " << oracleHex(static_cast<std::uint32_t>(seed)) << (dark ? " dark " : " light ")
                    << role.name;
            }
        }
    }
}
