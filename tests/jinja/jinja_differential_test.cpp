// Renders the template corpus with our engine and with python3-jinja2 (through
// jinja_reference.py) and compares them byte for byte; where the reference fails, ours must fail
// with the same kind of error.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "jinja/environment.hpp"
#include "jinja/errors.hpp"

namespace {

namespace fs = std::filesystem;
using ksv::jinja::Environment;
using ksv::jinja::UndefinedPolicy;

// KSV_SOURCE_DIR wins when set. Otherwise three parent_path() steps strip the file name, jinja and
// tests from this file's compile-time path, so moving the file to another depth changes the
// result.
fs::path sourceDir() {
    const char* dir = std::getenv("KSV_SOURCE_DIR");
    return dir ? fs::path(dir) : fs::path(__FILE__).parent_path().parent_path().parent_path();
}

// Runs a command and returns its standard output and exit status.
std::pair<std::string, int> run(const std::string& command) {
    std::string out;
    // popen hands the command to a shell, so callers must quote paths themselves. Only standard
    // output is captured.
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return {"", -1};
    std::array<char, 4096> buf{};
    std::size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), pipe)) > 0) out.append(buf.data(), n);
    // This is the raw wait status, not the plain exit code: on Linux an exit code of 1 arrives as
    // 256. Compare it with zero only.
    int status = ::pclose(pipe);
    return {out, status};
}

std::string python() {
    // Debian's interpreter is the one python3-jinja2 installs into.
    return fs::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
}

// Names are matched exactly, so a subclass such as TemplateAssertionError needs its own entry. Any
// unlisted name, for example ZeroDivisionError, counts as "runtime".
std::string kindOfReferenceError(const std::string& name) {
    if (name == "TemplateSyntaxError" || name == "TemplateAssertionError") return "syntax";
    if (name == "UndefinedError") return "undefined";
    return "runtime";
}

// When ok is true only output is meaningful; otherwise kind and message describe the error.
struct Outcome {
    bool ok = false;
    std::string output;
    std::string kind;
    std::string message;
};

// The TemplateError handler stays last because the first matching handler wins, and a base class
// placed earlier would hide the specific kinds. Exceptions of other types escape and fail the
// whole test.
Outcome renderOurs(const Environment& env, const std::string& source, const nlohmann::ordered_json& values) {
    Outcome o;
    try {
        o.output = env.render(source, values);
        o.ok = true;
    } catch (const ksv::jinja::TemplateSyntaxError& e) {
        o.kind = "syntax";
        o.message = e.what();
    } catch (const ksv::jinja::UndefinedError& e) {
        o.kind = "undefined";
        o.message = e.what();
    } catch (const ksv::jinja::TemplateError& e) {
        o.kind = "runtime";
        o.message = e.what();
    }
    return o;
}

// Escaping makes newlines and quotes visible in failure messages, where whitespace differences
// matter.
std::string jsonQuoted(const std::string& s) { return nlohmann::json(s).dump(); }

// Catches any construct, filter, test, whitespace rule or undefined policy of the corpus that
// renders differently from the reference engine.
TEST(JinjaDifferential, CorpusRendersAsTheReferenceEngine) {
    const char* custom = std::getenv("KSV_JINJA_CORPUS");
    fs::path corpus = custom ? fs::path(custom) : sourceDir() / "tests/jinja/jinja_corpus.txt";
    fs::path helper = sourceDir() / "tests/jinja/jinja_reference.py";
    ASSERT_TRUE(fs::exists(corpus)) << corpus;
    auto [out, status] = run(python() + " '" + helper.string() + "' '" + corpus.string() + "'");
    // A fatal assertion, so partial output from a failed helper is never parsed as cases.
    ASSERT_EQ(status, 0) << "the reference renderer did not run; python3-jinja2 must be installed "
                            "(scripts/install-deps.sh --tests installs it)\n"
                         << out;

    Environment lenient(UndefinedPolicy::placeholder);
    Environment strict(UndefinedPolicy::strict);
    lenient.setPrintSink([](std::string_view) {});
    strict.setPrintSink([](std::string_view) {});

    std::istringstream lines(out);
    std::string line;
    int cases = 0, failures = 0;
    while (std::getline(lines, line)) {
        if (line.empty()) continue;
        // Each line is one JSON object. The ordered type keeps keys in the order written, which a
        // template looping over a mapping can reveal.
        auto ref = nlohmann::ordered_json::parse(line);
        ++cases;
        const std::string name = ref["name"];
        const std::string mode = ref["mode"];
        const std::string source = ref["template"];
        // Any mode other than "strict" renders with the placeholder policy.
        Outcome ours = renderOurs(mode == "strict" ? strict : lenient, source, ref["values"]);
        bool refOk = ref["ok"];
        bool same;
        std::string expected;
        if (refOk) {
            expected = "output " + jsonQuoted(ref["output"]);
            same = ours.ok && ours.output == ref["output"].get<std::string>();
        } else {
            std::string kind = kindOfReferenceError(ref["error"]);
            expected = kind + " error (" + ref["error"].get<std::string>() + ": " + ref["message"].get<std::string>() + ")";
            // Only the kind must agree; message wording may differ between the engines.
            same = !ours.ok && ours.kind == kind;
        }
        if (!same) {
            ++failures;
            // Non-fatal, so one run reports every differing case.
            ADD_FAILURE() << "case '" << name << "' [" << mode << "]\n  template: " << jsonQuoted(source)
                          << "\n  expected: " << expected << "\n  ours:     "
                          << (ours.ok ? "output " + jsonQuoted(ours.output) : ours.kind + " error (" + ours.message + ")");
        }
    }
    // Without this check, a helper that exits with zero but prints nothing would pass.
    EXPECT_GT(cases, 0) << "the corpus produced no cases";
    std::printf("%d corpus cases, %d differ\n", cases, failures);
}

}  // namespace
