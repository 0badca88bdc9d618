// The true/false assignments of a package's boolean variables that the package checks render
// each plan with.
#include <gtest/gtest.h>

#include "packs/bool_variable_combinations.hpp"

namespace {

using namespace ksv;

PlanPackVariable var(const char* name, PlanPackVarType type = PlanPackVarType::boolean) {
    PlanPackVariable v;
    v.varName = name;
    v.type = type;
    return v;
}

std::vector<BoolCombination> all(const std::vector<PlanPackVariable>& vars) {
    std::vector<BoolCombination> out;
    for (const auto& c : boolVariableCombinations(vars)) out.push_back(c);
    return out;
}

// Catches a package without boolean variables being rendered zero times (every check would
// pass without looking), and names that repeat, are blank or belong to other types counting.
TEST(BoolVariableCombinations, NamesAndOrder) {
    EXPECT_EQ(all({}), (std::vector<BoolCombination>{{}}));
    EXPECT_EQ(all({var("s", PlanPackVarType::string), var("n", PlanPackVarType::integer)}), (std::vector<BoolCombination>{{}}));

    const std::vector<PlanPackVariable> vars = {var("a"), var(" a "), var("  "), var("b", PlanPackVarType::string),
                                                var("b"), var("a", PlanPackVarType::string)};
    EXPECT_EQ(boolVariableNames(vars), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(all(vars), (std::vector<BoolCombination>{{{"a", "false"}, {"b", "false"}},
                                                       {{"a", "true"}, {"b", "false"}},
                                                       {{"a", "false"}, {"b", "true"}},
                                                       {{"a", "true"}, {"b", "true"}}}));
}

// Catches the count overflowing or the sequence being produced without end for many boolean
// variables, and the limit refusing what it should allow.
TEST(BoolVariableCombinations, RefusesMoreThanSixteenNames) {
    std::vector<PlanPackVariable> vars;
    for (int i = 0; i < 16; ++i) vars.push_back(var(("v" + std::to_string(i)).c_str()));
    const auto sixteen = boolVariableCombinations(vars);
    EXPECT_EQ(sixteen.size(), 65536u);
    auto last = sixteen.begin();
    for (std::uint64_t i = 0; i + 1 < sixteen.size(); ++i) ++last;
    EXPECT_EQ((*last).at("v15"), "true");
    EXPECT_EQ((*sixteen.begin()).at("v15"), "false");

    vars.push_back(var("v16"));
    try {
        boolVariableCombinations(vars);
        ADD_FAILURE() << "accepted 17 boolean variables";
    } catch (const TooManyBooleanVariablesError& e) {
        EXPECT_STREQ(e.what(), "too many boolean variables: 17 (at most 16 can be combined)");
    }
    // a hundred of them is refused just as promptly; names beyond 64 bits do not wrap around
    for (int i = 17; i < 100; ++i) vars.push_back(var(("v" + std::to_string(i)).c_str()));
    EXPECT_THROW(boolVariableCombinations(vars), TooManyBooleanVariablesError);
}

}  // namespace
