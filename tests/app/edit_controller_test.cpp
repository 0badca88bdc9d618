// The edit form's holder: listeners hear only of real changes, and the base dirtiness is a
// comparison with the opened value, so edits undone by hand leave the form clean.
#include <gtest/gtest.h>

#include <string>

#include "app/widgets/edit_controller.hpp"

using namespace ksv;

namespace {

struct EditedThing {
    std::string name;
    int count = 0;
    friend bool operator==(const EditedThing&, const EditedThing&) = default;
};

}  // namespace

// A value equal to the current one (another object) must not wake the screens.
TEST(EditControllerTest, NotifiesOnlyOnARealChange) {
    EditController<EditedThing> c(EditedThing{"a", 1});
    int heard = 0;
    c.addListener([&] { ++heard; });
    EXPECT_FALSE(c.setValue(EditedThing{"a", 1}));
    EXPECT_EQ(heard, 0);
    EXPECT_TRUE(c.setValue(EditedThing{"b", 1}));
    EXPECT_EQ(heard, 1);
    EXPECT_EQ(c.current().name, "b");
    EXPECT_EQ(c.initial().name, "a");
}

// Undoing an edit by hand makes the form clean again; the opened value never moves.
TEST(EditControllerTest, DirtyComparesWithTheOpenedValue) {
    EditController<EditedThing> c(EditedThing{"a", 1});
    EXPECT_FALSE(c.isDirty());
    c.setValue(EditedThing{"a", 2});
    EXPECT_TRUE(c.isDirty());
    c.setValue(EditedThing{"a", 1});
    EXPECT_FALSE(c.isDirty());
    EXPECT_TRUE(c.errors().empty());
    EXPECT_FALSE(c.isCopy());
}

// A removed listener is not called, also when another listener removes it during a change.
TEST(EditControllerTest, RemovedListenersAreNotCalled) {
    EditController<EditedThing> c(EditedThing{});
    std::vector<std::string> calls;
    std::size_t second = 0;
    c.addListener([&] {
        calls.push_back("first");
        c.removeListener(second);
    });
    second = c.addListener([&] { calls.push_back("second"); });
    c.setValue(EditedThing{"x", 0});
    c.setValue(EditedThing{"y", 0});
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "first"}));
}
