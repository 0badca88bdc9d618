// The streamed look at the account's whole document: the scanner over a table of answers (sealed
// values anywhere in "data", look-alikes, keys in any order, escapes, unicode, malformed and cut
// answers), pieces split at every offset, the caps, and the look over HTTP and through the
// engine against the test services on 127.0.0.1.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "database/app_database.hpp"
#include "platform/base64.hpp"
#include "platform/preference_store.hpp"
#include "sync/document_look.hpp"
#include "sync/sync_engine.hpp"
#include "sync_test_fixture.hpp"

using namespace ksv;
using namespace ksv::test;
using namespace std::chrono_literals;

namespace {

// The shortest text with the whole envelope form: "v1." and the base64 of 28 bytes.
const std::string kEnvelope = "v1." + base64::encode(std::vector<std::uint8_t>(28, 7));

DocumentLook scanWhole(std::string_view text, JsonLimits limits = {}) {
    DocumentScanner scanner(limits);
    scanner.feed(text);
    return scanner.finish();
}

struct LookCase {
    const char* what;
    std::string text;
    bool complete;
    bool sealed;
    std::optional<std::int64_t> cursor;
};

std::vector<LookCase> lookCases() {
    const std::string e = kEnvelope;
    // The envelope with its "." and first letter written as \u escapes.
    const char* hex = "0123456789abcdef";
    const std::string escaped = "v1\\u002e\\u00" + std::string(1, hex[e[3] / 16]) + std::string(1, hex[e[3] % 16]) +
                                e.substr(4);
    return {
        {"the test server's order, clear", R"({"cursor":7,"data":{"independentTasks":[{"uuid":"a","content":"walk"}]},"success":true})",
         true, false, 7},
        {"success first, data last", R"({"success":true,"msg":"","cursor":12,"data":{}})", true, false, 12},
        {"no data at all reads as an empty document", R"({"success":true,"cursor":3})", true, false, 3},
        {"sealed value in a later section",
         R"({"cursor":9,"data":{"planInfos":[{"name":"run"},{"json":"{}"}],"independentTasks":[{"content":"walk"},{"comment":")" +
             e + R"("}]},"success":true})",
         true, true, 9},
        {"look-alike that is no envelope", R"({"cursor":1,"data":{"independentTasks":[{"content":"v1.2 release notes"}]},"success":true})",
         true, false, 1},
        {"envelope prefix on a short base64 text", R"({"cursor":1,"data":{"t":[{"content":"v1.AAAA"}]},"success":true})", true,
         false, 1},
        {"envelope in a column that is never sealed", R"({"cursor":1,"data":{"t":[{"title":")" + e + R"("}]},"success":true})",
         true, false, 1},
        {"envelope nested below a row's own members",
         R"({"cursor":1,"data":{"t":[{"extra":{"content":")" + e + R"("}}]},"success":true})", true, false, 1},
        {"envelope outside data", R"({"cursor":1,"msg":")" + e + R"(","other":{"t":[{"content":")" + e + R"("}]},"success":true})",
         true, false, 1},
        {"envelope in a section that is no list", R"({"cursor":1,"data":{"t":{"content":")" + e + R"("}},"success":true})", true,
         false, 1},
        {"envelope written with escapes", R"({"cursor":1,"data":{"t":[{"content":")" + escaped + R"("}]},"success":true})", true,
         true, 1},
        {"column name written with escapes", R"({"cursor":1,"data":{"t":[{"con\u0074ent":")" + e + R"("}]},"success":true})", true,
         true, 1},
        {"unicode and escapes in clear values",
         R"({"cursor":-4,"data":{"t":[{"content":"日本語 \ud83d\ude00 \"q\" \\ \/ \n","value":"ñ","n":1.5e-3,"b":[true,false,null]}]},"success":true})",
         true, false, -4},
        {"success false carries the service's msg", R"({"success":false,"cursor":0,"msg":"quota"})", false, false, 0},
        {"no cursor", R"({"success":true,"data":{}})", false, false, std::nullopt},
        {"no success", R"({"cursor":2,"data":{}})", false, false, 2},
        {"data that is no object", R"({"success":true,"cursor":2,"data":[]})", false, false, std::nullopt},
        {"cursor that is a text", R"({"success":true,"cursor":"2"})", false, false, std::nullopt},
        {"cursor that is a fraction", R"({"success":true,"cursor":2.5})", false, false, std::nullopt},
        {"cursor beyond int64", R"({"success":true,"cursor":99999999999999999999})", false, false, std::nullopt},
        {"success that is null", R"({"success":null,"cursor":2})", false, false, std::nullopt},
        {"a list at the top", R"([{"success":true,"cursor":2}])", false, false, std::nullopt},
        {"trailing comma", R"({"success":true,"cursor":2,})", false, false, 2},
        {"text after the end", R"({"success":true,"cursor":2} x)", false, false, 2},
        {"unknown escape", R"({"success":true,"cursor":2,"m":"\q"})", false, false, 2},
        {"lone surrogate", R"({"success":true,"cursor":2,"m":"\ud83d x"})", false, false, 2},
        {"raw control character", "{\"success\":true,\"cursor\":2,\"m\":\"a\tb\"}", false, false, 2},
        {"bytes that are not UTF-8", "{\"success\":true,\"cursor\":2,\"m\":\"\xC3\x28\"}", false, false, 2},
        {"overlong UTF-8", "{\"success\":true,\"cursor\":2,\"m\":\"\xE0\x80\xAF\"}", false, false, 2},
        {"leading zero", R"({"success":true,"cursor":2,"n":01})", false, false, 2},
        {"wrong closing bracket", R"({"success":true,"cursor":2,"d":[1}})", false, false, 2},
        {"misspelt literal", R"({"success":tru,"cursor":2})", false, false, std::nullopt},
        {"empty answer", "", false, false, std::nullopt},
    };
}

