/*
 * Builds the four-line error text; compose is static because the constructor needs the text for
 * FormatError before the object's own members exist.
 */
#include "model/json_conversion_error.hpp"

namespace ksv {

std::string JsonConversionError::compose(const std::string& recordName, const std::string& key,
                                         const std::string& message) {
    std::string text(kKindLine);
    text += "\nCould not create `";
    text += recordName;
    text += "`.\nThere is a problem with \"";
    text += key;
    text += "\".\n";
    text += message;
    return text;
}

}  // namespace ksv
