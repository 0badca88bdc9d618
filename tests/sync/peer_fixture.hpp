// Devices as separate processes for the sync scenarios: each peer is a profile folder driven by
// out/tests/ksv_sync_peer, one command per process, against a test account service and a test
// sync service that run on this test's own loop (so their switches and stores are at hand). The
// peers' secrets live in a private keyring on a private session bus they inherit.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "support/private_keyring.hpp"
#include "support/test_account_server.hpp"
#include "support/test_env.hpp"
#include "support/test_http_server.hpp"
#include "support/test_sync_server.hpp"

extern char** environ;

namespace ksv::test {

using PeerJson = nlohmann::ordered_json;

// One command of one peer, running as a child process.
class PeerProcess {
public:
    PeerProcess(const std::vector<std::string>& argv, const std::filesystem::path& outFile) : out_(outFile) {
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&files, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        const int failed = posix_spawn(&pid_, args[0], &files, nullptr, args.data(), environ);
        posix_spawn_file_actions_destroy(&files);
        if (failed != 0) throw std::runtime_error("cannot start " + argv[0]);
    }
    ~PeerProcess() {
        if (!done_) {
            ::kill(pid_, SIGKILL);
            (void)waitpid(pid_, &status_, 0);
        }
    }
    PeerProcess(const PeerProcess&) = delete;
    PeerProcess& operator=(const PeerProcess&) = delete;

    bool finished() {
        if (!done_ && waitpid(pid_, &status_, WNOHANG) == pid_) done_ = true;
        return done_;
    }
    void killHard() {
        if (done_) return;
        ::kill(pid_, SIGKILL);
        (void)waitpid(pid_, &status_, 0);
        done_ = true;
    }
    bool killedBySignal() const { return done_ && WIFSIGNALED(status_); }
    int exitCode() const { return done_ && WIFEXITED(status_) ? WEXITSTATUS(status_) : -1; }
    // The last line the peer printed, as JSON (null when it printed none).
    PeerJson output() const {
        std::ifstream in(out_);
        std::string line, last;
        while (std::getline(in, line))
            if (!line.empty()) last = line;
        return last.empty() ? PeerJson() : PeerJson::parse(last, nullptr, false);
    }

private:
    std::filesystem::path out_;
    pid_t pid_ = 0;
    int status_ = 0;
    bool done_ = false;
};

class PeerScenario : public ::testing::Test {
protected:
    static constexpr const char* kUser = "ada";
    static constexpr const char* kPassword = "lovelace-1815";

    PeerScenario() : sync(accounts) {
        accounts.addUser(kUser, kPassword);
        const char* out = std::getenv("KSV_OUT_DIR");
        if (!out) throw std::runtime_error("KSV_OUT_DIR is not set; run the tests through ctest");
        peerProgram = std::filesystem::path(out) / "tests" / "ksv_sync_peer";
        root = freshDir("peers");
    }

    std::filesystem::path home(const std::string& peer) const { return root / peer; }

    std::vector<std::string> argv(const std::string& peer, const std::vector<std::string>& command) const {
        std::vector<std::string> a{peerProgram.string(), "--home", home(peer).string(), "--account", accounts.url(""),
                                   "--sync", sync.url("")};
        a.insert(a.end(), command.begin(), command.end());
        return a;
    }

    std::unique_ptr<PeerProcess> startPeer(const std::string& peer, const std::vector<std::string>& command) {
        return std::make_unique<PeerProcess>(argv(peer, command), root / (peer + "-" + std::to_string(++runs) + ".out"));
    }

    // Runs one command to its end (the servers answer meanwhile); its output. A command that
    // fails, or does not end in time, fails the test.
    PeerJson peer(const std::string& name, const std::vector<std::string>& command,
                  std::chrono::seconds limit = std::chrono::seconds(60)) {
        auto p = startPeer(name, command);
        if (!runLoopUntil([&] { return p->finished(); }, limit)) {
            ADD_FAILURE() << name << " " << command.at(0) << " did not end";
            return PeerJson();
        }
        const PeerJson out = p->output();
        EXPECT_EQ(p->exitCode(), 0) << name << " " << command.at(0) << ": " << out.dump();
        return out;
    }

    // A signed-in, registered device.
    void joinPeer(const std::string& name) {
        peer(name, {"signin", kUser, kPassword});
        peer(name, {"register"});
    }

    // A signed-in device registered through the sync repository (no baseline until a full transfer).
    void enablePeer(const std::string& name) {
        peer(name, {"signin", kUser, kPassword});
        peer(name, {"enable-sync"});
    }

    PeerJson dump(const std::string& name) { return peer(name, {"dump"}); }

    // Every request body the service received, whatever its path.
    std::string allBodies() const {
        std::string all;
        for (const auto& r : sync.requests()) all += r.body + "\n";
        return all;
    }
    // Each marker is a text only one task holds: finding it in a body means it went in clear.
    void expectNoMarkerSent(const std::vector<std::string>& markers) const {
        const std::string bodies = allBodies();
        for (const std::string& m : markers) EXPECT_EQ(bodies.find(m), std::string::npos) << m << " went in clear";
    }
    // A task's text as the service stores it.
    std::string storedContent(const std::string& task) const {
        const auto row = sync.row(kUser, "independentTasks", task);
        return row ? row->data.value("content", "") : std::string("<none>");
    }

    // A dump's synced tables, rows by uuid (the service keeps no order), without what names
    // this machine only.
    static std::map<std::string, std::map<std::string, PeerJson>> tablesOf(PeerJson dump) {
        std::map<std::string, std::map<std::string, PeerJson>> out;
        for (const char* table : {"taskProgressSituations", "planPackages", "planCategories", "clippingCategories",
                                  "planInfos", "independentTasks", "globalOrders", "eventsInDay", "taskProgressLogs",
                                  "clippingItems"}) {
            for (auto& row : dump.at(table)) row.erase("notification_id");
            out[table] = rowsByUuid(dump, table);
        }
        return out;
    }

    // The rows of one table of a dump, by uuid.
    static std::map<std::string, PeerJson> rowsByUuid(const PeerJson& dump, const std::string& entity) {
        std::map<std::string, PeerJson> out;
        for (const PeerJson& row : dump.at(entity)) out[row.at("uuid").get<std::string>()] = row;
        return out;
    }

    PrivateKeyring keyring;
    TestAccountServer accounts;
    TestSyncServer sync;
    std::filesystem::path peerProgram;
    std::filesystem::path root;
    int runs = 0;
};

}  // namespace ksv::test
