// The record of what this device knows of its account, one row beside the device rows
// (DeviceDao::accountRecord).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace ksv {

// What this device knows of the account it syncs with, kept beside its device rows so that every
// process and engine of the profile reads the same. Knowledge is tied to the account (as the
// account service names it) and to the service cursor up to which every change was read.
enum class AccountFound { notKnown, clear, sealed };

struct AccountRecord {
    // The signed-in account this knowledge is of; empty once it was forgotten.
    std::string account;
    // Every change of the account up to this service cursor was read (a look, then each page).
    std::optional<std::int64_t> cursor;
    AccountFound found = AccountFound::notKnown;
    // A key was made or added here for this account: its data is sealed from now on.
    bool keyMade = false;
    // The last check of what may leave the device held values back because it did not know.
    bool held = false;
    // The account this device's registration, cursors and baseline were made with; kept when the
    // knowledge is forgotten, so a sign-in to another account is noticed.
    std::string rowsAccount;
    // The account's data is sealed: it was found so, or a key was made or added here for it.
    bool sealed() const { return keyMade || found == AccountFound::sealed; }
    friend bool operator==(const AccountRecord&, const AccountRecord&) = default;
};

}  // namespace ksv
