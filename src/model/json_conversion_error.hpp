// The failure of reading a record from JSON at one key, where the value has the right type but
// cannot make the record (an unknown kind of a union record). Its text, which screens and logs
// show as it is, names the error kind, the record, the key and the reason on four lines:
//
//     JsonConversionError
//     Could not create `TriggerModel`.
//     There is a problem with "pattern".
//     Invalid union type "daterp"!
#pragma once

#include <string>
#include <string_view>

#include "platform/errors.hpp"

namespace ksv {

class JsonConversionError : public FormatError {
public:
    static constexpr std::string_view kKindLine = "JsonConversionError";

    JsonConversionError(std::string recordName, std::string key, std::string message)
        : FormatError(compose(recordName, key, message)),
          recordName_(std::move(recordName)),
          key_(std::move(key)),
          message_(std::move(message)) {}

    const std::string& recordName() const { return recordName_; }
    const std::string& key() const { return key_; }
    const std::string& message() const { return message_; }

private:
    static std::string compose(const std::string& recordName, const std::string& key, const std::string& message);
    std::string recordName_;
    std::string key_;
    std::string message_;
};

}  // namespace ksv
