// Text helpers of the template engine: UTF-8 code points, the character classes and case
// mappings templates rely on, and the number and string forms Jinja prints (Python's float
// repr, string repr, printf-style and str.format formatting). Standard library only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ksv::jinja::text {

// Decodes UTF-8; an invalid byte becomes U+FFFD so that no input can stop the engine.
std::u32string decode(std::string_view s);
std::string encode(std::u32string_view s);
void append(std::string& out, char32_t c);
std::size_t length(std::string_view s);  // in code points

bool isSpace(char32_t c);  // Python's str.isspace
bool isDigit(char32_t c);
bool isAlpha(char32_t c);
bool isAlnum(char32_t c);
bool isWordChar(char32_t c);  // \w
bool isPrintable(char32_t c);  // Python's str.isprintable, close enough for repr
bool isUpper(char32_t c);
bool isLower(char32_t c);
char32_t toUpper(char32_t c);
char32_t toLower(char32_t c);

std::string upper(std::string_view s);
std::string lower(std::string_view s);
std::string capitalize(std::string_view s);
std::string strip(std::string_view s, bool left, bool right);
std::string stripChars(std::string_view s, std::string_view chars, bool left, bool right);
bool isBlank(std::string_view s);

std::string replaceAll(std::string_view s, std::string_view from, std::string_view to,
                       long long count = -1);
// Python's str.split() without a separator: runs of whitespace, no empty parts.
std::vector<std::string> splitWhitespace(std::string_view s, long long maxSplit = -1);
std::vector<std::string> split(std::string_view s, std::string_view sep, long long maxSplit = -1);
std::vector<std::string> splitLines(std::string_view s, bool keepEnds = false);

// Python's repr of a float: shortest round-trip digits, ".0" on whole values, exponent form
// below 1e-4 and from 1e16 on ("1e+16", "1e-05"), "inf", "nan".
std::string floatRepr(double d);
// Python's repr of a str: quotes chosen as Python chooses them, escapes for the unprintable.
std::string stringRepr(std::string_view s);

// One printf-style conversion ("%5.2f", "%-3d", "%x", ...) of a number; `spec` holds flags,
// width and precision, `conv` the conversion letter.
std::string formatInt(long long v, std::string_view flags, int width, int precision, char conv);
std::string formatFloat(double v, std::string_view flags, int width, int precision, char conv);
std::string pad(std::string s, std::string_view flags, int width);
// A whole text read as a real without regard to the locale ("1.5", "-2e3", "inf").
bool parseReal(std::string_view s, double& out);

}  // namespace ksv::jinja::text
