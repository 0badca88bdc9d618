// The record mechanism on fixture records that hold every field kind: equality and hash agree
// kind by kind, the text form, field-wise JSON both ways, variants, and the compile-time check
// that `fields` covers every member.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <unordered_set>

#include <nlohmann/json.hpp>

#include "model/enums.hpp"
#include "model/record.hpp"
#include "model/sync_model.hpp"
#include "platform/errors.hpp"
#include "support/test_values.hpp"

using namespace ksv;
using nlohmann::ordered_json;

namespace {

// The defaulted comparison is enough here, as a text and an integer have no special cases. The
// members must stand above `fields`, because the initializer of a static member can name only what
// is already declared.
struct Inner {
    static constexpr std::string_view kRecordName = "Inner";
    std::string name;
    std::int64_t n = 0;
    static constexpr auto fields = std::make_tuple(field("name", &Inner::name), field("n", &Inner::n));
    friend bool operator==(const Inner&, const Inner&) = default;
};

// One field of every kind; a floating field and a JSON field, so equality is fieldsEqual.
struct Sample {
    static constexpr std::string_view kRecordName = "Sample";
    std::int64_t count = 0;
    double ratio = 0;
    bool flag = false;
    SyncStatus status = SyncStatus::pending;
    std::string text;
    DateTime at;
    Duration span{};
    Uuid id;
    std::optional<Inner> inner;
    std::vector<std::string> list;
    // Insertion order is kept for the text and JSON forms but ignored by equality and hash; the
    // tests below pin both sides of that.
    OrderedSet<std::string> tags;
    std::map<std::string, std::vector<Inner>> groups;
    ordered_json any;
    std::optional<double> maybe;

    static constexpr auto fields = std::make_tuple(
        field("count", &Sample::count), field("ratio", &Sample::ratio), field("flag", &Sample::flag),
        field("status", &Sample::status), field("text", &Sample::text), field("at", &Sample::at),
        field("span", &Sample::span), field("id", &Sample::id), field("inner", &Sample::inner),
        field("list", &Sample::list), field("tags", &Sample::tags), field("groups", &Sample::groups),
        field("any", &Sample::any), field("maybe", &Sample::maybe));
    // A defaulted comparison would break rows of the equality table: a NaN is unequal to itself
    // under plain ==, and ordered_json compares objects in key order.
    friend bool operator==(const Sample& a, const Sample& b) { return fieldsEqual(a, b); }
};

// Two kinds of one union with identical fields.
struct WrapTask {
    // The record name is the visible difference from the other kind, whose members have the same
    // names, types and order. It is also what the text form prints first.
    static constexpr std::string_view kRecordName = "Wrap.task";
    std::int64_t seq = 0;
    std::vector<std::string> subs;
    static constexpr auto fields = std::make_tuple(field("seq", &WrapTask::seq), field("subs", &WrapTask::subs));
    friend bool operator==(const WrapTask&, const WrapTask&) = default;
};
struct WrapPTask {
    static constexpr std::string_view kRecordName = "Wrap.pTask";
    std::int64_t seq = 0;
    std::vector<std::string> subs;
    static constexpr auto fields = std::make_tuple(field("seq", &WrapPTask::seq), field("subs", &WrapPTask::subs));
    friend bool operator==(const WrapPTask&, const WrapPTask&) = default;
};
using Wrap = std::variant<WrapTask, WrapPTask>;

// A record as a stored document reads it: JSON keys that differ from field names, required
// keys, optionals, nested records and collections.
struct Doc {
    static constexpr std::string_view kRecordName = "Doc";
    std::optional<Uuid> uuid;
    std::string content;
    DateTime createdAt;
    std::optional<DateTime> completedAt;
    std::optional<PgReason> reason;
    std::vector<std::string> tag;
    std::optional<int> notificationId;
    std::int64_t seq = 0;
    double weight = 0;
    std::map<std::string, std::int64_t> counts;
    OrderedSet<std::string> labels;
    ordered_json data;
    SyncModel sync;

