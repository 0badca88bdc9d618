// Turns the tokens of a template into its statement tree. Nesting is bounded while parsing, so a
// text of 100,000 brackets stops with a syntax error instead of exhausting the stack.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "jinja/ast.hpp"
#include "jinja/lexer.hpp"

namespace ksv::jinja {

class Parser {
public:
    Parser(std::vector<Token> tokens, int maxDepth);
    Body parseTemplate();

private:
    // Indexes without a bounds check, so pos_ has to stay below tokens_.size() and the token list
    // must not be empty. The reference points into tokens_ and still names the old token after
    // pos_ moves on.
    const Token& cur() const { return tokens_[pos_]; }
    const Token& peek(std::size_t n = 1) const;
    void advance();
    bool isOp(const char* op) const;
    bool isName(const char* name) const;
    bool skipOp(const char* op);
    bool skipName(const char* name);
    void expectOp(const char* op);
    void expectName(const char* name);
    void expectBlockEnd();
    // Being noreturn, this can end a function that returns a node without a dummy return after it.
    [[noreturn]] void fail(const std::string& message) const;
    [[noreturn]] void failUnexpected() const;

    Body parseBody(const std::vector<std::string>& endTags);
    NodePtr parseStatement();
    NodePtr parseIf();
    NodePtr parseFor();
    NodePtr parseSet();
    NodePtr parseWith();
    NodePtr parseFilterBlock();
    NodePtr parseBlock();
    NodePtr parseAutoescape();
    Target parseAssignTarget(bool withTuple, bool withNamespace, const char* extraEnd);
    Target parseTargetPrimary();

    ExprPtr parseExpression(bool withCondition = true);
    ExprPtr parseTuple(bool withCondition = true, const char* extraEnd = nullptr, bool explicitParens = false);
    ExprPtr parseCondition();
    ExprPtr parseOr();
    ExprPtr parseAnd();
    ExprPtr parseNot();
    ExprPtr parseCompare();
    ExprPtr parseMath1();
    ExprPtr parseConcat();
    ExprPtr parseMath2();
    ExprPtr parsePow();
    ExprPtr parseUnary(bool withFilter = true);
    ExprPtr parsePrimary();
    ExprPtr parsePostfix(ExprPtr node);
    ExprPtr parseFilterExpr(ExprPtr node);
    ExprPtr parseSubscript(ExprPtr node);
    ExprPtr parseSubscribed();
    ExprPtr parseFilter(ExprPtr node, bool startInline);
    ExprPtr parseTest(ExprPtr node);
    // Works on the caller's expression in place and returns nothing, unlike the neighbouring
    // methods, which hand back a node.
    void parseCallArgs(Expr& call);
    bool isTupleEnd(const char* extraEnd) const;

    ExprPtr make(Expr::Kind kind, int line);
    ExprPtr seal(ExprPtr node);  // checks the nesting of a finished node

    // Ties one nesting level to a C++ scope: the destructor gives the level back on a normal
    // return and also while an exception unwinds. If the constructor itself throws, C++ does not
    // run this destructor, so the constructor must leave depth_ balanced on that path.
    struct DepthGuard {
        Parser& p;
        explicit DepthGuard(Parser& parser);
        ~DepthGuard() { --p.depth_; }
    };

    std::vector<Token> tokens_;
    std::size_t pos_ = 0;
    int maxDepth_;
    int depth_ = 0;
    bool soft_ = false;
    std::set<std::string> blockNames_;
};

}  // namespace ksv::jinja
