// The display-free rules of the account and sync screens: the sign-in form's checks, the
// credentials dialog's, the storage figures, the manual pass's message, the Enable Sync decision,
// the status button's look, the key dialog's answers and the dashboard's sections.
#include <gtest/gtest.h>

#include "platform/master_key_text.hpp"
#include "shell/account_forms.hpp"
#include "shell/sync_card_rules.hpp"
#include "shell/sync_dashboard_state.hpp"

using namespace ksv;

namespace {

LoginFormFields signInFields(std::string username, std::string password) {
    LoginFormFields f;
    f.username = std::move(username);
    f.password = std::move(password);
    return f;
}

}  // namespace

// Catches a password rule that trims or counts bytes, and a user name taken untrimmed.
TEST(AccountRules, SignInFieldsAreCheckedAsTyped) {
    struct Case {
        const char* username;
        const char* password;
        bool usernameOk;
        bool passwordOk;
    };
    const Case cases[] = {
        {"ada", "12345", true, false},       // five characters
        {"ada", "123456", true, true},       // six
        {"ada", "  abc  ", true, true},      // blanks count as characters
        {"ada", "äöü", true, false},         // three characters in six bytes
        {"   ", "123456", false, true},      // a blank name
        {"", "", false, false},
    };
    for (const auto& c : cases) {
        const LoginFormErrors e = validateLoginForm(signInFields(c.username, c.password));
        EXPECT_EQ(!e.username, c.usernameOk) << c.username << "/" << c.password;
        EXPECT_EQ(!e.password, c.passwordOk) << c.username << "/" << c.password;
        EXPECT_EQ(e.password.value_or("Enter your password"), "Enter your password");
        EXPECT_EQ(e.username.value_or("Username or password cannot be empty"), "Username or password cannot be empty");
        EXPECT_FALSE(e.email);
        EXPECT_FALSE(e.confirmation);
    }
}

// Catches an e-mail pattern that lets a blank, a missing dot or a missing local part through.
TEST(AccountRules, EmailPattern) {
    const std::pair<const char*, bool> cases[] = {
        {"ada@example.org", true}, {"  ada@example.org  ", true}, {"a@b.c", true},
        {"ada@example", false},    {"ada @example.org", false},  {"@example.org", false},
        {"ada@@example.org", false}, {"", false},                {"ada@example.", false},
    };
    for (const auto& [text, valid] : cases) EXPECT_EQ(isAccountEmail(text), valid) << text;
}

// Catches a confirmation compared after trimming, and register checks run in sign-in mode.
TEST(AccountRules, RegisterModeChecksEmailAndConfirmation) {
    LoginFormFields f = signInFields("ada", "secret1");
    f.email = "not-an-address";
    EXPECT_FALSE(validateLoginForm(f).any());  // sign-in mode ignores both extra fields
    f.registerMode = true;
    LoginFormErrors e = validateLoginForm(f);
    EXPECT_EQ(e.email.value_or(""), "Enter your email");
    EXPECT_EQ(e.confirmation.value_or(""), "Re-enter your password");
    f.email = "ada@example.org";
    f.confirmation = "secret1 ";
    e = validateLoginForm(f);
    EXPECT_FALSE(e.email);
    EXPECT_EQ(e.confirmation.value_or(""), "Passwords do not match");
    f.confirmation = "secret1";
    EXPECT_FALSE(validateLoginForm(f).any());
}

// Catches a password trimmed before it is sent (a password may begin or end with a blank).
TEST(AccountRules, SubmittedCredentialsTrimOnlyNameAndEmail) {
    LoginFormFields f = signInFields("  ada \t", " pass word ");
    f.email = " ada@example.org ";
    const AccountCredentials c = submittedCredentials(f);
    EXPECT_EQ(c.username, "ada");
    EXPECT_EQ(c.email, "ada@example.org");
    EXPECT_EQ(c.password, " pass word ");
}

