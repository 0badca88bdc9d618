// The preference store: kinds, turn-coalesced atomic flushes, damaged files and two processes
// sharing one file.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include <nlohmann/json.hpp>

#include "platform/preference_store.hpp"
#include "platform/run.hpp"
#include "support/test_env.hpp"

using namespace ksv;
namespace fs = std::filesystem;

namespace {
nlohmann::json readJson(const fs::path& p) {
    std::ifstream in(p);
    return nlohmann::json::parse(in);
}
std::string readText(const fs::path& p) {
    std::ifstream in(p);
    return {std::istreambuf_iterator<char>(in), {}};
}
}  // namespace

// Every kind reads back as itself, also after a reload from disk; a missing key is none.
TEST(PreferenceStoreTest, KindsRoundTripThroughTheFile) {
    auto file = test::freshDir("prefs") / "p.json";
    {
        PreferenceStore s(file);
        s.setString("name", "Ada");
        s.setBool("flag", true);
        s.setInt("count", -7);
        s.setDouble("ratio", 1.0);
        s.setStringList("tags", {"a", "b"});
        EXPECT_EQ(s.getString("name"), "Ada");  // memory answers at once
        runUntilComplete([](PreferenceStore& st) -> Task<void> { co_await st.flushed(); }(s));
    }
    PreferenceStore s(file);
    EXPECT_EQ(s.getString("name"), "Ada");
    EXPECT_EQ(s.getBool("flag"), true);
    EXPECT_EQ(s.getInt("count"), -7);
    EXPECT_EQ(s.getDouble("ratio"), 1.0);  // stays a real, not the integer 1
    EXPECT_EQ(s.getStringList("tags"), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(s.getString("absent"), std::nullopt);
}

// Reading a key as another kind is an error, not a silent conversion.
TEST(PreferenceStoreTest, WrongKindReadIsAnError) {
    PreferenceStore s(test::freshDir("prefs") / "p.json");
    s.setInt("window_width", 1150);
    try {
        s.getString("window_width");
        FAIL();
    } catch (const PreferenceKindError& e) {
        EXPECT_STREQ(e.what(), "Preference \"window_width\" holds a int, not a String");
    }
    EXPECT_THROW(s.getDouble("window_width"), PreferenceKindError);
    EXPECT_THROW(s.getBool("window_width"), PreferenceKindError);
}

// Every awaited write completes once it is on disk; a
// removal removes the key from the file.
TEST(PreferenceStoreTest, WritesOfOneTurnFlushOnce) {
    auto file = test::freshDir("prefs") / "p.json";
    PreferenceStore s(file);
    s.setString("gone", "x");
    EventLoop::instance().runUntilIdle();
    std::vector<Future<void>> writes;
    for (int i = 0; i < 100; ++i) writes.push_back(s.setInt("window_x", i));
    writes.push_back(s.remove("gone"));
    EXPECT_FALSE(fs::exists(file.string() + ".tmp-" + std::to_string(::getpid())));
    runUntilComplete([](std::vector<Future<void>> ws) -> Task<void> {
        for (auto& w : ws) co_await w;
    }(writes));
    auto j = readJson(file);
    EXPECT_EQ(j["window_x"], 99);
    EXPECT_FALSE(j.contains("gone"));
}

// One flush per turn, counted by the file's inode changing (each flush renames a new file in).
TEST(PreferenceStoreTest, OneRenamePerTurn) {
    auto file = test::freshDir("prefs") / "p.json";
    PreferenceStore s(file);
    auto inode = [&] {
        struct stat st {};
        ::stat(file.c_str(), &st);
        return st.st_ino;
    };
    s.setInt("a", 0);
    EventLoop::instance().runUntilIdle();
    auto before = inode();
    // Keep the old inode alive so the new file cannot reuse its number.
    fs::path keep = file.string() + ".keep";
    fs::create_hard_link(file, keep);
    for (int i = 0; i < 50; ++i) s.setInt("a", i);
    EventLoop::instance().runUntilIdle();
    auto after = inode();
    EXPECT_NE(before, after);
    fs::path keep2 = file.string() + ".keep2";
    fs::create_hard_link(file, keep2);
    EventLoop::instance().runUntilIdle();  // nothing pending: no further flush
    EXPECT_EQ(inode(), after);
    EXPECT_EQ(readJson(file)["a"], 49);
}

// A damaged file is kept aside and reported; the store starts empty and later writes work.
TEST(PreferenceStoreTest, DamagedFileIsKeptAside) {
    auto dir = test::freshDir("prefs");
    auto file = dir / "p.json";
    { std::ofstream(file) << "{\"a\": 1, broken"; }
    PreferenceStore s(file);
    ASSERT_TRUE(s.loadProblem().has_value());
    EXPECT_NE(s.loadProblem()->find("damaged"), std::string::npos);
    EXPECT_TRUE(s.keys().empty());
    int aside = 0;
    for (auto& e : fs::directory_iterator(dir))
        if (e.path().filename().string().starts_with("p.json.damaged-")) {
            ++aside;
            EXPECT_EQ(readText(e.path()), "{\"a\": 1, broken");
        }
    EXPECT_EQ(aside, 1);
    s.setBool("ok", true);
    s.flushNow();
    EXPECT_EQ(readJson(file)["ok"], true);
}

// Two processes writing different keys to one file keep both, because each flush re-reads the
// file under the lock and applies only its own changed keys.
TEST(PreferenceStoreTest, TwoProcessesKeepEachOthersKeys) {
    auto file = test::freshDir("prefs") / "p.json";
    PreferenceStore mine(file);
    mine.setString("shared", "parent");
    mine.flushNow();
    pid_t child = ::fork();
    if (child == 0) {
        PreferenceStore theirs(file);
        theirs.setString("child_key", "from child");
        theirs.flushNow();
        ::_exit(theirs.getString("shared") == "parent" ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    mine.setString("parent_key", "from parent");  // this store never saw child_key
    mine.flushNow();
    auto j = readJson(file);
    EXPECT_EQ(j["child_key"], "from child");
    EXPECT_EQ(j["parent_key"], "from parent");
    EXPECT_FALSE(mine.containsKey("child_key"));
    mine.reload();
    EXPECT_EQ(mine.getString("child_key"), "from child");
}

// reload() keeps unflushed local changes and reports the keys that changed.
TEST(PreferenceStoreTest, ReloadKeepsPendingChanges) {
    auto file = test::freshDir("prefs") / "p.json";
    { std::ofstream(file) << R"({"a": "disk", "b": "disk"})"; }
    PreferenceStore s(file);
    std::vector<std::string> changed;
    auto sub = s.changes().listen([&](const std::string& k) { changed.push_back(k); });
    { std::ofstream(file) << R"({"a": "disk2", "b": "disk2"})"; }
    s.setString("b", "mine");
    changed.clear();
    s.reload();
    EXPECT_EQ(s.getString("a"), "disk2");
    EXPECT_EQ(s.getString("b"), "mine");
    EXPECT_EQ(changed, (std::vector<std::string>{"a"}));
}