// Catches a scanner that misjudges sealed values, loses members in another order, or takes a
// malformed answer for a complete look.
TEST(DocumentScannerTest, TableOfAnswers) {
    for (const LookCase& c : lookCases()) {
        SCOPED_TRACE(c.what);
        const DocumentLook look = scanWhole(c.text);
        EXPECT_EQ(look.complete, c.complete);
        EXPECT_EQ(look.sealed, c.sealed);
        if (c.cursor) {
            EXPECT_EQ(look.cursor, c.cursor);
        }
        // Reading stops at a fault; anything else is read to its end.
        if (!look.unreadable) {
            EXPECT_EQ(look.bytes, c.text.size());
        }
        if (!c.complete) {
            EXPECT_FALSE(look.msg.empty());
        }
    }
    EXPECT_EQ(scanWhole(R"({"success":false,"cursor":0,"msg":"quota"})").msg, "quota");
    EXPECT_FALSE(scanWhole(R"({"success":false,"cursor":0,"msg":"quota"})").unreadable);
    EXPECT_EQ(scanWhole(R"({"detail":"gone","success":false,"cursor":0})").msg, "gone");
    EXPECT_TRUE(scanWhole(R"({"success":true})").unreadable);
}

// Catches state lost between pieces: the same answers split in two at every offset, and byte by
// byte, give the same look as whole; every cut-short prefix is not complete.
TEST(DocumentScannerTest, PiecesAtEveryOffsetAndCutAnswers) {
    const std::vector<LookCase> cases = lookCases();
    for (const LookCase& c : cases) {
        if (c.text.size() > 400) continue;
        const DocumentLook whole = scanWhole(c.text);
        for (std::size_t at = 0; at <= c.text.size(); ++at) {
            SCOPED_TRACE(std::string(c.what) + " split at " + std::to_string(at));
            DocumentScanner two;
            two.feed(std::string_view(c.text).substr(0, at));
            two.feed(std::string_view(c.text).substr(at));
            const DocumentLook split = two.finish();
            EXPECT_EQ(split.complete, whole.complete);
            EXPECT_EQ(split.sealed, whole.sealed);
            EXPECT_EQ(split.cursor, whole.cursor);
            if (c.complete && at < c.text.size()) {
                const DocumentLook cut = scanWhole(std::string_view(c.text).substr(0, at));
                EXPECT_FALSE(cut.complete);
                EXPECT_TRUE(cut.unreadable);
            }
        }
        DocumentScanner bytes;
        for (char ch : c.text) bytes.feed(std::string_view(&ch, 1));
        const DocumentLook byByte = bytes.finish();
        EXPECT_EQ(byByte.complete, whole.complete) << c.what;
        EXPECT_EQ(byByte.sealed, whole.sealed) << c.what;
    }
}

// Catches an unbounded scan: size, depth and element count are capped like a JSON reader's.
TEST(DocumentScannerTest, CapsOnSizeDepthAndElements) {
    const std::string ok = R"({"success":true,"cursor":1,"x":[[[1]]]})";
    EXPECT_TRUE(scanWhole(ok, JsonLimits{ok.size(), 4, 100}).complete);
    EXPECT_FALSE(scanWhole(ok, JsonLimits{ok.size() - 1, 4, 100}).complete);
    EXPECT_FALSE(scanWhole(ok, JsonLimits{ok.size(), 3, 100}).complete);
    EXPECT_FALSE(scanWhole(ok, JsonLimits{ok.size(), 4, 5}).complete);
    // Once over the cap the scanner takes nothing more.
    DocumentScanner capped(JsonLimits{10, 64, 100});
    EXPECT_TRUE(capped.feed(R"({"success")"));
    EXPECT_FALSE(capped.feed(R"(:true,"cursor":1})"));
    EXPECT_TRUE(capped.finish().unreadable);
}