    // The third argument is the JSON key where it differs from the field name; without it the name
    // serves as the key. `required()` makes a missing or null value an error, while other keys may
    // be absent and leave the member at its default.
    static constexpr auto fields = std::make_tuple(
        field("uuid", &Doc::uuid), field("content", &Doc::content).required(),
        field("createdAt", &Doc::createdAt, "created_at").required(),
        field("completedAt", &Doc::completedAt, "completed_at"), field("reason", &Doc::reason, "pg_reason"),
        field("tag", &Doc::tag), field("notificationId", &Doc::notificationId, "notification_id"),
        field("seq", &Doc::seq).required(), field("weight", &Doc::weight), field("counts", &Doc::counts),
        field("labels", &Doc::labels), field("data", &Doc::data), field("sync", &Doc::sync));
    friend bool operator==(const Doc& a, const Doc& b) { return fieldsEqual(a, b); }
};

// Fixtures for the compile-time checks: a member left out, and a member listed twice.
struct Incomplete {
    // Two members but one entry in `fields`, so comparing the member count with the tuple size is
    // what exposes the gap.
    static constexpr std::string_view kRecordName = "Incomplete";
    int a = 0;
    int b = 0;
    static constexpr auto fields = std::make_tuple(field("a", &Incomplete::a));
};
// The entry named "b" points at member a. Two entries for two members satisfy a pure count, so
// only the pairwise clash check can find this mistake.
struct Twice {
    static constexpr std::string_view kRecordName = "Twice";
    int a = 0;
    int b = 0;
    static constexpr auto fields = std::make_tuple(field("a", &Twice::a), field("b", &Twice::a));
};

// Shared starting point for the equality table and the text form, so changing a value here affects
// both. The tags are deliberately not in alphabetical order, which lets the text form tell
// insertion order from sorting.
Sample base() {
    Sample s;
    s.count = 3;
    s.ratio = 1.0;
    s.flag = true;
    s.status = SyncStatus::conflict;
    s.text = "a, b";
    s.at = DateTime::utc(2024, 5, 6, 9, 30);
    s.span = std::chrono::minutes(90);
    s.id = Uuid::parse("0192f4a1-7b3c-7d4e-8f00-1a2b3c4d5e6f");
    s.inner = Inner{"x", 1};
    s.list = {"p", "q"};
    s.tags = {"work", "home"};
    s.groups = {{"g", {Inner{"y", 2}}}};
    s.any = ordered_json::parse(R"({"id":1,"v":[1.5,null]})");
    s.maybe = std::nullopt;
    return s;
}

}  // namespace

// The member counter must see every member of a realistic record, and the checks must flag a
// record whose fields miss a member or list one twice.
static_assert(detail::aggregateArity<Sample>() == 14);
static_assert(detail::aggregateArity<Doc>() == 13);
// The counter reports the members really present, 2, and not the single entry in `fields`. Static
// members are not counted.
static_assert(detail::aggregateArity<Incomplete>() == 2);
// The check runs over all pairs of fields, hence 14 * 14 = 196 indices. When a member is added to
// the record, the 14s here and in the count above must change together.
static_assert(!detail::anyFieldsClash<Sample, 14>(std::make_index_sequence<14 * 14>{}));
// Two fields give 2 * 2 = 4 pairs. This is the counterpart of the line above and proves that the
// clash check can report a clash at all.
static_assert(detail::anyFieldsClash<Twice, 2>(std::make_index_sequence<4>{}));

