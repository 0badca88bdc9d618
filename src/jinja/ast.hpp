// The parsed form of a template: expressions and statements as the renderer walks them.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "jinja/value.hpp"

namespace ksv::jinja {

struct Expr;
using ExprPtr = std::unique_ptr<Expr>;

struct Expr {
    enum class Kind {
        literal,     // value
        name,        // text
        list,        // items
        tuple,       // items
        dict,        // items: key, value, key, value...
        getattr,     // items[0].text
        getitem,     // items[0][items[1]]
        slice,       // items: start, stop, step (null when absent)
        call,        // items[0](items[1..], named, star, starStar)
        filter,      // items[0]|text(items[1..], named, ...); items[0] null in filter blocks
        test,        // items[0] is text(items[1..])
        notOp,       // not items[0]
        negate,      // -items[0]
        plus,        // +items[0]
        binary,      // items[0] text items[1]; text is + - * / // % **
        compare,     // items[0] ops[0] items[1] ops[1] items[2] ...
        concat,      // items joined with ~
        andOp,
        orOp,
        condition,   // items[1] if items[0] else items[2] (items[2] null without else)
        blockValue,  // the body of a filter block or set block
    };

    Kind kind;
    int line = 1;
    Value value;
    std::string text;
    std::vector<ExprPtr> items;
    std::vector<std::pair<std::string, ExprPtr>> named;
    ExprPtr star;
    ExprPtr starStar;
    std::vector<std::string> ops;
    bool softUnknown = false;  // an unknown filter or test inside a condition fails only when run
    int depth = 1;             // nesting below and including this node
};

struct Node;
using NodePtr = std::unique_ptr<Node>;
using Body = std::vector<NodePtr>;

// Where an assignment or a loop puts its values: a name, a tuple of targets, or ns.attr.
struct Target {
    enum class Kind { name, tuple, attribute } kind = Kind::name;
    std::string name;
    std::string attribute;
    std::vector<Target> items;
    int line = 1;
};

struct Node {
    enum class Kind { text, output, ifStmt, forStmt, set, setBlock, filterBlock, with, block, autoescape };
    Kind kind;
    int line = 1;
    std::string text;                                  // text; block name
    ExprPtr expr;                                      // output; for iterable; set value; autoescape
    std::vector<std::pair<ExprPtr, Body>> branches;    // if / elif
    Body body;
    Body elseBody;
    Target target;                                     // for, set, setBlock
    ExprPtr condition;                                 // for ... if condition
    bool recursive = false;                            // for; block: scoped
    bool required = false;                             // block
    std::vector<ExprPtr> filters;                      // setBlock, filterBlock: filter chains on blockValue
    std::vector<std::pair<Target, ExprPtr>> assignments;  // with
};

}  // namespace ksv::jinja
