// Opening links: which links are refused, and that an accepted one reaches the desktop's
// default application for its kind.
#include <gtest/gtest.h>

#include <gio/gio.h>

#include <fstream>

#include "desktop_session.hpp"
#include "plugins/url_launcher_plugin.hpp"
#include "support/test_env.hpp"

using namespace ksv;
namespace fs = std::filesystem;

// Links come from pasted text and server documents: anything but http, https and mailto could
// run a program or open a local file, and a malformed or endless link must not be passed on.
TEST(UrlLauncherPluginTest, OnlyWellFormedWebAndMailLinksAreAccepted) {
    auto launcher = createDesktopUrlLauncher();
    struct Case {
        std::string url;
        std::string refusal;  // empty: accepted
    };
    const std::vector<Case> cases = {
        {"https://example.org/a?b=c#d", ""},
        {"HTTP://EXAMPLE.ORG/", ""},
        {"http://user@example.org:8080/x", ""},
        {"mailto:someone@example.org?subject=Hi", ""},
        {"file:///etc/passwd", "Only http, https and mailto links are opened, not \"file\" links"},
        {"javascript:alert(1)", "Only http, https and mailto links are opened, not \"javascript\" links"},
        {"smb://server/share", "Only http, https and mailto links are opened, not \"smb\" links"},
        {"https://", "\"https://\" names no web site"},
        {"https:///path", "\"https:///path\" names no web site"},
        {"mailto:", "\"mailto:\" names no address"},
        {"//example.org/", "\"//example.org/\" is not a valid link"},
        {"https://exa mple.org/", "\"https://exa mple.org/\" is not a valid link"},
        {"https://example.org/\n--flag", "\"https://example.org/?--flag\" is not a valid link"},
        {"", "The link is empty"},
        {"https://example.org/" + std::string(9000, 'a'), "The link is too long to open"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url.substr(0, 60));
        EXPECT_EQ(launcher->checkUrl(c.url), c.refusal);
    }
}

namespace {
// Makes a private default application for web and mail links that writes the link it was given
// to a file.
fs::path installRecordingBrowser() {
    fs::path dataHome = g_get_user_data_dir();
    fs::path configHome = g_get_user_config_dir();
    fs::path record = test::freshDir("browser") / "opened.txt";
    fs::path script = record.parent_path() / "record-url.sh";
    std::ofstream(script) << "#!/bin/sh\nprintf '%s' \"$1\" > '" << record.string() << ".part'\nmv '" << record.string()
                          << ".part' '" << record.string() << "'\n";
    fs::permissions(script, fs::perms::owner_all);
    fs::create_directories(dataHome / "applications");
    std::ofstream(dataHome / "applications/ksv-test-browser.desktop")
        << "[Desktop Entry]\nType=Application\nName=Test browser\nExec=" << script.string()
        << " %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;x-scheme-handler/mailto;\n";
    fs::create_directories(configHome);
    std::ofstream(configHome / "mimeapps.list") << "[Default Applications]\n"
                                                   "x-scheme-handler/http=ksv-test-browser.desktop\n"
                                                   "x-scheme-handler/https=ksv-test-browser.desktop\n"
                                                   "x-scheme-handler/mailto=ksv-test-browser.desktop\n";
    return record;
}

PluginResult<void> launchAndWait(UrlLauncher& launcher, const std::string& url) {
    std::optional<PluginResult<void>> answer;
    launcher.launch(url, [&](PluginResult<void> r) { answer = std::move(r); });
    EXPECT_FALSE(answer.has_value());  // never answered inside the call
    test::spinUntil([&] { return answer.has_value(); });
    return answer.value_or(PluginResult<void>::fail("no answer"));
}

std::string readAll(const fs::path& p) {
    std::ifstream in(p);
    return {std::istreambuf_iterator<char>(in), {}};
}
}  // namespace

// An accepted link must reach the default application unchanged; a refused one must reach
// nothing and say why.
TEST(UrlLauncherPluginTest, LaunchesTheDefaultApplicationOnlyForAcceptedLinks) {
    fs::path record = installRecordingBrowser();
    auto launcher = createDesktopUrlLauncher();

    auto refused = launchAndWait(*launcher, "file:///etc/passwd");
    EXPECT_FALSE(refused.succeeded());
    EXPECT_EQ(refused.error, "Only http, https and mailto links are opened, not \"file\" links");

    const std::string url = "https://example.org/path?q=a%20b&x=1";
    auto opened = launchAndWait(*launcher, url);
    EXPECT_TRUE(opened.succeeded()) << opened.error;
    ASSERT_TRUE(test::pollUntil([&] { return fs::exists(record); }, std::chrono::seconds(10)));
    EXPECT_EQ(readAll(record), url);
}
