// The text side of page titles: which link a clipping's text yields, how a page's bytes become
// text by the character set it declares, and how the title element becomes one clean line.
#include <gtest/gtest.h>

#include <time.h>

#include <chrono>
#include <functional>

#include "clippings/title_text.hpp"
#include "clippings/web_title_fetcher.hpp"

using namespace ksv;

namespace {

// Sentence punctuation kept in the link (a broken address), punctuation inside the link cut,
// another scheme taken for a web link, or text after the link swallowed or cut too early.
TEST(TitleTextTest, ExtractFirstUrlFindsTheLinkWithoutClosingPunctuation) {
    const struct {
        const char* text;
        std::optional<std::string> expected;
    } cases[] = {
        {"see http://example.com/a).", "http://example.com/a"},
        {"（https://example.com/页面）。", "https://example.com/页面"},
        {"HTTPS://EXAMPLE.COM/X", "HTTPS://EXAMPLE.COM/X"},
        {"Http://Example.com/path?q=1&r=2#frag", "Http://Example.com/path?q=1&r=2#frag"},
        {"ftp://example.com/file", std::nullopt},
        {"mailto:someone@example.com", std::nullopt},
        {"no link at all", std::nullopt},
        {"", std::nullopt},
        {"https://example.com/路径中文说明 more", "https://example.com/路径中文说明"},
        {"first http://a.example/one then https://b.example/two", "http://a.example/one"},
        {"quoted \"https://example.com/q\"", "https://example.com/q"},
        {"list: https://example.com/a, https://example.com/b", "https://example.com/a"},
        {"ends with dots https://example.com/a...", "https://example.com/a"},
        {"inner dots stay https://example.com/a.b.c!", "https://example.com/a.b.c"},
        {"brackets [https://example.com/x]", "https://example.com/x"},
        {"an opening bracket stays https://example.com/(x", "https://example.com/(x"},
        {"full-width https://example.com/a！？、…", "https://example.com/a"},
        {"corner https://example.com/a】", "https://example.com/a"},
        {"line\nhttps://example.com/next\tline", "https://example.com/next"},
        {"ideographic space https://example.com/a\u3000after", "https://example.com/a"},
        {"http://", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(extractFirstUrl(c.text), c.expected) << c.text;
}

// A charset in the header ignored or read case-sensitively, a page's own <meta> declaration
// ignored (wrong text for GBK pages), a strict decoder accepting bytes its set does not have, or
// malformed input failing instead of giving replacement characters.
TEST(TitleTextTest, DecodePageBodyFollowsTheDeclaredCharset) {
    const std::string gbkTitle = "\xd6\xd0\xce\xc4\xb1\xea\xcc\xe2";  // 中文标题
    const struct {
        std::string bytes;
        std::optional<std::string> contentType;
        std::string expected;
    } cases[] = {
        {"caf\xe9", "text/html; charset=ISO-8859-1", "café"},
        {"caf\xe9", "text/html; Charset=\"latin1\"", "café"},
        {"caf\xc3\xa9", "text/html; charset=utf-8", "café"},
        {"caf\xc3\xa9", std::nullopt, "café"},
        {"caf\xe9", "text/html", "caf\uFFFD"},
        {"caf\xe9", "text/html; charset=utf-8", "caf\uFFFD"},
        {"caf\xe9", "text/html; charset=us-ascii", "caf\uFFFD"},
        {"plain", "text/html; charset=ascii", "plain"},
        {gbkTitle, "text/html; charset=gbk", "中文标题"},
        {gbkTitle, "text/html; charset=GB2312", "中文标题"},
        {"<meta charset=\"gbk\"><title>" + gbkTitle + "</title>", "text/html",
         "<meta charset=\"gbk\"><title>中文标题</title>"},
        {"<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=GBK\">" + gbkTitle, std::nullopt,
         "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=GBK\">中文标题"},
        // The header wins over the page's own declaration.
        {"<meta charset=\"gbk\">caf\xc3\xa9", "text/html; charset=utf-8", "<meta charset=\"gbk\">café"},
        {"\x82\xb1\x82\xf1\x82\xc9\x82\xbf\x82\xcd", "text/html; charset=Shift_JIS", "こんにちは"},
        {"\x93q\x94", "text/html; charset=windows-1252", "\u201Cq\u201D"},
        {"caf\xe9", "text/html; charset=no-such-set", "caf\uFFFD"},
        {std::string("a\0b", 3), "text/html; charset=utf-8", "a\uFFFDb"},
        {"", "text/html; charset=gbk", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(decodePageBody(c.bytes, c.contentType), c.expected) << c.contentType.value_or("(none)");
    EXPECT_EQ(WebTitleFetcher::decodeBody(gbkTitle, "text/html;charset=gbk"), "中文标题");
}

// Markup left in the title, line breaks and indentation kept, references shown encoded, the title
// looked for case-sensitively, or text outside the title element taken.
TEST(TitleTextTest, PageTitleIsOneCleanLine) {
    const struct {
        const char* html;
        const char* expected;
    } cases[] = {
        {"<TITLE>Hello <b>big</b>\n world</TITLE>", "Hello big world"},
        {"<html><head>\n<Title lang=\"en\">\n    Hello\n    <b>big</b>\n    world\n</Title></head>", "Hello big world"},
        {"<title>Tom &amp; Jerry &#8211; &#x4E2D;&lt;b&gt;</title>", "Tom & Jerry \u2013 中<b>"},
        {"<title>a&nbsp;&nbsp;b</title>", "a b"},
        {"<title></title>", ""},
        {"<html><body>no title</body></html>", ""},
        {"<title>unclosed", ""},
        {"<title>first</title><title>second</title>", "first"},
        {"<title>\t \n </title>", ""},
        {"<title>中文\u3000标题</title>", "中文 标题"},
    };
    for (const auto& c : cases) EXPECT_EQ(pageTitleOf(c.html), c.expected) << c.html;
}

// Markup rules the scan must keep: the first opening tag decides, "<>" is text, "<<b>" one tag.
TEST(TitleTextTest, PageTitleMarkupEdges) {
    const struct {
        const char* html;
        const char* expected;
    } cases[] = {
        {"<title>a<>b</title>", "a<>b"},
        {"<title>a<<b>c</title>", "ac"},
        {"<title>a<b</title>", "a<b"},
        {"<title>a>b</title>", "a>b"},
        {"<titles>x</title>", "x"},
        {"<title x='1'>a</TITLE>", "a"},
        {"<title>a</title >b</title>", "ab"},
        {"<title <title>y</title>", "y"},
        {"x</title><title>z</title>", "z"},
        {"<title", ""},
        {"<title>\xff</title>", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(pageTitleOf(c.html), c.expected) << c.html;
}

// The processor time this thread has used: what a scan holds the loop for, whatever else the
// machine is busy with.
std::chrono::nanoseconds threadCpuTime() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

// Hostile inputs that made the old patterns rescan from every position (128 KB of unclosed title
// tags took 18 s, 64 KB of dots 30 s): each must take time in proportion to its size. A megabyte
// takes some 20-45 ms of processor time in the unoptimised test build; the bound leaves room for
// a loaded machine and still sits three orders of magnitude below the quadratic scans.
TEST(TitleTextTest, HostileInputsAreScannedInLinearTime) {
    const auto repeat = [](std::string_view piece, std::size_t bytes) {
        std::string out;
        out.reserve(bytes + piece.size());
        while (out.size() < bytes) out += piece;
        return out;
    };
    struct Case {
        const char* name;
        std::function<std::string(std::size_t)> make;
        std::function<void(const std::string&)> run;
    };
    const auto title = [](const std::string& s) { EXPECT_EQ(pageTitleOf(s), ""); };
    const auto link = [](const std::string& s) { EXPECT_NE(extractFirstUrl(s), std::nullopt); };
    const std::vector<Case> cases = {
        {"unclosed title tags", [&](std::size_t n) { return repeat("<title>", n); }, title},
        {"title tags without '>'", [&](std::size_t n) { return repeat("<title ", n); }, title},
        {"almost an end tag",
         [&](std::size_t n) { return "<title>" + repeat("</titl", n); },
         [](const std::string& s) { EXPECT_EQ(pageTitleOf(s), ""); }},
        {"unclosed markup in a title",
         [&](std::size_t n) { return "<title>" + repeat("<", n) + "</title>"; },
         [](const std::string& s) { EXPECT_EQ(pageTitleOf(s).size(), kMaxPageTitleChars); }},
        {"dots after a link",
         [&](std::size_t n) { return "https://example.com/" + repeat(".", n) + "a"; }, link},
        {"dots ending a link",
         [&](std::size_t n) { return "https://example.com/a" + repeat(".", n); },
         [](const std::string& s) { EXPECT_EQ(extractFirstUrl(s), "https://example.com/a"); }},
        {"full-width stops inside a link",
         [&](std::size_t n) { return "https://example.com/" + repeat("\u3002", n) + "a"; }, link},
        {"scheme fragments",
         [&](std::size_t n) { return repeat("http:/", n); },
         [](const std::string& s) { EXPECT_EQ(extractFirstUrl(s), std::nullopt); }},
    };
    for (const auto& c : cases) {
        for (std::size_t bytes : {std::size_t{16} << 10, std::size_t{128} << 10, std::size_t{1} << 20}) {
            const std::string input = c.make(bytes);
            const auto start = threadCpuTime();
            c.run(input);
            const auto took = threadCpuTime() - start;
            EXPECT_LT(took, std::chrono::milliseconds(bytes > (128u << 10) ? 250 : 50)) << c.name << ", " << bytes << " bytes";
        }
    }
}

// A title the size of the whole page would reach every list row.
TEST(TitleTextTest, PageTitleIsBounded) {
    const std::string html = "<title>" + std::string(5000, 'x') + "</title>";
    EXPECT_EQ(pageTitleOf(html), std::string(kMaxPageTitleChars, 'x'));
}

// References decoded twice ("&amp;lt;" to "<"), unknown or malformed ones lost, or code points
// that are no characters (NUL, surrogates, beyond U+10FFFF) let through.
TEST(TitleTextTest, CharacterReferences) {
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"&amp;lt;", "&lt;"},
        {"&quot;q&quot; &apos;a&apos;", "\"q\" 'a'"},
        {"&#65;&#x42;&#X43;", "ABC"},
        {"&#0;&#xD800;&#x110000;&#99999999999;", "\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"&unknown; & alone &; &#; &#xZZ;", "&unknown; & alone &; &#; &#xZZ;"},
        {"AT&T", "AT&T"},
        {"trailing &", "trailing &"},
        {"&hellip;&mdash;&euro;", "\u2026\u2014\u20AC"},
    };
    for (const auto& c : cases) EXPECT_EQ(decodeCharacterReferences(c.text), c.expected) << c.text;
}

}  // namespace
