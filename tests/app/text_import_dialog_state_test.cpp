// The import dialog's states without its widgets: idle, importing, closed with "success" or back
// to idle with the callback's message; chosen files read on the loop within the size cap.
#include <gtest/gtest.h>

#include <fstream>

#include "app/widgets/text_import_dialog_state.hpp"
#include "platform/async.hpp"
#include "platform/errors.hpp"
#include "platform/run.hpp"
#include "support/test_env.hpp"

using namespace ksv;

namespace {

struct ImportRecorder {
    std::vector<std::string> received;
    std::string answer = "success";
    TextImportDialogOptions options() {
        TextImportDialogOptions o;
        o.title = "Import";
        o.buttonLabel = "Import";
        o.initialText = "start";
        o.extensions = {"json"};
        o.onImport = [this](std::string text) -> Task<std::string> {
            received.push_back(text);
            co_return answer;
        };
        return o;
    }
};

}  // namespace

// Submit hands the text unchanged (empty too); success closes, a message keeps the dialog open.
TEST(TextImportDialogStateTest, SubmitStates) {
    ImportRecorder rec;
    TextImportDialogState state(rec.options());
    EXPECT_EQ(state.text(), "start");
    std::vector<bool> busySeen;
    state.setOnChange([&] { busySeen.push_back(state.busy()); });
    rec.answer = "Invalid JSON format";
    state.setText("  {  ");
    runUntilComplete(state.submit());
    EXPECT_EQ(rec.received, (std::vector<std::string>{"  {  "}));
    EXPECT_EQ(busySeen, (std::vector<bool>{true, false}));
    EXPECT_EQ(state.error(), "Invalid JSON format");
    EXPECT_FALSE(state.result());
    EXPECT_EQ(state.text(), "  {  ") << "the text stays in the field";
    rec.answer = "success";
    state.setText("");
    runUntilComplete(state.submit());
    EXPECT_EQ(rec.received.back(), "");
    EXPECT_EQ(state.result(), "success");
    EXPECT_FALSE(state.error());
}

// While an import runs a second press does nothing; a closed dialog drops the late answer.
TEST(TextImportDialogStateTest, BusyAndClosed) {
    Completer<std::string> answer;
    int calls = 0;
    TextImportDialogOptions o;
    o.onImport = [&](std::string) -> Task<std::string> {
        ++calls;
        co_return co_await answer.future();
    };
    TextImportDialogState state(o);
    Job first = start(state.submit());
    EXPECT_TRUE(state.busy());
    Job second = start(state.submit());
    EXPECT_EQ(calls, 1);
    state.close();
    answer.complete(std::string("success"));
    EXPECT_TRUE(test::spinUntil([&] { return first.done(); }, std::chrono::seconds(5)));
    EXPECT_FALSE(state.result()) << "the answer of a closed dialog must go nowhere";
}

// A chosen file goes to the callback without touching the field; no file, nothing; a failing
// read shows its text and re-enables the dialog.
TEST(TextImportDialogStateTest, FilesGoToTheCallback) {
    ImportRecorder rec;
    auto dir = test::freshDir("import_file");
    std::ofstream(dir / "data.json") << "{\"planInfos\": []}";
    TextImportDialogState state(rec.options());
    runUntilComplete(state.importFile(std::nullopt));
    EXPECT_TRUE(rec.received.empty());
    runUntilComplete(state.importFile(dir / "data.json"));
    EXPECT_EQ(rec.received, (std::vector<std::string>{"{\"planInfos\": []}"}));
    EXPECT_EQ(state.text(), "start");
    EXPECT_EQ(state.result(), "success");
    TextImportDialogState missing(rec.options());
    runUntilComplete(missing.importFile(dir / "none.json"));
    ASSERT_TRUE(missing.error());
    EXPECT_NE(missing.error()->find("none.json"), std::string::npos) << *missing.error();
    EXPECT_FALSE(missing.busy());
}

// The reader refuses a file over its cap and one that is not UTF-8, with a clear message.
TEST(TextImportDialogStateTest, ReaderBounds) {
    auto dir = test::freshDir("import_read");
    std::ofstream(dir / "big.json") << std::string(3 * 1024 * 1024, 'a');
    std::ofstream(dir / "latin1.json") << "caf\xE9";
    std::ofstream(dir / "ok.json") << std::string(600 * 1024, 'b');
    EXPECT_EQ(runUntilComplete(readImportTextFile(dir / "ok.json", 1024 * 1024)).size(), 600u * 1024);
    try {
        runUntilComplete(readImportTextFile(dir / "big.json", 2 * 1024 * 1024));
        ADD_FAILURE() << "a file over the cap was read";
    } catch (const StateError& e) {
        EXPECT_NE(std::string(e.what()).find("too large"), std::string::npos) << e.what();
    }
    EXPECT_THROW(runUntilComplete(readImportTextFile(dir / "latin1.json")), FormatError);
}
