// The servers and token functions the sync client tests share: a test account service with one
// user, a test sync service checking its tokens, and token functions over that account whose
// refresh is counted and can be made to fail.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "platform/async.hpp"
#include "platform/task.hpp"
#include "support/test_account_server.hpp"
#include "support/test_env.hpp"
#include "support/test_http_server.hpp"
#include "support/test_sync_server.hpp"
#include "sync/sync_api_client.hpp"

namespace ksv::test {

// Runs a task on the loop (real I/O, any clock) until it ends; fails the test when it does not
// end within the limit.
template <typename T>
T awaitOnLoop(Task<T> task, Duration limit = std::chrono::seconds(10)) {
    std::optional<Result<T>> result;
    Job job = start(std::move(task), [&](Result<T> r) { result.emplace(std::move(r)); });
    if (!runLoopUntil([&] { return result.has_value(); }, limit)) throw std::runtime_error("the task did not end");
    return result->take();
}

class SyncServersFixture : public ::testing::Test {
protected:
    static constexpr const char* kUser = "ada";

    SyncServersFixture() : sync(accounts) {
        accounts.addUser(kUser, "lovelace-1815");
        auto pair = accounts.issueTokens(kUser);
        access = pair.first;
    }

    // The token functions of a signed-in device: the current token, and a refresh that asks the
    // account server for a new pair (or yields `refreshYields` when it is set).
    SyncApiClientConfig config(std::optional<std::string> clientId = std::string("client-a")) {
        SyncApiClientConfig c;
        c.baseUrl = sync.url("/");
        c.clientId = std::move(clientId);
        c.appId = "kestrova-test";
        c.accessToken = [this]() -> Task<std::optional<std::string>> { co_return access; };
        c.refreshToken = [this]() -> Task<std::optional<std::string>> {
            ++refreshes;
            co_await nextTurn();  // a refresh takes a while
            while (refreshGate && !refreshGate()) co_await sleepFor(std::chrono::milliseconds(2));
            if (refreshYields) co_return *refreshYields;
            access = accounts.issueTokens(kUser).first;
            co_return access;
        };
        return c;
    }

    TestAccountServer accounts;
    TestSyncServer sync;
    std::string access;
    int refreshes = 0;
    std::optional<std::optional<std::string>> refreshYields;
    std::function<bool()> refreshGate;
};

}  // namespace ksv::test