// Each row changes one field of one record; equal rows must hash alike, unequal rows must differ
// (which catches a field left out of equality or hash, or a kind compared the wrong way).
TEST(RecordTest, EqualityAndHashAgreePerKind) {
    // Both sides have a change because some rows need values the base does not hold: its ratio is
    // 1.0, so comparing 0.0 with -0.0 means moving both records. A side that stays as it is gets
    // an empty lambda.
    struct Case {
        const char* what;
        void (*changeA)(Sample&);
        void (*changeB)(Sample&);
        bool equal;
    } cases[] = {
        {"nothing", [](Sample&) {}, [](Sample&) {}, true},
        {"integer", [](Sample&) {}, [](Sample& s) { s.count = 4; }, false},
        {"double 0.0 and -0.0", [](Sample& s) { s.ratio = 0.0; }, [](Sample& s) { s.ratio = -0.0; }, true},
        {"double NaN same bits", [](Sample& s) { s.ratio = test::nanWithPayload(5); }, [](Sample& s) { s.ratio = test::nanWithPayload(5); }, true},
        {"double NaN other bits", [](Sample& s) { s.ratio = test::nanWithPayload(5); }, [](Sample& s) { s.ratio = test::nanWithPayload(6); }, false},
        {"double one ulp", [](Sample&) {}, [](Sample& s) { s.ratio = std::nextafter(1.0, 2.0); }, false},
        {"bool", [](Sample&) {}, [](Sample& s) { s.flag = false; }, false},
        {"enum", [](Sample&) {}, [](Sample& s) { s.status = SyncStatus::applied; }, false},
        {"text", [](Sample&) {}, [](Sample& s) { s.text = "a,b"; }, false},
        {"date-time UTC vs local", [](Sample&) {}, [](Sample& s) { s.at = s.at.toLocal(); }, false},
        {"date-time same", [](Sample& s) { s.at = DateTime::fromEpochMillis(5, true); },
         [](Sample& s) { s.at = DateTime::fromEpochMicros(5000, true); }, true},
        {"duration", [](Sample&) {}, [](Sample& s) { s.span += Duration(1); }, false},
        {"uuid", [](Sample&) {}, [](Sample& s) { s.id = Uuid(); }, false},
        {"nested record", [](Sample&) {}, [](Sample& s) { s.inner->n = 2; }, false},
        {"absent vs empty record", [](Sample& s) { s.inner.reset(); }, [](Sample& s) { s.inner = Inner{}; }, false},
        {"both absent", [](Sample& s) { s.inner.reset(); }, [](Sample& s) { s.inner.reset(); }, true},
        {"list order", [](Sample&) {}, [](Sample& s) { s.list = {"q", "p"}; }, false},
        {"list distinct copies", [](Sample& s) { s.list = std::vector<std::string>{"p", "q"}; }, [](Sample&) {}, true},
        {"set order", [](Sample&) {}, [](Sample& s) { s.tags = {"home", "work"}; }, true},
        {"set members", [](Sample&) {}, [](Sample& s) { s.tags = {"home", "play"}; }, false},
        {"map of lists deep", [](Sample&) {}, [](Sample& s) { s.groups["g"][0].name = "z"; }, false},
        {"map entries", [](Sample& s) { s.groups = {{"a", {}}, {"b", {Inner{}}}}; },
         [](Sample& s) { s.groups = {{"b", {Inner{}}}, {"a", {}}}; }, true},
        {"json key order and 1 vs 1.0", [](Sample&) {},
         [](Sample& s) { s.any = ordered_json::parse(R"({"v":[1.5,null],"id":1.0})"); }, true},
        {"json number vs text", [](Sample&) {}, [](Sample& s) { s.any = ordered_json::parse(R"({"id":"1","v":[1.5,null]})"); }, false},
        {"json nested list order", [](Sample&) {}, [](Sample& s) { s.any = ordered_json::parse(R"({"id":1,"v":[null,1.5]})"); }, false},
        {"optional double -0.0", [](Sample& s) { s.maybe = 0.0; }, [](Sample& s) { s.maybe = -0.0; }, true},
        {"optional double absent vs 0", [](Sample&) {}, [](Sample& s) { s.maybe = 0.0; }, false},
    };
    for (const auto& c : cases) {
        // Adds the row's name to every failure inside this pass, since the assertions below are
        // the same for all rows.
        SCOPED_TRACE(c.what);
        // Fresh records for each row, so that one row's change cannot reach the next.
        Sample a = base(), b = base();
        c.changeA(a);
        c.changeB(b);
        EXPECT_EQ(a == b, c.equal);
        EXPECT_EQ(b == a, c.equal);
        // Not trivial for the NaN rows, where a field compared with plain == would make the record
        // unequal to itself.
        EXPECT_TRUE(a == a);
        if (c.equal) {
            EXPECT_EQ(recordHash(a), recordHash(b));
            // The standard hash must follow the same rule as recordHash, because unordered
            // containers use it to find equal records.
            EXPECT_EQ(std::hash<Sample>{}(a), std::hash<Sample>{}(b));
        } else {
            // Stricter than a hash has to be, as unequal values may collide in general. For these
            // fixed rows a collision most likely means that a field was left out of the hash.
            EXPECT_NE(recordHash(a), recordHash(b));
        }
    }
    // The two equal records collapse into one on construction. The third differs only in the order
    // of its tags, so it must land on the same element and leave the size at 1.
    std::unordered_set<Sample> set{base(), base()};
    Sample other = base();
    other.tags = {"home", "work"};
    set.insert(other);
    EXPECT_EQ(set.size(), 1u);
}

