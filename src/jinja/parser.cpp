/*
 * Builds the template tree from the token list by recursive descent. Statement methods start on
 * the tag name and read through the closing tag, calling parseBody for what lies between;
 * expression methods form a ladder in which each level calls the next tighter one, from the inline
 * "if" down to single names and literals. A flag for optionally executed code is copied to each
 * expression node. Once the whole tree exists, filter and test names are checked, leaving out the
 * flagged ones. Two limits bound the nesting: a guard on recursion and a depth computed for each
 * finished node.
 */
#include "jinja/parser.hpp"

#include <algorithm>
#include <cstdlib>

#include "jinja/builtins.hpp"
#include "jinja/errors.hpp"
#include "jinja/text_util.hpp"

namespace ksv::jinja {

namespace {

// Excuses the filters and tests of a subtree that has already been parsed. The inline "if" needs
// this because its first value is read before the "if" is seen, too late for the parser's own
// flag.
void markSoft(Expr& e) {
    if (e.kind == Expr::Kind::filter || e.kind == Expr::Kind::test) e.softUnknown = true;
    // Items can be null: a slice without a bound and an inline "if" without "else" leave such
    // gaps.
    for (auto& item : e.items)
        if (item) markSoft(*item);
    for (auto& [name, item] : e.named)
        if (item) markSoft(*item);
    if (e.star) markSoft(*e.star);
    if (e.starStar) markSoft(*e.starStar);
}

void collectUnknown(const Expr& e, std::vector<const Expr*>& out) {
    // A node is added before its children, and in a filter chain the last filter is the outermost
    // node. With two unknown names in "x|one|two", "two" comes first in the list.
    if ((e.kind == Expr::Kind::filter && !isKnownFilter(e.text)) || (e.kind == Expr::Kind::test && !isKnownTest(e.text)))
        if (!e.softUnknown) out.push_back(&e);
    for (const auto& item : e.items)
        if (item) collectUnknown(*item, out);
    for (const auto& [name, item] : e.named)
        if (item) collectUnknown(*item, out);
    if (e.star) collectUnknown(*e.star, out);
    if (e.starStar) collectUnknown(*e.starStar, out);
}

void collectUnknown(const Body& body, std::vector<const Expr*>& out) {
    for (const auto& node : body) {
        // Which of these a node has depends on its kind, so absent expressions are null. The
        // conditions of branches and the values of assignments are set by the parser whenever an
        // entry is added.
        if (node->expr) collectUnknown(*node->expr, out);
        if (node->condition) collectUnknown(*node->condition, out);
        for (const auto& [cond, branch] : node->branches) {
            collectUnknown(*cond, out);
            collectUnknown(branch, out);
        }
        for (const auto& [target, value] : node->assignments) collectUnknown(*value, out);
        collectUnknown(node->body, out);
        collectUnknown(node->elseBody, out);
    }
}

}  // namespace

Parser::DepthGuard::DepthGuard(Parser& parser) : p(parser) {
    // Stops deep nesting with a syntax error before the recursion can exhaust the C++ stack. With
    // a limit of 100, the 101st nested guard fails.
    if (++p.depth_ > p.maxDepth_) p.fail("the template nests deeper than " + std::to_string(p.maxDepth_) + " levels");
}

// The list must not be empty and has to end with eof, as Lexer::tokenize() delivers it; the
// lookahead falls back on that last token.
Parser::Parser(std::vector<Token> tokens, int maxDepth) : tokens_(std::move(tokens)), maxDepth_(maxDepth) {}

const Token& Parser::peek(std::size_t n) const {
    // Looking past the end gives the last token again, so callers can look ahead without checking
    // the size.
    return tokens_[std::min(pos_ + n, tokens_.size() - 1)];
}

void Parser::advance() {
    // Stays on the last token, so repeated calls at the end keep seeing eof and don't run off the
    // list.
    if (pos_ + 1 < tokens_.size()) ++pos_;
}

// Type and text are both compared, so a string literal "in" is not mistaken for the keyword, nor a
// quoted "+" for the operator.
bool Parser::isOp(const char* op) const { return cur().type == TokenType::op && cur().value == op; }
bool Parser::isName(const char* name) const { return cur().type == TokenType::name && cur().value == name; }

bool Parser::skipOp(const char* op) {
    if (!isOp(op)) return false;
    advance();
    return true;
}

bool Parser::skipName(const char* name) {
    if (!isName(name)) return false;
    advance();
    return true;
}

void Parser::expectOp(const char* op) {
    if (!skipOp(op)) fail(std::string("expected token '") + op + "', got '" + describeToken(cur()) + "'");
}

void Parser::expectName(const char* name) {
    if (!skipName(name)) fail(std::string("expected token '") + name + "', got '" + describeToken(cur()) + "'");
}

void Parser::expectBlockEnd() {
    if (cur().type != TokenType::blockEnd)
        fail("expected token 'end of statement block', got '" + describeToken(cur()) + "'");
    advance();
}

// The error gets the line of the token being looked at, which can lie well below the start of the
// construct that failed.
void Parser::fail(const std::string& message) const { throw TemplateSyntaxError(message, cur().line); }

void Parser::failUnexpected() const { fail("unexpected '" + describeToken(cur()) + "'"); }

ExprPtr Parser::make(Expr::Kind kind, int line) {
    auto e = std::make_unique<Expr>();
    e->kind = kind;
    e->line = line;
    // Stamps the flag in force at this moment. Changing soft_ later doesn't touch existing nodes;
    // for those there is markSoft().
    e->softUnknown = soft_;
    return e;
}

ExprPtr Parser::seal(ExprPtr node) {
    // To be called once all children are attached, as the depth is one more than that of the
    // deepest child. Chains such as "a.b.c" or "x|f|g" are built by loops without recursion, so
    // DepthGuard doesn't see them grow; this check does, and it thereby also bounds later
    // recursive walks over the tree.
    int depth = 0;
    for (const auto& item : node->items)
        if (item) depth = std::max(depth, item->depth);
    for (const auto& [name, item] : node->named) depth = std::max(depth, item->depth);
    if (node->star) depth = std::max(depth, node->star->depth);
    if (node->starStar) depth = std::max(depth, node->starStar->depth);
    node->depth = depth + 1;
    if (node->depth > maxDepth_) fail("an expression nests deeper than " + std::to_string(maxDepth_) + " levels");
    return node;
}

Body Parser::parseTemplate() {
    // An empty list of end tags marks the top level, where eof is the proper end.
    Body body = parseBody({});
    std::vector<const Expr*> unknown;
    // Names are checked after parsing because an inline "if" can still excuse a filter that was
    // read earlier. A syntax error anywhere is therefore reported ahead of an unknown name.
    collectUnknown(body, unknown);
    if (!unknown.empty()) {
        const Expr* e = unknown.front();
        throw TemplateSyntaxError(std::string("No ") + (e->kind == Expr::Kind::filter ? "filter" : "test") +
                                      " named '" + e->text + "'.",
                                  e->line);
    }
    return body;
}

Body Parser::parseBody(const std::vector<std::string>& endTags) {
    DepthGuard guard(*this);
    Body body;
    while (true) {
        // The reference stays valid across advance(), which moves an index and leaves the token
        // list alone.
        const Token& tok = cur();
        if (tok.type == TokenType::data) {
            auto node = std::make_unique<Node>();
            node->kind = Node::Kind::text;
            node->line = tok.line;
            node->text = tok.value;
            body.push_back(std::move(node));
            advance();
        } else if (tok.type == TokenType::variableBegin) {
            int line = tok.line;
            advance();
            auto node = std::make_unique<Node>();
            node->kind = Node::Kind::output;
            node->line = line;
            node->expr = parseTuple();
            if (cur().type != TokenType::variableEnd) {
                fail("expected token 'end of print statement', got '" + describeToken(cur()) + "'");
            }
            advance();
            body.push_back(std::move(node));
        } else if (tok.type == TokenType::blockBegin) {
            const Token& name = peek();
            if (name.type == TokenType::name &&
                std::find(endTags.begin(), endTags.end(), name.value) != endTags.end()) {
                // Consumes just the "{%" and leaves the end tag's name as the current token, so
                // the caller can see which tag ended the body and must read the rest of it.
                advance();
                return body;
            }
            // An end tag that this body doesn't expect goes the same way as other names, so a
            // stray "endif" is reported as an unknown tag.
            advance();
            body.push_back(parseStatement());
        } else if (tok.type == TokenType::eof) {
            if (!endTags.empty()) {
                std::string wanted;
                // Joins the names for the message: elif, else and endif give "'elif', 'else' or
                // 'endif'".
                for (std::size_t i = 0; i < endTags.size(); ++i)
                    wanted += (i ? (i + 1 == endTags.size() ? " or '" : ", '") : "'") + endTags[i] + "'";
                fail("Unexpected end of template. Jinja was looking for the following tags: " + wanted + ".");
            }
            return body;
        } else {
            failUnexpected();
        }
    }
}

NodePtr Parser::parseStatement() {
    if (cur().type != TokenType::name) fail("tag name expected");
    // The current token is the tag name and is left in place, because the methods below take the
    // statement's line from it before they advance.
    const std::string& name = cur().value;
    if (name == "if") return parseIf();
    if (name == "for") return parseFor();
    if (name == "set") return parseSet();
    if (name == "with") return parseWith();
    if (name == "filter") return parseFilterBlock();
    if (name == "block") return parseBlock();
    if (name == "autoescape") return parseAutoescape();
    fail("Encountered unknown tag '" + name + "'.");
}

NodePtr Parser::parseIf() {
    auto node = std::make_unique<Node>();
    node->kind = Node::Kind::ifStmt;
    node->line = cur().line;
    advance();
    bool savedSoft = soft_;
    // Read with the surrounding flag, since this condition is evaluated whenever the statement is
    // reached.
    ExprPtr cond = parseTuple(false);
    expectBlockEnd();
    // From here on code may not be executed, so unknown filters and tests are tolerated. That
    // covers the bodies and also the "elif" conditions, which matter only if the earlier ones
    // failed.
    soft_ = true;
    Body body = parseBody({"elif", "else", "endif"});
    node->branches.emplace_back(std::move(cond), std::move(body));
    while (true) {
        if (skipName("elif")) {
            ExprPtr c = parseTuple(false);
            expectBlockEnd();
            Body b = parseBody({"elif", "else", "endif"});
            node->branches.emplace_back(std::move(c), std::move(b));
        } else if (skipName("else")) {
            expectBlockEnd();
            node->elseBody = parseBody({"endif"});
            advance();
            expectBlockEnd();
            break;
        } else {
            // The body stopped at one of three names and two are ruled out, so this token is
            // "endif".
            advance();
            expectBlockEnd();
            break;
        }
    }
    soft_ = savedSoft;
    return node;
}

NodePtr Parser::parseFor() {
    auto node = std::make_unique<Node>();
    node->kind = Node::Kind::forStmt;
    node->line = cur().line;
    advance();
    // Passing "in" lets the target list end there after a trailing comma, as in "for a, in rows".
    node->target = parseAssignTarget(true, false, "in");
    expectName("in");
    // The inline "if" is switched off here; otherwise the "if" of "for x in xs if x > 1" would be
    // taken as part of the iterable and not as the loop's filter.
    node->expr = parseTuple(false, "recursive");
    if (skipName("if")) node->condition = parseExpression();
    node->recursive = skipName("recursive");
    expectBlockEnd();
    bool savedSoft = soft_;
    // Names are checked strictly again inside the loop, even when it stands within an "if". The
    // outer setting returns once the loop is read.
    soft_ = false;
    node->body = parseBody({"endfor", "else"});
    if (skipName("else")) {
        expectBlockEnd();
        node->elseBody = parseBody({"endfor"});
    }
    // The current token is "endfor" with or without an "else" part, so both paths share this end.
    advance();
    expectBlockEnd();
    soft_ = savedSoft;
    return node;
}

NodePtr Parser::parseSet() {
    auto node = std::make_unique<Node>();
    node->line = cur().line;
    advance();
    node->target = parseAssignTarget(true, true, nullptr);
    // The "=" decides between the two forms: "{% set x = 1 %}" is complete in itself, while "{%
    // set x %}" takes the text up to "endset" as its value.
    if (skipOp("=")) {
        node->kind = Node::Kind::set;
        node->expr = parseTuple();
        expectBlockEnd();
        return node;
    }
    node->kind = Node::Kind::setBlock;
    if (node->target.kind == Target::Kind::tuple) fail("can't assign to a tuple in a set block");
    // The blockValue node stands for the body's result, so "{% set x | upper %}" becomes the
    // filter "upper" applied to it. Without a filter expr stays null.
    if (isOp("|")) node->expr = parseFilter(make(Expr::Kind::blockValue, node->line), false);
    expectBlockEnd();
    bool savedSoft = soft_;
    soft_ = false;
    node->body = parseBody({"endset"});
    soft_ = savedSoft;
    advance();
    expectBlockEnd();
    return node;
}

NodePtr Parser::parseWith() {
    auto node = std::make_unique<Node>();
    node->kind = Node::Kind::with;
    node->line = cur().line;
    advance();
    while (cur().type != TokenType::blockEnd) {
        if (!node->assignments.empty()) expectOp(",");
        Target target = parseAssignTarget(true, false, nullptr);
        expectOp("=");
        // A single expression and not a tuple, because in "with a = 1, b = 2" the comma separates
        // assignments.
        node->assignments.emplace_back(std::move(target), parseExpression());
    }
    expectBlockEnd();
    bool savedSoft = soft_;
    soft_ = false;
    node->body = parseBody({"endwith"});
    soft_ = savedSoft;
    advance();
    expectBlockEnd();
    return node;
}

NodePtr Parser::parseFilterBlock() {
    auto node = std::make_unique<Node>();
    node->kind = Node::Kind::filterBlock;
    node->line = cur().line;
    advance();
    // The first filter has no "|" in front of it, hence the inline start; more can follow, as in
    // "{% filter trim|upper %}".
    node->expr = parseFilter(make(Expr::Kind::blockValue, node->line), true);
    expectBlockEnd();
    bool savedSoft = soft_;
    soft_ = false;
    node->body = parseBody({"endfilter"});
    soft_ = savedSoft;
    advance();
    expectBlockEnd();
    return node;
}

NodePtr Parser::parseBlock() {
    auto node = std::make_unique<Node>();
    node->kind = Node::Kind::block;
    node->line = cur().line;
    advance();
    if (cur().type != TokenType::name) fail("expected token 'name', got '" + describeToken(cur()) + "'");
    node->text = cur().value;
    advance();
    // For a block the recursive field holds the "scoped" mark. The order is fixed: "required
    // scoped" leaves "scoped" unread and fails at the end of the tag.
    node->recursive = skipName("scoped");
    node->required = skipName("required");
    expectBlockEnd();
    // Names are unique in the whole template, not just among siblings. The name is entered before
    // the body is read, so a block nested in one of the same name is refused too.
    if (!blockNames_.insert(node->text).second) fail("block '" + node->text + "' defined twice");
    bool savedSoft = soft_;
    soft_ = false;
    node->body = parseBody({"endblock"});
    soft_ = savedSoft;
    if (node->required) {
        for (const auto& child : node->body) {
            // Comments leave no tokens behind, so checking for white space text is enough. An
            // empty body passes; a print tag or a statement makes the block fail.
            bool blank = child->kind == Node::Kind::text &&
                         std::all_of(child->text.begin(), child->text.end(), [](unsigned char c) { return std::isspace(c); });
            if (!blank) fail("Required blocks can only contain comments or whitespace");
        }
    }
    advance();
    // The name after "endblock" is optional, but if given it must match: another name isn't
    // skipped and then fails as the tag's end.
    skipName(node->text.c_str());
    expectBlockEnd();
    return node;
}

NodePtr Parser::parseAutoescape() {
    auto node = std::make_unique<Node>();
    node->kind = Node::Kind::autoescape;
    node->line = cur().line;
    advance();
    node->expr = parseExpression();
    expectBlockEnd();
    bool savedSoft = soft_;
    soft_ = false;
    node->body = parseBody({"endautoescape"});
    soft_ = savedSoft;
    advance();
    expectBlockEnd();
    return node;
}

Target Parser::parseAssignTarget(bool withTuple, bool withNamespace, const char* extraEnd) {
    Target target;
    target.line = cur().line;
    // Takes the "ns.attr" form, which needs a look at the next token, since a plain name starts
    // the same way. The "set" statement is the one that asks for it.
    if (withNamespace && cur().type == TokenType::name && peek().type == TokenType::op && peek().value == ".") {
        target.kind = Target::Kind::attribute;
        target.name = cur().value;
        advance();
        advance();
        if (cur().type != TokenType::name) fail("expected token 'name', got '" + describeToken(cur()) + "'");
        target.attribute = cur().value;
        advance();
        return target;
    }
    if (!withTuple) return parseTargetPrimary();
    std::vector<Target> items;
    bool isTuple = false;
    while (true) {
        if (!items.empty()) expectOp(",");
        // Tested after the comma, which allows a trailing one: "a, = row" gives a tuple target
        // with the single item a.
        if (isTupleEnd(extraEnd) || isOp("=")) break;
        items.push_back(parseTargetPrimary());
        if (isOp(",")) isTuple = true;
        else break;
    }
    if (!isTuple) {
        if (items.empty()) fail("expected an assignment target, got '" + describeToken(cur()) + "'");
        return std::move(items.front());
    }
    target.kind = Target::Kind::tuple;
    target.items = std::move(items);
    return target;
}

Target Parser::parseTargetPrimary() {
    DepthGuard guard(*this);
    Target target;
    target.line = cur().line;
    if (cur().type == TokenType::name) {
        // The constants are refused in both spellings, because parsePrimary() reads them as
        // literals and a variable of that name could not be read back.
        const std::string& n = cur().value;
        if (n == "true" || n == "false" || n == "none" || n == "True" || n == "False" || n == "None")
            fail("can't assign to 'const'");
        target.name = n;
        advance();
        return target;
    }
    if (skipOp("(")) {
        std::vector<Target> items;
        while (!isOp(")")) {
            if (!items.empty()) expectOp(",");
            if (isOp(")")) break;
            // Recursion handles nested patterns such as "(a, (b, c))"; the guard above limits how
            // deep they go.
            items.push_back(parseTargetPrimary());
        }
        expectOp(")");
        if (items.size() == 1) return std::move(items.front());
        target.kind = Target::Kind::tuple;
        target.items = std::move(items);
        return target;
    }
    fail("can't assign to '" + describeToken(cur()) + "'");
}

bool Parser::isTupleEnd(const char* extraEnd) const {
    const Token& t = cur();
    // Tells where a comma list may stop, so that a trailing comma isn't followed by a demand for
    // another item. The optional extraEnd adds a keyword that belongs to the statement.
    if (t.type == TokenType::variableEnd || t.type == TokenType::blockEnd || t.type == TokenType::eof) return true;
    if (t.type == TokenType::op && t.value == ")") return true;
    return extraEnd && t.type == TokenType::name && t.value == extraEnd;
}

// Without the condition the ladder starts one level lower, and an "if" is left for the caller.
ExprPtr Parser::parseExpression(bool withCondition) { return withCondition ? parseCondition() : parseOr(); }

ExprPtr Parser::parseTuple(bool withCondition, const char* extraEnd, bool explicitParens) {
    int line = cur().line;
    std::vector<ExprPtr> items;
    bool isTuple = false;
    while (true) {
        if (!items.empty()) expectOp(",");
        if (isTupleEnd(extraEnd)) break;
        items.push_back(parseExpression(withCondition));
        if (isOp(",")) isTuple = true;
        else break;
    }
    // The comma makes the tuple, not the parentheses: "1" comes back as the bare expression and
    // "1," as a tuple of one. An empty list is accepted only when the caller has read a "(", so
    // "()" is the empty tuple.
    if (!isTuple) {
        if (!items.empty()) return std::move(items.front());
        if (!explicitParens) fail("Expected an expression, got '" + describeToken(cur()) + "'");
    }
    auto node = make(Expr::Kind::tuple, line);
    node->items = std::move(items);
    return seal(std::move(node));
}

ExprPtr Parser::parseCondition() {
    DepthGuard guard(*this);
    ExprPtr expr = parseOr();
    while (isName("if")) {
        int line = cur().line;
        advance();
        ExprPtr test = parseOr();
        ExprPtr otherwise;
        // The recursion groups to the right: "a if x else b if y else c" puts the second condition
        // in the "else" part of the first.
        if (skipName("else")) otherwise = parseCondition();
        // Either value may go unused, so unknown filters in them are excused. The test is not
        // marked, as it has to be evaluated.
        markSoft(*expr);
        if (otherwise) markSoft(*otherwise);
        auto node = make(Expr::Kind::condition, line);
        // The order is test, value, alternative, which differs from the order in the source.
        // Without an "else" the third item is null, but it is still there.
        node->items.push_back(std::move(test));
        node->items.push_back(std::move(expr));
        node->items.push_back(std::move(otherwise));
        expr = seal(std::move(node));
    }
    return expr;
}

ExprPtr Parser::parseOr() {
    ExprPtr left = parseAnd();
    while (isName("or")) {
        auto node = make(Expr::Kind::orOp, cur().line);
        advance();
        // The tree so far becomes the left child, so "a or b or c" groups as "(a or b) or c". The
        // other loops over two-sided operators work the same way.
        node->items.push_back(std::move(left));
        node->items.push_back(parseAnd());
        left = seal(std::move(node));
    }
    return left;
}

ExprPtr Parser::parseAnd() {
    ExprPtr left = parseNot();
    while (isName("and")) {
        auto node = make(Expr::Kind::andOp, cur().line);
        advance();
        node->items.push_back(std::move(left));
        node->items.push_back(parseNot());
        left = seal(std::move(node));
    }
    return left;
}

ExprPtr Parser::parseNot() {
    if (isName("not")) {
        DepthGuard guard(*this);
        auto node = make(Expr::Kind::notOp, cur().line);
        advance();
        // Calls itself, so "not not x" nests. The operand otherwise is a whole comparison: "not a
        // == b" negates the result of "a == b".
        node->items.push_back(parseNot());
        return seal(std::move(node));
    }
    return parseCompare();
}

ExprPtr Parser::parseCompare() {
    int line = cur().line;
    ExprPtr first = parseMath1();
    auto node = make(Expr::Kind::compare, line);
    // A chain is kept in one node with one more item than operators: "1 < x <= 5" holds the items
    // 1, x, 5 and the operators "<", "<=".
    node->items.push_back(std::move(first));
    while (true) {
        const Token& t = cur();
        if (t.type == TokenType::op &&
            (t.value == "==" || t.value == "!=" || t.value == "<" || t.value == "<=" || t.value == ">" || t.value == ">=")) {
            node->ops.push_back(t.value);
            advance();
        } else if (isName("in")) {
            node->ops.push_back("in");
            // "not" counts here only when "in" follows; the pair is stored as one operator and
            // takes two steps to consume.
            advance();
        } else if (isName("not") && peek().type == TokenType::name && peek().value == "in") {
            node->ops.push_back("notin");
            advance();
            advance();
        } else {
            break;
        }
        node->items.push_back(parseMath1());
    }
    // Without an operator the prepared node is dropped and the operand returned, so plain values
    // don't gain a level of depth.
    if (node->ops.empty()) return std::move(node->items.front());
    return seal(std::move(node));
}

ExprPtr Parser::parseMath1() {
    // Concatenation binds tighter than "+" and "-": "1 + 2 ~ 3" is read as "1 + (2 ~ 3)".
    ExprPtr left = parseConcat();
    while (isOp("+") || isOp("-")) {
        auto node = make(Expr::Kind::binary, cur().line);
        node->text = cur().value;
        advance();
        node->items.push_back(std::move(left));
        node->items.push_back(parseConcat());
        left = seal(std::move(node));
    }
    return left;
}

ExprPtr Parser::parseConcat() {
    int line = cur().line;
    ExprPtr first = parseMath2();
    if (!isOp("~")) return first;
    // The operands are gathered in one flat node, so "a ~ b ~ c" has three items and a long chain
    // adds just one level of depth.
    auto node = make(Expr::Kind::concat, line);
    node->items.push_back(std::move(first));
    while (skipOp("~")) node->items.push_back(parseMath2());
    return seal(std::move(node));
}

ExprPtr Parser::parseMath2() {
    ExprPtr left = parsePow();
    while (isOp("*") || isOp("/") || isOp("//") || isOp("%")) {
        auto node = make(Expr::Kind::binary, cur().line);
        node->text = cur().value;
        advance();
        node->items.push_back(std::move(left));
        node->items.push_back(parsePow());
        left = seal(std::move(node));
    }
    return left;
}

ExprPtr Parser::parsePow() {
    ExprPtr left = parseUnary();
    // Powers group to the left, unlike in Python: "2 ** 3 ** 2" is "(2 ** 3) ** 2", which makes 64
    // and not 512. Signs bind tighter, so "-2 ** 2" is the power of -2.
    while (isOp("**")) {
        auto node = make(Expr::Kind::binary, cur().line);
        node->text = "**";
        advance();
        node->items.push_back(std::move(left));
        node->items.push_back(parseUnary());
        left = seal(std::move(node));
    }
    return left;
}

ExprPtr Parser::parseUnary(bool withFilter) {
    DepthGuard guard(*this);
    ExprPtr node;
    if (isOp("-") || isOp("+")) {
        node = make(isOp("-") ? Expr::Kind::negate : Expr::Kind::plus, cur().line);
        advance();
        // The operand is read without filters, which are left for the signed value: "-1|abs"
        // applies "abs" to -1. Attributes and calls still go to the operand, so "-x.y" negates
        // "x.y".
        node->items.push_back(parseUnary(false));
        node = seal(std::move(node));
    } else {
        node = parsePrimary();
    }
    node = parsePostfix(std::move(node));
    if (withFilter) node = parseFilterExpr(std::move(node));
    return node;
}

ExprPtr Parser::parsePrimary() {
    DepthGuard guard(*this);
    const Token& t = cur();
    int line = t.line;
    switch (t.type) {
        case TokenType::name: {
            // Starts as a literal for the constants and is turned into a name node if the word is
            // none of them.
            auto node = make(Expr::Kind::literal, line);
            if (t.value == "true" || t.value == "True") node->value = Value(true);
            else if (t.value == "false" || t.value == "False") node->value = Value(false);
            else if (t.value == "none" || t.value == "None") node->value = Value();
            else {
                node->kind = Expr::Kind::name;
                node->text = t.value;
            }
            advance();
            return node;
        }
        case TokenType::string: {
            std::string s = t.value;
            advance();
            // Adjacent string literals are joined as in Python: 'a' 'b' is one literal "ab".
            while (cur().type == TokenType::string) {
                s += cur().value;
                advance();
            }
            auto node = make(Expr::Kind::literal, line);
            node->value = Value(std::move(s));
            return node;
        }
        case TokenType::integer: {
            auto node = make(Expr::Kind::literal, line);
            // The lexer has already converted the literal to decimal and checked its range, so
            // base 10 fits hex sources too and the conversion can't overflow.
            node->value = Value(static_cast<std::int64_t>(std::strtoll(t.value.c_str(), nullptr, 10)));
            advance();
            return node;
        }
        case TokenType::real: {
            auto node = make(Expr::Kind::literal, line);
            double d = 0;
            text::parseReal(t.value, d);
            node->value = Value(d);
            advance();
            return node;
        }
        case TokenType::op:
            if (t.value == "(") {
                advance();
                // Parentheses leave no node of their own: "(x)" returns x, while "(x, y)" and "()"
                // give tuples.
                ExprPtr inner = parseTuple(true, nullptr, true);
                expectOp(")");
                return inner;
            }
            if (t.value == "[") {
                advance();
                auto node = make(Expr::Kind::list, line);
                while (!isOp("]")) {
                    if (!node->items.empty()) expectOp(",");
                    // A second look after the comma permits a trailing one, as in "[1, 2,]"; dicts
                    // do the same.
                    if (isOp("]")) break;
                    node->items.push_back(parseExpression());
                }
                expectOp("]");
                return seal(std::move(node));
            }
            if (t.value == "{") {
                advance();
                auto node = make(Expr::Kind::dict, line);
                while (!isOp("}")) {
                    if (!node->items.empty()) expectOp(",");
                    if (isOp("}")) break;
                    // Keys and values alternate in one flat list, so a dict of two pairs has four
                    // items, with each key at an even index.
                    node->items.push_back(parseExpression());
                    expectOp(":");
                    node->items.push_back(parseExpression());
                }
                expectOp("}");
                return seal(std::move(node));
            }
            break;
        default: break;
    }
    failUnexpected();
}

ExprPtr Parser::parsePostfix(ExprPtr node) {
    while (true) {
        if (isOp(".") || isOp("[")) {
            node = parseSubscript(std::move(node));
        } else if (isOp("(")) {
            auto call = make(Expr::Kind::call, cur().line);
            // The called expression is item 0 and the positional arguments follow it, so it has to
            // be added before parseCallArgs() runs.
            call->items.push_back(std::move(node));
            parseCallArgs(*call);
            node = seal(std::move(call));
        } else {
            return node;
        }
    }
}

ExprPtr Parser::parseFilterExpr(ExprPtr node) {
    while (true) {
        if (isOp("|")) {
            node = parseFilter(std::move(node), false);
        } else if (isName("is")) {
            node = parseTest(std::move(node));
        } else if (isOp("(")) {
            // A call can follow a filter: in "x|f(1)(2)" the first parentheses belong to the
            // filter and the second call its result.
            auto call = make(Expr::Kind::call, cur().line);
            call->items.push_back(std::move(node));
            parseCallArgs(*call);
            node = seal(std::move(call));
        } else {
            return node;
        }
    }
}

ExprPtr Parser::parseSubscript(ExprPtr node) {
    int line = cur().line;
    if (skipOp(".")) {
        const Token& t = cur();
        if (t.type == TokenType::name) {
            auto e = make(Expr::Kind::getattr, line);
            e->text = t.value;
            e->items.push_back(std::move(node));
            advance();
            return seal(std::move(e));
        }
        // "rows.1" means the same as "rows[1]". In "rows.1.1" the lexer keeps the two numbers
        // apart, so each becomes its own step here.
        if (t.type == TokenType::integer) {
            auto key = make(Expr::Kind::literal, line);
            key->value = Value(static_cast<std::int64_t>(std::strtoll(t.value.c_str(), nullptr, 10)));
            advance();
            auto e = make(Expr::Kind::getitem, line);
            e->items.push_back(std::move(node));
            e->items.push_back(std::move(key));
            return seal(std::move(e));
        }
        fail("expected name or number");
    }
    expectOp("[");
    std::vector<ExprPtr> args;
    while (!isOp("]")) {
        if (!args.empty()) expectOp(",");
        args.push_back(parseSubscribed());
    }
    expectOp("]");
    auto e = make(Expr::Kind::getitem, line);
    e->items.push_back(std::move(node));
    // One subscript is used as it is. With several, as in "m[1, 2]", the key is a tuple.
    if (args.size() == 1) {
        e->items.push_back(std::move(args.front()));
    } else {
        auto tuple = make(Expr::Kind::tuple, line);
        tuple->items = std::move(args);
        e->items.push_back(seal(std::move(tuple)));
    }
    return seal(std::move(e));
}

ExprPtr Parser::parseSubscribed() {
    int line = cur().line;
    // A slice has exactly three items, start, stop and step, with null for those left out: "[1:]"
    // gives 1, null, null and "[::2]" gives null, null, 2. Without a colon the plain expression is
    // returned.
    std::vector<ExprPtr> args;
    if (skipOp(":")) {
        args.push_back(nullptr);
    } else {
        ExprPtr node = parseExpression();
        if (!skipOp(":")) return node;
        args.push_back(std::move(node));
    }
    if (isOp(":") || isOp("]") || isOp(",")) args.push_back(nullptr);
    else args.push_back(parseExpression());
    if (skipOp(":")) {
        if (isOp("]") || isOp(",")) args.push_back(nullptr);
        else args.push_back(parseExpression());
    } else {
        args.push_back(nullptr);
    }
    auto slice = make(Expr::Kind::slice, line);
    slice->items = std::move(args);
    return seal(std::move(slice));
}

ExprPtr Parser::parseFilter(ExprPtr node, bool startInline) {
    while (isOp("|") || startInline) {
        if (!startInline) advance();
        // The missing "|" is excused for the first filter only; from the second on the loop needs
        // the operator.
        startInline = false;
        if (cur().type != TokenType::name) fail("expected token 'name', got '" + describeToken(cur()) + "'");
        auto f = make(Expr::Kind::filter, cur().line);
        f->text = cur().value;
        advance();
        // A dotted name is joined into one filter name, so a "." after a filter doesn't read an
        // attribute of its result.
        while (isOp(".") && peek().type == TokenType::name) {
            advance();
            f->text += "." + cur().value;
            advance();
        }
        // The filtered value is item 0, ahead of the arguments. As the result becomes the next
        // input, "x|a|b" applies b to the result of a.
        f->items.push_back(std::move(node));
        if (isOp("(")) parseCallArgs(*f);
        node = seal(std::move(f));
    }
    return node;
}

ExprPtr Parser::parseTest(ExprPtr node) {
    int line = cur().line;
    advance();
    bool negated = skipName("not");
    if (cur().type != TokenType::name) fail("expected token 'name', got '" + describeToken(cur()) + "'");
    auto t = make(Expr::Kind::test, line);
    t->text = cur().value;
    advance();
    while (isOp(".") && peek().type == TokenType::name) {
        advance();
        t->text += "." + cur().value;
        advance();
    }
    t->items.push_back(std::move(node));
    const Token& c = cur();
    if (isOp("(")) {
        // The parenthesized form takes a full argument list, added behind the tested value in item
        // 0.
        parseCallArgs(*t);
    } else if ((c.type == TokenType::name && c.value != "else" && c.value != "or" && c.value != "and") ||
               c.type == TokenType::string || c.type == TokenType::integer || c.type == TokenType::real ||
               isOp("[") || isOp("{")) {
        // A single argument may stand without parentheses, as in "x is divisibleby 3". It ends
        // before operators, so in "x is divisibleby 3 + 1" the sum applies to the result of the
        // test. The words "else", "or" and "and" go on with the surrounding expression and start
        // no argument.
        ExprPtr arg = parsePrimary();
        t->items.push_back(parsePostfix(std::move(arg)));
    }
    ExprPtr result = seal(std::move(t));
    if (negated) {
        // "is not" is stored as a negation around the ordinary test, so there is no separate kind
        // of node for it.
        auto n = make(Expr::Kind::notOp, line);
        n->items.push_back(std::move(result));
        result = seal(std::move(n));
    }
    return result;
}

// Shared by calls, filters and tests. It appends to a node that already holds its first item, and
// the caller must seal the node afterwards so that the arguments count towards its depth.
void Parser::parseCallArgs(Expr& call) {
    DepthGuard guard(*this);
    expectOp("(");
    bool requireComma = false;
    while (!isOp(")")) {
        if (requireComma) {
            expectOp(",");
            // Allows a trailing comma: "f(a,)" is the same as "f(a)".
            if (isOp(")")) break;
        }
        if (skipOp("*")) {
            call.star = parseExpression();
        } else if (skipOp("**")) {
            call.starStar = parseExpression();
        } else if (cur().type == TokenType::name && peek().type == TokenType::op && peek().value == "=") {
            std::string name = cur().value;
            advance();
            advance();
            call.named.emplace_back(std::move(name), parseExpression());
        } else {
            // Positional arguments must come first: "f(a=1, 2)" and "f(*xs, 2)" are refused.
            if (!call.named.empty() || call.star || call.starStar) fail("invalid syntax for function call expression");
            call.items.push_back(parseExpression());
        }
        requireComma = true;
    }
    expectOp(")");
}

}  // namespace ksv::jinja