// Catches the dialog refusing a short password or accepting an empty one, and the user-name
// check run when the name is fixed.
TEST(AccountRules, CredentialsDialogChecks) {
    EXPECT_FALSE(validateCredentials(std::string("ada"), "x").any());
    EXPECT_FALSE(validateCredentials(std::nullopt, "x").any());
    EXPECT_TRUE(validateCredentials(std::string("  "), "x").username);
    EXPECT_TRUE(validateCredentials(std::nullopt, "").password);
    EXPECT_EQ(credentialsAnswer(std::string(" ada "), " pw "), (CredentialsAnswer{"ada", " pw "}));
    EXPECT_EQ(credentialsAnswer(std::nullopt, "pw"), (CredentialsAnswer{"", "pw"}));
}

// Catches unit boundaries off by one and a percentage clamped at 100 or dividing by zero.
TEST(SyncCardRules, StorageFigures) {
    const std::pair<std::int64_t, const char*> sizes[] = {
        {0, "0 KB"},           {1023, "1023 KB"},       {1024, "1.0 MB"},   {1048575, "1024.0 MB"},
        {1048576, "1.0 GB"},   {1572864, "1.5 GB"},     {512, "512 KB"},
    };
    for (const auto& [kb, text] : sizes) EXPECT_EQ(formatStorageKb(kb), text) << kb;
    EXPECT_EQ(storagePercentText(storageUsedFraction(10, 0)), "0.0%");
    EXPECT_EQ(storageUsageText(10, 0), "10 KB / 0 KB");
    EXPECT_EQ(storagePercentText(storageUsedFraction(150, 100)), "150.0%");
    EXPECT_DOUBLE_EQ(storageUsedFraction(150, 100), 1.5);
    EXPECT_EQ(storagePercentText(storageUsedFraction(1, 8)), "12.5%");
    EXPECT_EQ(storageUsageText(0, 1048576), "0 KB / 1.0 GB");
}

// Catches a reset on one side read as success, and the service's words lost or mixed up.
TEST(SyncCardRules, ManualSyncMessage) {
    auto pass = [](bool downOk, bool downReset, std::optional<std::string> downMsg, bool upOk, bool upReset,
                   std::optional<std::string> upMsg) {
        DownloadResponse d;
        d.success = downOk;
        d.reset = downReset;
        d.msg = std::move(downMsg);
        UploadResponse u;
        u.success = upOk;
        u.reset = upReset;
        u.msg = std::move(upMsg);
        return SyncEngine::PassResult(std::make_pair(d, u));
    };
    const std::string full = "Requires full upload or full download first";
    EXPECT_EQ(manualSyncMessage(std::nullopt), "Sync failed");
    EXPECT_EQ(manualSyncMessage(pass(false, false, std::nullopt, false, false, std::nullopt)), "Sync failed");
    EXPECT_EQ(manualSyncMessage(pass(true, false, std::nullopt, true, true, std::nullopt)), full);
    EXPECT_EQ(manualSyncMessage(pass(true, true, std::nullopt, true, false, std::nullopt)), full);
    EXPECT_EQ(manualSyncMessage(pass(true, false, "d", true, false, "u")), "Sync successful");
    EXPECT_EQ(manualSyncMessage(pass(false, false, "down broke", false, false, "up broke")), "up broke");
    EXPECT_EQ(manualSyncMessage(pass(false, false, "down broke", true, false, std::nullopt)), "down broke");
    EXPECT_EQ(manualSyncErrorMessage("boom"), "Sync error: boom");
}

// Catches a failed account read taken for a full account, and a limit compared with <=.
TEST(SyncCardRules, EnableSyncDecision) {
    auto me = [](bool success, std::int64_t clients, std::int64_t max, std::optional<std::string> msg = {}) {
        MeResponse m;
        m.success = success;
        m.clientCount = clients;
        m.maxDevices = max;
        m.msg = std::move(msg);
        return m;
    };
    using Kind = EnableSyncDecision::Kind;
    EXPECT_EQ(decideEnableSync(me(true, 0, 3)).kind, Kind::registerDevice);
    EXPECT_EQ(decideEnableSync(me(true, 2, 3)).kind, Kind::registerDevice);
    const EnableSyncDecision full = decideEnableSync(me(true, 3, 3));
    EXPECT_EQ(full.kind, Kind::deviceLimit);
    EXPECT_EQ(full.message,
              "The maximum number of devices has been reached. Please delete other devices and try again.");
    EXPECT_EQ(decideEnableSync(me(true, 0, 0)).kind, Kind::deviceLimit);
    const EnableSyncDecision failed = decideEnableSync(me(false, 0, 0, "HTTP 401: token expired"));
    EXPECT_EQ(failed.kind, Kind::accountReadFailed);
    EXPECT_EQ(failed.message, "Error: HTTP 401: token expired");

    EXPECT_EQ(enableSyncUsername(std::string("ada"), "typed"), "ada");
    EXPECT_EQ(enableSyncUsername(std::nullopt, "  typed "), "typed");
    EXPECT_EQ(enableSyncUsername(std::string(""), "typed"), "typed");
}

