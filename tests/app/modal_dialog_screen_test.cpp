// Dialogs awaited on the loop: the answer of a button, of closing the window, and of a dialog its
// owner destroys while a task still waits for it.
#include <gtest/gtest.h>

#include <gtkmm/dialog.h>
#include <gtkmm/main.h>
#include <gtkmm/window.h>

#include <memory>
#include <optional>

#include "app/widgets/modal_dialog.hpp"
#include "platform/async.hpp"
#include "platform/event_loop.hpp"
#include "support/test_env.hpp"

using namespace ksv;

namespace {

// Fixture for waits on a real GTK dialog: each test starts a wait through await(), acts on the
// dialog, then spins the loop until the callback fills the optional. The transient owner window
// lives from SetUp to TearDown.
class ModalDialogScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        // gtk_init_check reports a missing display instead of ending the process, and the failed
        // assertion keeps the test body from running.
        ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "these tests need a display";
        Gtk::Main::init_gtkmm_internals();
        owner = std::make_unique<Gtk::Window>();
        owner->set_default_size(300, 200);
        owner->show();
    }
    void TearDown() override {
        owner.reset();
        // Runs work still queued after the window is gone, so it does not spill into the next
        // test.
        EventLoop::instance().runUntilIdle();
    }

    // Starts the wait; the answer lands in `answer`.
    Job await(Gtk::Dialog& dialog, std::optional<int>& answer) {
        // The callback keeps a reference, so the optional must outlive the wait.
        return start(awaitDialogResponse(dialog, owner.get()), [&answer](Result<int> r) { answer = r.value(); });
    }

    std::unique_ptr<Gtk::Window> owner;
};

TEST_F(ModalDialogScreenTest, AnswersWithTheResponseAndHidesTheDialog) {
    struct Case {
        const char* what;
        void (*act)(Gtk::Dialog&);
        int expected;
    };
    // hide() emits no response of its own, yet the wait must end with the same answer as closing
    // the window.
    const Case cases[] = {
        {"a button", [](Gtk::Dialog& d) { d.response(Gtk::RESPONSE_OK); }, Gtk::RESPONSE_OK},
        {"closing the window", [](Gtk::Dialog& d) { d.response(Gtk::RESPONSE_DELETE_EVENT); }, Gtk::RESPONSE_DELETE_EVENT},
        {"hidden by its owner", [](Gtk::Dialog& d) { d.hide(); }, Gtk::RESPONSE_DELETE_EVENT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Gtk::Dialog dialog("Question", false);
        dialog.add_button("OK", Gtk::RESPONSE_OK);
        std::optional<int> answer;
        Job job = await(dialog, answer);
        // Hiding a dialog that is not yet shown would signal nothing, so the action waits for
        // mapping.
        ASSERT_TRUE(test::spinUntil([&] { return dialog.get_mapped(); }));
        EXPECT_TRUE(dialog.get_modal());
        EXPECT_EQ(dialog.get_transient_for(), owner.get());
        c.act(dialog);
        ASSERT_TRUE(test::spinUntil([&] { return answer.has_value(); }));
        EXPECT_EQ(*answer, c.expected);
        // Emitting a response does not hide a GTK dialog, so the wait has to.
        EXPECT_FALSE(dialog.get_visible());
    }
}

TEST_F(ModalDialogScreenTest, ADestroyedDialogReleasesTheWaitingTask) {
    // On the heap, so it can be destroyed in mid-wait.
    auto* dialog = new Gtk::Dialog("Going away", false);
    std::optional<int> answer;
    Job job = await(*dialog, answer);
    ASSERT_TRUE(test::spinUntil([&] { return dialog->get_mapped(); }));
    delete dialog;
    ASSERT_TRUE(test::spinUntil([&] { return answer.has_value(); }));
    // Destruction gives RESPONSE_NONE, distinct from the RESPONSE_DELETE_EVENT of a hidden dialog.
    EXPECT_EQ(*answer, Gtk::RESPONSE_NONE);
}

// A cancelled wait leaves the dialog usable: a later wait gets the later answer.
TEST_F(ModalDialogScreenTest, ACancelledWaitUnhooksFromTheDialog) {
    Gtk::Dialog dialog("Asked twice", false);
    std::optional<int> first, second;
    {
        Job job = await(dialog, first);
        ASSERT_TRUE(test::spinUntil([&] { return dialog.get_mapped(); }));
        job.cancel();
        // Lets the cancelled task finish before the second wait starts.
        EventLoop::instance().runUntilIdle();
    }
    Job again = await(dialog, second);
    // GTK's predefined responses are negative, so 7 can only come from here. It is sent without
    // spinning first, so the wait must already be connected when await() returns.
    dialog.response(7);
    ASSERT_TRUE(test::spinUntil([&] { return second.has_value(); }));
    EXPECT_EQ(*second, 7);
    EXPECT_FALSE(first.has_value());
}

}  // namespace
