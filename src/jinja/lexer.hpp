// Splits a template text into tokens: template data between tags, and the names, literals and
// operators inside "{{ }}" and "{% %}". Comments and raw blocks are resolved here, and so is the
// whitespace control of "-" markers and the dropping of one final newline.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ksv::jinja {

enum class TokenType {
    data,
    variableBegin,
    variableEnd,
    blockBegin,
    blockEnd,
    name,
    string,
    integer,
    real,
    op,
    eof,
};

struct Token {
    TokenType type;
    std::string value;
    int line = 1;
};

class Lexer {
public:
    static std::vector<Token> tokenize(std::string_view source, std::size_t maxTokens);
};

std::string describeToken(const Token& token);

}  // namespace ksv::jinja