// Kinds of one union never compare equal, and their kind keeps the hashes apart.
TEST(RecordTest, VariantsNeverEqualAcrossKinds) {
    Wrap task = WrapTask{1, {"x"}};
    Wrap ptask = WrapPTask{1, {"x"}};
    EXPECT_NE(task, ptask);
    EXPECT_FALSE(valueEquals(task, ptask));
    EXPECT_NE(valueHash(task), valueHash(ptask));
    // Here the records are hashed directly, without the variant around them, so the difference
    // cannot come from the variant's index.
    EXPECT_NE(recordHash(std::get<WrapTask>(task)), recordHash(std::get<WrapPTask>(ptask)));
    // The positive case: the same kind with the same values is equal and hashes alike, so the
    // checks above cannot pass merely because nothing ever matches.
    EXPECT_TRUE(valueEquals(task, Wrap{WrapTask{1, {"x"}}}));
    EXPECT_EQ(valueHash(task), valueHash(Wrap{WrapTask{1, {"x"}}}));
    EXPECT_EQ(valueText(task), "Wrap.task(seq: 1, subs: [x])");
    EXPECT_EQ(valueText(ptask), "Wrap.pTask(seq: 1, subs: [x])");
}

// The general text form: name, fields in order, values in their own texts, sets in insertion order.
TEST(RecordTest, TextForm) {
    // Texts are written without quotes or escapes, so the comma in "a, b" looks like a field
    // separator. The form is for reading and cannot be parsed back. A whole double keeps its ".0",
    // and a UTC time ends in Z.
    EXPECT_EQ(toString(base()),
              "Sample(count: 3, ratio: 1.0, flag: true, status: SyncStatus.conflict, text: a, b, "
              "at: 2024-05-06 09:30:00.000Z, span: 1:30:00.000000, id: 0192f4a1-7b3c-7d4e-8f00-1a2b3c4d5e6f, "
              "inner: Inner(name: x, n: 1), list: [p, q], tags: {work, home}, groups: {g: [Inner(name: y, n: 2)]}, "
              "any: {id: 1, v: [1.5, null]}, maybe: null)");
    // Covers what the base leaves out: empty text and collections, an absent record, NaN, and a
    // double large enough to be written with an exponent. The default time prints without a Z.
    Sample empty;
    empty.ratio = test::nanWithPayload(0);
    empty.maybe = 1e21;
    EXPECT_EQ(toString(empty),
              "Sample(count: 0, ratio: NaN, flag: false, status: SyncStatus.pending, text: , "
              "at: 1970-01-01 00:00:00.000, span: 0:00:00.000000, id: 00000000-0000-0000-0000-000000000000, "
              "inner: null, list: [], tags: {}, groups: {}, any: null, maybe: 1e+21)");
    std::ostringstream os;
    os << Inner{"n", 7};
    EXPECT_EQ(os.str(), "Inner(name: n, n: 7)");
}

// JSON writes every key in field order (none as null) and reads back to an equal record.
TEST(RecordTest, JsonBothWays) {
    Doc d;
    d.uuid = Uuid::parse("0192f4a1-7b3c-7d4e-8f00-1a2b3c4d5e6f");
    d.content = "write";
    // Sets the two things a date-time could lose on the way: the 5 microseconds, written as six
    // decimals, and the local flag, written by leaving out the Z. The expected 09:30 needs a local
    // zone that matches UTC on that date.
    d.createdAt = DateTime::utc(2024, 5, 6, 9, 30, 0, 0, 5).toLocal();
    d.reason = PgReason::proposed;
    d.tag = {"a", "b"};
    d.seq = 7;
    d.weight = 0.5;
    d.counts = {{"x", 1}};
    d.labels = {"z", "a"};
    d.data = ordered_json::parse(R"({"k":[1,{"n":null}]})");
    d.sync.version = 2;
    const ordered_json j = toJson(d);
    // Compared as text because key order and the explicit nulls are part of the format. The uuid
    // appears in base64, and the date-time keeps its local form.
    EXPECT_EQ(j.dump(),
              R"({"uuid":"AZL0oXs8fU6PABorPE1ebw==","content":"write","created_at":"2024-05-06T09:30:00.000005",)"
              R"("completed_at":null,"pg_reason":"proposed","tag":["a","b"],"notification_id":null,"seq":7,)"
              R"("weight":0.5,"counts":{"x":1},"labels":["z","a"],"data":{"k":[1,{"n":null}]},)"
              R"("sync":{"version":2,"syncStatus":"pending","lastModifiedBy":"","enableSync":true}})");
    EXPECT_EQ(fromJson<Doc>(j), d);
    // Plain nlohmann::json sorts its keys, so this document arrives in another order than the
    // fields. It reads back equal only if the reader looks keys up by name.
    EXPECT_EQ(fromJson<Doc>(nlohmann::json::parse(j.dump())), d);
}