class DocumentLookHttpTest : public SyncServersFixture {
protected:
    HttpTestServer http;

    SyncApiClient clientOf(const std::string& url, Duration total = 60s) {
        SyncApiClientConfig c = config();
        c.baseUrl = url;
        c.fullTransferTimeout = total;
        return SyncApiClient(std::move(c));
    }
};

// Catches a look that takes a cut or stalled answer for complete: the answer comes in small
// pieces from a streaming server, a value split across them.
TEST_F(DocumentLookHttpTest, StreamedPiecesCutAndStalledAnswers) {
    const std::string document =
        R"({"cursor":5,"data":{"independentTasks":[{"content":"walk"},{"content":")" + kEnvelope + R"("}]},"success":true})";
    enum class End { whole, cut, stall };
    for (const End end : {End::whole, End::cut, End::stall}) {
        SCOPED_TRACE(static_cast<int>(end));
        std::shared_ptr<ServerStream> open;
        http.on("/v1/sync/full", [&](const RecordedRequest&, ServerReply& reply) {
            open = reply.stream(200, "application/json");
        });
        const SyncApiClient client = clientOf(http.url("/"), 2s);
        std::optional<DocumentLook> look;
        Job job = start(client.lookAtFullDocument(), [&](Result<DocumentLook> r) { look = r.take(); });
        ASSERT_TRUE(runLoopUntil([&] { return open != nullptr; }, 5s));
        const std::size_t half = end == End::whole ? document.size() : document.size() / 2;
        for (std::size_t at = 0; at < half; at += 7) {
            open->write(std::string_view(document).substr(at, std::min<std::size_t>(7, half - at)));
            EXPECT_FALSE(runLoopUntil([&] { return look.has_value(); }, 2ms));
        }
        // A cut answer ends in the middle of the document; a stalled one outlives the total time-out.
        if (end != End::stall) open->end();
        ASSERT_TRUE(runLoopUntil([&] { return look.has_value(); }, 5s));
        EXPECT_EQ(look->complete, end == End::whole);
        if (end == End::whole) {
            EXPECT_TRUE(look->sealed);
            EXPECT_EQ(look->cursor, 5);
            EXPECT_EQ(look->bytes, document.size());
        } else {
            EXPECT_FALSE(look->msg.empty());
        }
        open.reset();
    }
}

class DocumentLookEngineTest : public SyncServersFixture {
protected:
    std::filesystem::path dir = freshDir("document_look");
    std::unique_ptr<AppDatabase> db = AppDatabase::forPath((dir / "device.db").string());
    PreferenceStore prefs{(dir / "prefs.json").string()};

    SyncEngine::AccountLook look() {
        const SyncEngine::Sender sender{*db, SyncApiClient(config()), prefs, nullptr, nullptr, nullptr, false};
        return awaitOnLoop(SyncEngine::lookAtAccount(sender));
    }
};

// Catches an engine whose look no longer goes through the stream or reads the service's
// answer wrongly: the whole document of the test service, clear, sealed in a later section,
// refused, and after a 401 that the bearer refresh answers.
TEST_F(DocumentLookEngineTest, TheEngineLooksThroughTheStream) {
    using Look = SyncEngine::AccountLook;
    sync.putRow(kUser, "planInfos", "p1", nlohmann::json{{"uuid", "p1"}, {"name", "plan"}}, 1, "client-other");
    sync.putRow(kUser, "independentTasks", "t1", nlohmann::json{{"uuid", "t1"}, {"content", "v1.2 release notes"}}, 1,
                "client-other");
    EXPECT_EQ(look(), Look::clear);
    EXPECT_EQ(sync.requestsTo("/v1/sync/full").size(), 1u);
    EXPECT_EQ(sync.requestsTo("/v1/sync/full").back().headers.get("Client-Id"), "client-a");

    awaitOnLoop(SyncEngine::forgetAccount(*db));
    sync.setFullDownloadStatus(503);
    EXPECT_EQ(look(), Look::notKnown);
    sync.setFullDownloadStatus(std::nullopt);

    accounts.expireAccessTokens();
    EXPECT_EQ(look(), Look::clear);
    EXPECT_EQ(refreshes, 1);

    awaitOnLoop(SyncEngine::forgetAccount(*db));
    sync.putRow(kUser, "independentTasks", "t2", nlohmann::json{{"uuid", "t2"}, {"content", kEnvelope}}, 1, "client-other");
    EXPECT_EQ(look(), Look::sealed);
}

}  // namespace
