/*
 * Lays out a double from the digits and decimal exponent that std::to_chars gives, moving the
 * point itself to suit fixed or exponent notation.
 */
#include "model/number_text.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>

namespace ksv {

std::string doubleText(double x) {
    if (std::isnan(x)) return "NaN";
    if (std::isinf(x)) return x > 0 ? "Infinity" : "-Infinity";
    // The sign bit is needed because -0.0 and 0.0 compare equal.
    if (x == 0) return std::signbit(x) ? "-0.0" : "0.0";

    // Shortest round-trip digits in scientific form, e.g. "-1.2345e+05"; re-laid out below.
    char buf[64];
    // At most 24 characters are written (sign, 17 digits, point, "e-308"), so the buffer cannot
    // run out.
    auto res = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific);
    std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));
    const bool negative = sci.front() == '-';
    if (negative) sci.remove_prefix(1);
    const std::size_t e = sci.find('e');
    std::string digits;
    for (char c : sci.substr(0, e))
        if (c != '.') digits += c;
    const int exponent = std::atoi(std::string(sci.substr(e + 1)).c_str());

    std::string out = negative ? "-" : "";
    if (exponent >= -6 && exponent < 21) {
        const int n = static_cast<int>(digits.size());
        if (exponent >= 0) {
            if (n <= exponent + 1) {
                // All digits lie before the point: 1.2345e+05 has digits 12345 and exponent 5, so
                // one zero is added, giving "123450.0".
                out += digits;
                out.append(static_cast<std::size_t>(exponent + 1 - n), '0');
                out += ".0";
            } else {
                // The point falls inside the digits: 1.2345e+02 gives "123.45".
                out += digits.substr(0, static_cast<std::size_t>(exponent + 1));
                out += '.';
                out += digits.substr(static_cast<std::size_t>(exponent + 1));
            }
        } else {
            out += "0.";
            // 1.5e-05 takes four zeros after the point, giving "0.000015".
            out.append(static_cast<std::size_t>(-exponent - 1), '0');
            out += digits;
        }
        return out;
    }
    out += digits.substr(0, 1);
    if (digits.size() > 1) {
        out += '.';
        out += digits.substr(1);
    }
    out += 'e';
    out += exponent < 0 ? '-' : '+';
    // Printing the parsed number drops the zero padding of to_chars, so "e-07" becomes "e-7".
    out += std::to_string(std::abs(exponent));
    return out;
}

}  // namespace ksv
