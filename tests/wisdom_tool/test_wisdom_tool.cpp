// vrex-wisdom as a program: sizes and files it refuses (and the output file
// it then leaves untouched), merging existing wisdom with new plans, wisdom on
// standard output, and that what it writes lets a later request skip every
// measurement. Sizes are tiny: measured planning takes time per candidate.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "plans/plan.h"
#include "vrex.h"

namespace {

namespace fs = std::filesystem;

// Result of one tool run. The status is the exit code, or -1 when the shell started by system()
// did not exit normally.
struct outcome {
    int status;
    std::string out, err;
};

// (n, flags, dir, category, istride, ostride, type, signature, recurse_kind)
using entry = std::vector<int>;

// A file that can't be opened yields an empty string, the same as an empty file, so a check that a
// file exists has to go through listing().
std::string slurp(const fs::path &p) {
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

// The entries of a well-formed wisdom text.
std::set<entry> entries(std::string text) {
    // Searching backwards from position 0 can match at the very start alone, which makes this a
    // prefix test. EXPECT is used because a fatal ASSERT does not compile in a function that
    // returns a value.
    EXPECT_EQ(text.rfind("(VREX-2.1.3", 0), 0u) << text;
    // With the parentheses blanked, the nested lists become one flat run of integers that the
    // stream can read in groups of nine.
    for (char &c : text)
        if (c == '(' || c == ')') c = ' ';
    // The 10 is the length of "VREX-2.1.3"; without the skip, the version text would stop the
    // first integer read.
    std::istringstream in(text.substr(text.find("VREX-2.1.3") + 10));
    std::set<entry> found;
    for (entry e(9); in >> e[0];) {
        for (int k = 1; k < 9; ++k) in >> e[k];
        found.insert(e);
    }
    return found;
}

// Compares just the first three fields. The signature records which plan won the timing, so it can
// differ from run to run and a test can't name it.
bool has_plan(const std::set<entry> &all, int n, int flags, int dir) {
    for (const entry &e : all)
        if (e[0] == n && e[1] == flags && e[2] == dir) return true;
    return false;
}

// Entries for sizes the tests never plan, so they pass through untouched.
const std::string kSix = "(6 529 -1 0 1 1 1 99 0)";
const std::string kSeven = "(7 537 1 0 1 1 0 1234 0)";
const std::string kTwoEntries = "(VREX-2.1.3 " + kSix + " " + kSeven + ")\n";

// Every test runs the tool in a directory of its own.
class WisdomTool : public testing::Test {
protected:
    // mkdtemp overwrites the X's in place, so the template has to be a writable array and not a
    // pointer to a literal.
    void SetUp() override {
        char name[] = "/tmp/vrex-wisdom-test.XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        dir_ = name;
    }
    void TearDown() override { fs::remove_all(dir_); }

    // The arguments go into the shell command unquoted: the shell splits them at blanks, and a
    // quoted pair '' reaches the tool as an empty argument.
    outcome run(const std::string &args) const {
        // The cd makes plain names such as "w" resolve inside the test's directory, and messages
        // can then be compared without the random path.
        const std::string cmd =
            "cd '" + dir_.string() + "' && '" VREX_WISDOM_TOOL "' " + args + " >.stdout 2>.stderr";
        // system() returns a wait status, not an exit code, hence the decoding below.
        const int raw = std::system(cmd.c_str());
        outcome o{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, slurp(dir_ / ".stdout"),
                  slurp(dir_ / ".stderr")};
        // The captures are removed once read, so that listing() shows just what the test and the
        // tool left behind.
        fs::remove(dir_ / ".stdout");
        fs::remove(dir_ / ".stderr");
        return o;
    }
    // The temporary stream is closed at the end of the statement, so the text is on disk before a
    // following run() starts.
    void write(const std::string &name, const std::string &text) const {
        std::ofstream(dir_ / name, std::ios::binary) << text;
    }
    std::string read(const std::string &name) const { return slurp(dir_ / name); }
    // The names in the directory: a leftover temporary file shows up here.
    std::set<std::string> listing() const {
        std::set<std::string> names;
        for (const auto &e : fs::directory_iterator(dir_)) names.insert(e.path().filename());
        return names;
    }

    fs::path dir_;
};

TEST_F(WisdomTool, RefusesBadSizesBeforePlanningAnything) {
    // 3000000000 is above the 32-bit int limit of 2147483647. In 65536x65536 both factors fit, but
    // the product is 4294967296.
    const char *bad[] = {"0",  "-3",    "12a", "x4",         "4x",          "4xx4",
                         "''", "1.5e3", "4X4", "3000000000", "65536x65536", "16x0"};
    write("kept.wisdom", kTwoEntries);
    for (const char *size : bad) {
        SCOPED_TRACE(size);
        // The valid size 2 comes first, so a tool that checked sizes one by one while planning
        // would already have printed its "[1/" progress mark.
        const outcome o = run(std::string("-o kept.wisdom 2 ") + size);
        EXPECT_EQ(o.status, 2);
        const std::string shown = std::string(size) == "''" ? "" : size;
        EXPECT_NE(o.err.find("bad size '" + shown + "'"), std::string::npos) << o.err;
        EXPECT_EQ(o.err.find("[1/"), std::string::npos) << "planning started: " << o.err;
        EXPECT_EQ(o.out, "");
        EXPECT_EQ(read("kept.wisdom"), kTwoEntries);
    }
}

TEST_F(WisdomTool, LeavesAnOutputFileItCannotFullyReadAsItIs) {
    const std::string valid = "(VREX-2.1.3 " + kSix + ")";
    // The NUL case passes its length, 13 (parenthesis, 10 version characters, blank, NUL), because
    // a string built from a bare char pointer would end at the NUL. The last case repeats one
    // request with signatures 99 and 44, so the two entries conflict.
    struct {
        const char *what;
        std::string text;
    } cases[] = {
        {"not wisdom", "garbage\n"},
        {"another version", "(VREX-2.1.2 " + kSix + ")"},
        {"cut short", "(VREX-2.1.3 " + kSix + " (7 537 1 0"},
        {"eight values", "(VREX-2.1.3 (6 529 -1 0 1 1 1 99))"},
        {"text after the wisdom", valid + " (VREX-2.1.3 " + kSeven + ")"},
        {"a NUL byte", std::string("(VREX-2.1.3 \0", 13) + kSix + ")"},
        {"an entry the planner does not record", "(VREX-2.1.3 (6 1 -1 0 1 1 1 99 0))"},
        {"one request twice", "(VREX-2.1.3 " + kSix + " (6 529 -1 0 1 1 1 44 0))"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        write("w", c.text);
        const outcome o = run("-o w 2");
        EXPECT_EQ(o.status, 1);
        EXPECT_EQ(o.err.rfind("vrex-wisdom: cannot use w: ", 0), 0u) << o.err;
        EXPECT_NE(o.err.find("; w is left as it is\n"), std::string::npos) << o.err;
        EXPECT_EQ(read("w"), c.text);
        EXPECT_EQ(listing(), std::set<std::string>{"w"});
    }

    fs::create_directory(dir_ / "a-directory");
    const outcome o = run("-o a-directory 2");
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.err.find("cannot read a-directory"), std::string::npos) << o.err;
}

TEST_F(WisdomTool, RefusesMissingOrMalformedInputs) {
    // The output file is valid here, so a failure can come from the input or the option alone.
    write("out", kTwoEntries);
    write("bad", "(VREX-2.1.3 (1 2 3))");
    const struct {
        const char *args, *message;
    } cases[] = {
        {"-o out -i missing 2", "cannot read missing: No such file or directory"},
        {"-o out --input=bad 2", "cannot use bad: malformed wisdom text"},
        {"-o out -i", "option -i needs a file name"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args);
        const outcome o = run(c.args);
        EXPECT_NE(o.status, 0);
        EXPECT_NE(o.err.find(c.message), std::string::npos) << o.err;
        EXPECT_EQ(read("out"), kTwoEntries);
    }
}

TEST_F(WisdomTool, MergesTheOutputFileTheInputsAndTheNewPlans) {
    // The expected flags build on 529: in these rows --in-place goes with 8 more (537),
    // --work-per-call with 128 more (657), and --buffered with 256 more (793 = 537 + 256).
    const struct {
        const char *options;
        std::vector<std::vector<int>> planned;  // n, flags, dir
        std::vector<std::vector<int>> absent;
    } cases[] = {
        {"2", {{2, 529, -1}, {2, 529, 1}}, {}},
        {"--forward 2", {{2, 529, -1}}, {{2, 529, 1}}},
        {"--backward 2", {{2, 529, 1}}, {{2, 529, -1}}},
        {"--in-place --forward 2", {{2, 537, -1}}, {{2, 529, -1}}},
        // A shape plans every dimension but the last in place.
        {"--forward 2x3", {{2, 537, -1}, {3, 529, -1}}, {{3, 537, -1}}},
        {"--forward --work-per-call 2x3", {{2, 665, -1}, {3, 657, -1}}, {{3, 529, -1}}},
        {"--forward --buffered --in-place 3x3", {{3, 793, -1}}, {{3, 529, -1}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.options);
        // Both files are rewritten for each case; plans merged into "out" by an earlier case would
        // otherwise break the checks for absent entries.
        write("out", "(VREX-2.1.3 " + kSix + ")");
        write("in", "(VREX-2.1.3 " + kSeven + ")");
        const outcome o = run(std::string("-o out -i in ") + c.options);
        ASSERT_EQ(o.status, 0) << o.err;
        EXPECT_EQ(o.out, "");
        EXPECT_NE(o.err.find("[1/1]"), std::string::npos) << o.err;
        EXPECT_NE(o.err.find(" s"), std::string::npos) << "no time shown: " << o.err;
        const std::set<entry> got = entries(read("out"));
        // The lookup uses the whole entry, so all nine fields must survive the merge, unlike
        // has_plan, which looks at three.
        EXPECT_EQ(got.count({6, 529, -1, 0, 1, 1, 1, 99, 0}), 1u) << "the output's own entry";
        EXPECT_EQ(got.count({7, 537, 1, 0, 1, 1, 0, 1234, 0}), 1u) << "the input's entry";
        for (const auto &p : c.planned)
            EXPECT_TRUE(has_plan(got, p[0], p[1], p[2])) << p[0] << " " << p[1] << " " << p[2];
        for (const auto &p : c.absent)
            EXPECT_FALSE(has_plan(got, p[0], p[1], p[2])) << p[0] << " " << p[1] << " " << p[2];
        EXPECT_EQ(listing(), (std::set<std::string>{"in", "out"}));
    }
}

TEST_F(WisdomTool, WritesToStandardOutputWithoutAnOutputFile) {
    const outcome o = run("--print 3 2x2");
    ASSERT_EQ(o.status, 0) << o.err;
    ASSERT_EQ(o.out.find('\n'), o.out.size() - 1) << "one line: " << o.out;
    const std::set<entry> got = entries(o.out);
    // With neither --forward nor --backward both directions are planned. For 2x2 the first
    // dimension gives the in-place entry 537 and the last one 529.
    for (int dir : {-1, 1}) {
        EXPECT_TRUE(has_plan(got, 3, 529, dir));
        EXPECT_TRUE(has_plan(got, 2, 537, dir));
        EXPECT_TRUE(has_plan(got, 2, 529, dir));
    }
    // The progress counter runs over the sizes on the command line, not over dimensions or
    // directions.
    EXPECT_NE(o.err.find("[1/2] 3: forward"), std::string::npos) << o.err;
    EXPECT_NE(o.err.find("[2/2] 2x2: forward"), std::string::npos) << o.err;
    EXPECT_NE(o.err.find("backward plan: (cost ="), std::string::npos) << o.err;
    EXPECT_NE(o.err.find("forward plan for 2x2 transform:"), std::string::npos) << o.err;
    EXPECT_EQ(listing(), std::set<std::string>{});
}

TEST_F(WisdomTool, HelpAndCommandLineMistakes) {
    const outcome help = run("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("usage: vrex-wisdom", 0), 0u) << help.out;
    // The empty string stands for a call with no size at all.
    for (const char *args : {"", "--frobnicate 16", "-o"}) {
        SCOPED_TRACE(args);
        const outcome o = run(args);
        EXPECT_EQ(o.status, 2);
        EXPECT_EQ(o.out, "");
        EXPECT_NE(o.err.find("vrex-wisdom: "), std::string::npos) << o.err;
    }
}

// The hook sees every plan a request builds; a plan rebuilt from wisdom
// has cost 0, a measured one a positive time.
int measured_plans = 0, wisdom_plans = 0;
// The conditional yields one of the two counters as an lvalue, so the increment changes the chosen
// counter itself.
void count_plans(vrex_plan p) { ++(p->cost == 0 ? wisdom_plans : measured_plans); }

TEST_F(WisdomTool, ItsWisdomSparesAProgramEveryMeasurement) {
    ASSERT_EQ(run("--forward -o w 4").status, 0);
    // Clears what this process may already hold, so the plan below can draw on nothing but the
    // imported file.
    vrex_forget_wisdom();
    FILE *f = std::fopen((dir_ / "w").c_str(), "r");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(vrex_import_wisdom_from_file(f), 0);
    std::fclose(f);

    measured_plans = wisdom_plans = 0;
    vrex_plan_hook = count_plans;
    // Size and direction repeat the tool's request, and no in-place flag is given, matching the
    // tool's default; a different request would not find the stored entry.
    vrex_plan p = vrex_create_plan(4, VREX_DIR_FORWARD, VREX_BY_MEASUREMENT | VREX_CONSULT_WISDOM);
    // The hook and the wisdom are global to the process. Both are reset before the assertion on p,
    // so a failed plan can't leak them into later tests.
    vrex_plan_hook = nullptr;
    vrex_forget_wisdom();
    ASSERT_NE(p, nullptr);
    vrex_destroy_plan(p);
    EXPECT_EQ(measured_plans, 0);
    // Shows that the hook really ran; without it, zero measured plans would also pass if nothing
    // had been counted.
    EXPECT_GT(wisdom_plans, 0);
}

}  // namespace
