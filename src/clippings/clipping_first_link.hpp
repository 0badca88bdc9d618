// The web link a clipping's text holds: its first http or https address, without the
// punctuation that closes the sentence around it ("see https://a.example/x)." gives the address
// without ")."). The clipping editor opens it and compares it with the fetched one before saving.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ksv {

std::optional<std::string> firstLinkOf(std::string_view text);

}  // namespace ksv
