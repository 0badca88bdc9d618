// Every true/false assignment of a package's boolean variables, which the package checks render
// each plan template with, since a template may switch features on and off with them. The
// names are the trimmed, non-empty names of the boolean variables, each once, in list order;
// assignment j sets the l-th name to "true" when bit l of j is set (texts, as a user would
// give them). Without boolean variables there is one empty assignment.
//
// Assignments are made one at a time as a consumer steps through them, so a check that stops
// at the first failure does no further work. The count doubles with every name, so more than
// kMaxNames names are refused (TooManyBooleanVariablesError) instead of producing a sequence no
// check could finish.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "model/plan_pack_variable.hpp"
#include "platform/errors.hpp"

namespace ksv {

class TooManyBooleanVariablesError : public ArgumentError {
public:
    using ArgumentError::ArgumentError;
};

using BoolCombination = std::map<std::string, std::string>;

// The distinct trimmed, non-empty names of the boolean variables, in list order.
std::vector<std::string> boolVariableNames(const std::vector<PlanPackVariable>& variables);

class BoolVariableCombinations {
public:
    static constexpr std::size_t kMaxNames = 16;

    // TooManyBooleanVariablesError "too many boolean variables: N (at most 16 can be combined)".
    explicit BoolVariableCombinations(std::vector<std::string> names);

    class iterator {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = BoolCombination;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = BoolCombination;

        iterator() = default;
        BoolCombination operator*() const;
        iterator& operator++() {
            ++index_;
            return *this;
        }
        iterator operator++(int) {
            iterator old = *this;
            ++index_;
            return old;
        }
        friend bool operator==(const iterator& a, const iterator& b) { return a.index_ == b.index_; }

    private:
        friend class BoolVariableCombinations;
        iterator(const std::vector<std::string>* names, std::uint64_t index) : names_(names), index_(index) {}
        const std::vector<std::string>* names_ = nullptr;
        std::uint64_t index_ = 0;
    };

    iterator begin() const { return {&names_, 0}; }
    iterator end() const { return {&names_, size()}; }
    // 2 to the power of the number of names.
    std::uint64_t size() const { return std::uint64_t{1} << names_.size(); }
    const std::vector<std::string>& names() const { return names_; }

private:
    std::vector<std::string> names_;
};

// TooManyBooleanVariablesError beyond BoolVariableCombinations::kMaxNames boolean names.
BoolVariableCombinations boolVariableCombinations(const std::vector<PlanPackVariable>& variables);

}  // namespace ksv
