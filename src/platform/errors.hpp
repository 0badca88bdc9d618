// Typed errors shared by every layer. Each carries the exact text the user or a log sees;
// screens and services catch them at their boundary and turn them into a message.
#pragma once

#include <stdexcept>
#include <string>

namespace ksv {

// A value passed in was not acceptable ("UUID must be 16 bytes, got 15").
class ArgumentError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// Text that does not follow the grammar it is read with (bad hex digits, bad base64, ...).
class FormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// An operation called at a moment it cannot run: a service used before its set-up call,
// a provider without its override, a handle used after disposal.
class StateError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

// Awaited work that did not finish within its allowed time.
class TimeoutError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Carried by an error whose text is written for the user: the underlying cause's own words,
// which only the log shows.
class LogDetail {
public:
    virtual ~LogDetail() = default;
    virtual std::string logDetail() const = 0;
    // Failures of background work that share a non-empty key have one cause that lasts (a file
    // that takes no writes): the log tells it once, clearly, instead of once per job.
    virtual std::string repeatKey() const { return {}; }
};

// Raised into awaiters whose operation was cancelled by its owner.
class CancelledError : public std::runtime_error {
public:
    CancelledError() : std::runtime_error("cancelled") {}
    using std::runtime_error::runtime_error;
};

}  // namespace ksv