// A device registered without a name must not read " - This Device" or leave its row blank.
TEST(AccountRulesTest, DeviceRowTitles) {
    struct Case {
        const char* name;
        bool isThis;
        const char* title;
    };
    for (const Case& c : {Case{"laptop", false, "laptop"}, Case{"laptop", true, "laptop - This Device"},
                          Case{"", false, "client-7"}, Case{"", true, "This Device"}})
        EXPECT_EQ(deviceRowTitle(c.name, "client-7", c.isThis), c.title) << c.name << " " << c.isThis;
}

// Catches the icon rules applied in the wrong order and a button pressable mid-pass.
TEST(SyncCardRules, StatusButtonLook) {
    using R = SyncRunStatus;
    using C = SyncConnectionState;
    struct Case {
        bool hasClient;
        R run;
        C connection;
        SyncStatusLook look;
    };
    const Case cases[] = {
        {false, R::idle, C::connected, {true, false, false, "action-unavailable-symbolic"}},
        {true, R::idle, C::closed, {false, false, false, ""}},
        {true, R::running, C::connected, {true, true, false, ""}},
        {true, R::completed, C::disconnected, {true, false, false, "object-select-symbolic"}},
        {true, R::failed, C::paused, {true, false, false, "dialog-error-symbolic"}},
        {true, R::idle, C::disconnected, {true, false, false, "network-offline-symbolic"}},
        {true, R::idle, C::paused, {true, false, false, "media-playback-pause-symbolic"}},
        {true, R::idle, C::connected, {true, false, true, "emblem-synchronizing-symbolic"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(syncStatusLook(c.hasClient, c.run, c.connection), c.look)
            << c.hasClient << " " << static_cast<int>(c.run) << " " << static_cast<int>(c.connection);
}

// Catches an untrimmed key handed on and a short key accepted.
TEST(SyncCardRules, AddKeyDialogConfirm) {
    const std::string key = masterKeyToText(generateMasterKey());
    const std::string shortKey = masterKeyToText(std::vector<std::uint8_t>(16, 7));
    auto refusal = [](const std::string& typed) {
        const auto r = addKeyDialogConfirm(typed);
        return std::holds_alternative<AddKeyRefusal>(r) ? std::get<AddKeyRefusal>(r).message : std::string();
    };
    EXPECT_EQ(refusal(""), "Enter a key or tap Generate");
    EXPECT_EQ(refusal("   "), "Enter a key or tap Generate");
    EXPECT_EQ(refusal(key.substr(5)), "Invalid key format");
    EXPECT_EQ(refusal(shortKey), "Key must be 32 bytes");
    const auto ok = addKeyDialogConfirm("  " + key + "\n");
    ASSERT_TRUE(std::holds_alternative<std::string>(ok));
    EXPECT_EQ(std::get<std::string>(ok), key);
}

// Catches "No conflicts" shown while a list is still loading, and the Plans & Progress section
// hidden while its second list has not come.
TEST(SyncDashboardState, SectionsFollowTheLists) {
    using S = DashboardSection;
    using N = std::optional<std::size_t>;
    struct Case {
        N tasks, plans, accounts, categories, rows;
        DashboardLayout layout;
    };
    const Case cases[] = {
        {N{}, N{}, N{}, N{}, N{}, {false, S::loading, S::loading, S::loading, S::loading}},
        {0, 0, 0, 0, 0, {true, S::hidden, S::hidden, S::hidden, S::hidden}},
        {0, 0, 0, N{}, N{}, {false, S::hidden, S::hidden, S::loading, S::loading}},
        {2, 0, N{}, N{}, N{}, {false, S::shown, S::loading, S::loading, S::loading}},
        {0, 1, N{}, N{}, N{}, {false, S::hidden, S::shown, S::loading, S::loading}},
        {0, 0, 1, 0, 0, {false, S::hidden, S::shown, S::hidden, S::hidden}},
        {0, 0, 0, 3, 0, {false, S::hidden, S::hidden, S::shown, S::hidden}},
        // The four record lists empty is no "No conflicts" while the rows settled here are
        // still loading, or when there are some.
        {0, 0, 0, 0, N{}, {false, S::hidden, S::hidden, S::hidden, S::loading}},
        {0, 0, 0, 0, 2, {false, S::hidden, S::hidden, S::hidden, S::shown}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(dashboardLayout(c.tasks, c.plans, c.accounts, c.categories, c.rows), c.layout);
    EXPECT_EQ(SyncDashboardConflicts{}.layout(),
              (DashboardLayout{false, S::loading, S::loading, S::loading, S::loading}));
}

// Catches a row in conflict or rejected that no part of the dashboard shows, one shown twice
// (as a tile and as a row), and an order row listed apart from the task it follows.
TEST(SyncDashboardState, RowsSettledHereAreEveryUnsettledRowWithoutATile) {
    const Uuid task = Uuid::generate(), other = Uuid::generate();
    const auto row = [](std::string entity, SyncStatus status, std::string detail, bool deleted = false,
                        std::optional<Uuid> ordered = std::nullopt) {
        return UnsettledRow{std::move(entity), Uuid::generate(), status, deleted, std::move(detail), ordered};
    };
    const auto c = SyncStatus::conflict, r = SyncStatus::rejected;
    struct Case {
        UnsettledRow row;
        std::optional<std::string> label;  // none: not listed here
    };
    UnsettledRow conflictedTask = row("independentTasks", c, "Call");
    conflictedTask.uuid = task;
    const Case cases[] = {
        {conflictedTask, std::nullopt},
        {row("independentTasks", c, "Gone", true), "Task: Gone"},
        {row("independentTasks", r, "Refused"), "Task: Refused"},
        {row("planInfos", c, "Morning"), std::nullopt},
        {row("planInfos", r, "Morning"), "Plan: Morning"},
        {row("taskProgressSituations", c, "Reading"), std::nullopt},
        {row("planCategories", c, "Work"), std::nullopt},
        {row("planCategories", c, "Old", true), "Category: Old"},
        {row("globalOrders", c, "Call", false, task), std::nullopt},
        {row("globalOrders", c, "Walk", false, other), "Task Order: Walk"},
        {row("eventsInDay", c, "2026-12-17"), "Day: 2026-12-17"},
        {row("taskProgressLogs", r, "Reading"), "Progress Log: Reading"},
        {row("clippingCategories", c, "Links"), "Clipping Category: Links"},
        {row("clippingItems", c, "A quote"), "Clipping: A quote"},
        {row("planPackages", c, ""), "Plan Pack"},
    };
    std::vector<UnsettledRow> unsettled;
    std::vector<DashboardRow> expected;
    for (const Case& k : cases) {
        unsettled.push_back(k.row);
        if (k.label)
            expected.push_back({k.row, *k.label, k.row.status == r ? "Rejected" : "Conflict"});
    }
    const UnsettledRow countdowns{"userPreferences", Uuid::generate(), c, false, "ksvTaskCountdowns", std::nullopt};
    const UnsettledRow shortcuts{"userPreferences", Uuid::generate(), r, false, "ksvTaskShortcuts", std::nullopt};
    expected.push_back({countdowns, "Countdowns", "Conflict"});
    expected.push_back({shortcuts, "Task Shortcuts", "Rejected"});
    EXPECT_EQ(dashboardRows(unsettled, {countdowns, shortcuts}), expected);
}