// The reader keeps defaults for missing optional keys, refuses missing required ones and wrong
// types with type errors, and lets an unknown enum name fail with the decoder's text.
TEST(RecordTest, JsonReaderErrors) {
    // Holds just the three required keys. The fractional seq is deliberate: 2.7 is cut to 2, where
    // rounding would give 3.
    const ordered_json minimal = ordered_json::parse(R"({"content":"c","created_at":"2024-01-01T00:00:00.000","seq":2.7})");
    Doc d = fromJson<Doc>(minimal);
    EXPECT_EQ(d.seq, 2);
    EXPECT_FALSE(d.uuid.has_value());
    EXPECT_FALSE(d.reason.has_value());
    EXPECT_EQ(d.sync, SyncModel{});
    EXPECT_TRUE(d.data.is_null());

    // Returns a changed copy, so `minimal` stays intact for the next row. An existing key is
    // replaced and a new one is added, which leaves one fault per document.
    auto with = [&](const char* key, ordered_json v) {
        ordered_json j = minimal;
        j[key] = std::move(v);
        return j;
    };
    auto without = [&](const char* key) {
        ordered_json j = minimal;
        j.erase(key);
        return j;
    };
    // The messages show what gets named: an element of a list or map is reported under the key of
    // its container, and a nested record under its record name, "SyncModel", instead of the key
    // "sync". A required key set to null reads as missing.
    struct Bad {
        ordered_json doc;
        const char* message;
    } typeErrors[] = {
        {without("content"), "\"content\" is missing"},
        {with("content", nullptr), "\"content\" is missing"},
        {with("seq", "2"), "\"seq\" must be a number, got a text"},
        {with("tag", ordered_json::parse(R"(["a",1])")), "\"tag\" must be a text, got a number"},
        {with("tag", "a"), "\"tag\" must be a list, got a text"},
        {with("sync", ordered_json::array()), "\"SyncModel\" must be an object, got a list"},
        {with("counts", ordered_json::parse(R"({"x":"1"})")), "\"counts\" must be a number, got a text"},
        {with("created_at", 5), "\"created_at\" must be a text, got a number"},
    };
    for (const auto& b : typeErrors) {
        try {
            fromJson<Doc>(b.doc);
            // Reached only when the reader accepts the document. An exception of an unrelated type
            // is not caught here and fails the test by itself.
            ADD_FAILURE() << "accepted " << b.doc.dump();
        } catch (const JsonTypeError& e) {
            EXPECT_STREQ(e.what(), b.message);
        }
    }
    // 3e9 is a number, so the type is right, but it exceeds 2147483647, the largest 32-bit int.
    // That makes it a format error and not a type error; the unparsable date text below is treated
    // the same way.
    EXPECT_THROW(fromJson<Doc>(with("notification_id", 3e9)), FormatError);
    EXPECT_THROW(fromJson<Doc>(with("created_at", "yesterday")), FormatError);
    EXPECT_THROW(fromJson<Doc>(ordered_json::array()), JsonTypeError);
    try {
        // The value has the right type but names no known reason, so the enum decoder's
        // ArgumentError must come through unchanged, with its list of the accepted names.
        fromJson<Doc>(with("pg_reason", "maybe"));
        ADD_FAILURE();
    } catch (const ArgumentError& e) {
        EXPECT_STREQ(e.what(), "`maybe` is not one of the supported values: planned, proposed");
    }
}
