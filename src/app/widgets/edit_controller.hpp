// The holder of one edit form: the record as the screen opened it and the record as edited.
// Screens never change a record in place; every edit builds a new value and hands it to
// setValue, which tells the listeners only when the value really changed, so sections may call
// it on every keystroke. Concrete controllers (one per record kind, each with its screen) answer
// the members the generic edit page drives saving, leaving and copying by.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "model/enums.hpp"
#include "model/uuid.hpp"

namespace ksv {

class EditControllerBase {
public:
    using Listener = std::function<void()>;
    virtual ~EditControllerBase() = default;

    // The id removes the listener; listeners run in the order they were added.
    std::size_t addListener(Listener listener) {
        listeners_.emplace(++nextListener_, std::move(listener));
        return nextListener_;
    }
    void removeListener(std::size_t id) { listeners_.erase(id); }

    // Whether the form differs from what was opened; concrete controllers may say more.
    virtual bool isDirty() const = 0;
    // Texts that block saving; empty when the form may be saved.
    virtual std::vector<std::string> errors() const { return {}; }
    // The leave dialog offers to create the copy instead of saving changes.
    virtual bool isCopy() const { return false; }
    // What the generic edit page asks to pick its delete label and the conflict route: the kind
    // of record, its stored uuid (none for a record not stored yet), whether it lies in the
    // trash, and whether a copy may be made of it.
    virtual std::optional<DraftType> entityKind() const { return std::nullopt; }
    virtual std::optional<Uuid> recordUuid() const { return std::nullopt; }
    virtual bool isDeleted() const { return false; }
    virtual bool canCopy() const { return false; }

protected:
    // Each listener once, synchronously; a listener removed meanwhile by another is skipped.
    void notifyListeners() {
        std::vector<std::size_t> ids;
        ids.reserve(listeners_.size());
        for (const auto& [id, listener] : listeners_) ids.push_back(id);
        for (std::size_t id : ids) {
            auto it = listeners_.find(id);
            if (it == listeners_.end()) continue;
            Listener call = it->second;  // a listener may remove itself while it runs
            call();
        }
    }

private:
    std::map<std::size_t, Listener> listeners_;
    std::size_t nextListener_ = 0;
};

template <typename T>
class EditController : public EditControllerBase {
public:
    explicit EditController(T value) : initial_(value), current_(std::move(value)) {}

    const T& initial() const { return initial_; }
    const T& current() const { return current_; }

    // Nothing happens for a value equal to the current one (the new value's equality is asked).
    // Returns whether the value changed.
    bool setValue(T value) {
        if (value == current_) return false;
        current_ = std::move(value);
        notifyListeners();
        return true;
    }

    bool isDirty() const override { return !(current_ == initial_); }

    // The stored record changed under an unchanged form (a write of its own): the form starts
    // again from it.
    void resetTo(T value) {
        initial_ = value;
        current_ = std::move(value);
        notifyListeners();
    }

private:
    T initial_;
    T current_;
};

}  // namespace ksv
