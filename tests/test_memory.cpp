// Allocation hooks, fatal errors, the leak check and the library frame exports.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "alloc_counter.h"
#include "chain.h"
#include "codelets/twiddle.h"
#include "frame/memory.h"
#include "vrex.h"

#ifdef VREX_TEST_ASAN
// The out-of-memory test asks the C runtime for an impossible block; let the
// sanitizer's allocator answer with null as the C runtime does. The runtime
// looks the function up in the executable, so it must be visible.
extern "C" __attribute__((visibility("default"), used)) const char *__asan_default_options() {
    return "allocator_may_return_null=1";
}
#endif

namespace {

// Stands in for an exhausted allocator: whatever the size, the caller gets null.
void *null_malloc(size_t) { return nullptr; }

// The start value is one no test here requests, so reading 0 later shows that the hook ran and was
// passed 0.
size_t hook_saw_size = 12345;
void *recording_malloc(size_t n) {
    hook_saw_size = n;
    // std::malloc(0) may return null, so a zero request is raised to one byte; the size was
    // recorded before that and stays exact.
    return std::malloc(n ? n : 1);
}

// Writes what it saw to stderr and returns, which must not stop the exit.
void returning_die_hook(const char *s) { std::fprintf(stderr, "hook saw [%s]", s); }

// A file that cannot be opened gives an empty string, which then fails the caller's comparison.
std::string read_file(const std::string &path) {
    std::ifstream f(path);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// Snapshot of the library's three global counters, so a test can compare before and after instead
// of assuming they are zero.
struct counters {
    int nodes, plans, volume;
};
counters now() { return {vrex_live_nodes, vrex_live_plans, vrex_twiddle_volume}; }

}  // namespace

TEST(Frame, SizeofRealAndVersion) {
    EXPECT_EQ(vrex_sizeof_vrex_real(), 8);
    EXPECT_STREQ(vrex_version, "VREX V2.1.3 ($Id: executor,v 1.66 1999/10/26 21:41:29 vrex Exp $)");
}

TEST(Malloc, ZeroBytesWithoutHookGivesDistinctBlocks) {
    void *a = vrex_malloc(0);
    void *b = vrex_malloc(0);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // Both blocks are still held here, so equal addresses would mean that two zero-byte requests
    // share one block.
    EXPECT_NE(a, b);
    vrex_free(a);
    vrex_free(b);
}

TEST(Malloc, HookSeesTheExactCountAndItsResultIsReturnedUnchanged) {
    vrex_malloc_hook = recording_malloc;
    void *p = vrex_malloc(0);
    EXPECT_EQ(hook_saw_size, 0u);
    // The hook is a global, so it is cleared before the test goes on; left in place, it would
    // serve every later allocation in this process.
    vrex_malloc_hook = nullptr;
    vrex_free(p);

    vrex_malloc_hook = null_malloc;
    EXPECT_EQ(vrex_malloc(64), nullptr);  // public contract: a hook's null passes through
    vrex_malloc_hook = nullptr;
}

TEST(Malloc, FreeGoesThroughTheHookButNeverWithNull) {
    alloc::scope hooks;
    // Freeing null must not reach the hook, hence the count stays 0; the real block below raises
    // it to 1.
    vrex_free(nullptr);
    EXPECT_EQ(alloc::frees, 0);
    void *p = vrex_malloc(10);
    EXPECT_EQ(alloc::calls, 1);
    vrex_free(p);
    EXPECT_EQ(alloc::frees, 1);
}

// EXPECT_EXIT runs its statement in a child process, so the hook set there never reaches the other
// tests and needs no reset.
TEST(MallocDeathTest, OrDieStopsWhenTheHookReturnsNull) {
    EXPECT_EXIT(
        {
            vrex_malloc_hook = null_malloc;
            vrex_malloc_or_die(8);
        },
        testing::ExitedWithCode(1), "^vrex: vrex_malloc: out of memory\n$");
}

// The size is volatile so that the compiler cannot act on an impossible constant request. The
// pattern has no leading ^, so text printed before the hook's line is tolerated, but the closing $
// rejects "returned" after the message.
TEST(MallocDeathTest, RuntimeOutOfMemoryCallsTheDieHookThenExits) {
    EXPECT_EXIT(
        {
            vrex_die_hook = returning_die_hook;
            volatile size_t huge = SIZE_MAX - 64;
            vrex_malloc(huge);
            std::fprintf(stderr, "returned");
            std::exit(0);
        },
        testing::ExitedWithCode(1),
        "hook saw \\[vrex_malloc: out of memory\n\\]vrex: vrex_malloc: out of memory\n$");
}

TEST(DieDeathTest, PrintsPrefixAndExitsWithStatusOne) {
    EXPECT_EXIT(vrex_die("BUG in planner\n"), testing::ExitedWithCode(1),
                "^vrex: BUG in planner\n$");
}

// The hook gets the bare message without the "vrex: " prefix, and runs before the library prints
// its own line. Should vrex_die return, the child would exit with 0 and fail the test.
TEST(DieDeathTest, ReturningHookSeesTheMessageAndTheProcessStillEnds) {
    EXPECT_EXIT(
        {
            vrex_die_hook = returning_die_hook;
            vrex_die("bug in planner\n");
            std::fprintf(stderr, "returned");
            std::exit(0);
        },
        testing::ExitedWithCode(1), "^hook saw \\[bug in planner\n\\]vrex: bug in planner\n$");
}

TEST(DieDeathTest, FlushesStandardOutputBeforeTheMessage) {
    // stdout and stderr share one file: the buffered stdout text must come
    // out before the unbuffered message, not at exit.
    const std::string path =
        testing::TempDir() + "vrex_die_flush_" + std::to_string(static_cast<long>(getpid()));
    // Both descriptors are redirected to the file, so the death test itself captures nothing and
    // its pattern is empty. The buffer is static because stdout still uses it during exit, and its
    // 256 bytes hold the 15 characters until something flushes them. Exit code 2 marks a file that
    // could not be opened.
    EXPECT_EXIT(
        {
            FILE *f = std::fopen(path.c_str(), "w");
            if (!f) std::exit(2);
            dup2(fileno(f), 1);
            dup2(fileno(f), 2);
            static char buffer[256];
            std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
            std::printf("earlier output;");
            vrex_die("x\n");
        },
        testing::ExitedWithCode(1), "");
    // Without the flush the order would be reversed: "vrex: x", a newline, then "earlier output;".
    EXPECT_EQ(read_file(path), "earlier output;vrex: x\n");
    std::remove(path.c_str());
}

TEST(LeakCheck, SilentWhenEverythingWasReleased) {
    const counters before = now();
    // The leak check looks at process-wide counters, so anything an earlier test left alive would
    // make it report here; these asserts stop first.
    ASSERT_EQ(before.nodes, 0);
    ASSERT_EQ(before.plans, 0);
    ASSERT_EQ(before.volume, 0);
    // The chains cover sizes 8, 256, 21 and 16, each built in both directions, with two plans
    // alive at once.
    for (const char *text :
         {"radix 2, leaf 4", "radix 4, radix 4, leaf 16", "generic 7 over leaf 3", "leaf 16"}) {
        vrex_plan p = chain::build(text, VREX_DIR_FORWARD, VREX_BY_MEASUREMENT);
        vrex_plan q = chain::build(text, VREX_DIR_BACKWARD);
        ASSERT_NE(p, nullptr);
        ASSERT_NE(q, nullptr);
        vrex_destroy_plan(p);
        vrex_destroy_plan(q);
    }
    testing::internal::CaptureStderr();
    vrex_check_memory_leaks();  // returns
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// The pattern is anchored at the start, so output from the installed die hook would break the
// match.
TEST(LeakCheckDeathTest, ReportsNodesPlansAndTwiddleVolume) {
    // radix 2 over leaf 4 for n = 8: two nodes, one plan, one table of size 8.
    EXPECT_EXIT(
        {
            alloc::child_keeps_its_objects();
            vrex_die_hook = returning_die_hook;  // not called on this path
            vrex_plan p = chain::build("radix 2, leaf 4", VREX_DIR_FORWARD);
            (void)p;
            vrex_check_memory_leaks();
            std::exit(0);
        },
        testing::ExitedWithCode(1), "^MEMORY LEAK!!!\n node=2 plan=1 twiddle=8\n$");
}

// Sizes 8 and 5 add up to 13. Counting the shared table twice would give 21, and counting tables
// instead of sizes would give 2.
TEST(LeakCheckDeathTest, TwiddleFigureIsASumOfSizes) {
    EXPECT_EXIT(
        {
            alloc::child_keeps_its_objects();
            twiddle_table *a = compute_twiddle(8, nullptr);
            twiddle_table *b = compute_twiddle(5, nullptr);
            twiddle_table *c = compute_twiddle(8, nullptr);  // shared with a
            (void)a;
            (void)b;
            (void)c;
            vrex_check_memory_leaks();
            std::exit(0);
        },
        testing::ExitedWithCode(1), "^MEMORY LEAK!!!\n node=0 plan=0 twiddle=13\n$");
}

// Doing nothing is checked three ways: no output on either stream, no hook calls, and unchanged
// counters.
TEST(Frame, PrintMaxMemoryUsageDoesNothing) {
    const counters before = now();
    alloc::scope hooks;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    vrex_print_max_memory_usage();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(alloc::calls, 0);
    EXPECT_EQ(alloc::frees, 0);
    const counters after = now();
    EXPECT_EQ(after.nodes, before.nodes);
    EXPECT_EQ(after.plans, before.plans);
    EXPECT_EQ(after.volume, before.volume);
}
