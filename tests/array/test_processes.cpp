// The layer in a child of fork(), and under a limit on the address space:
// a child transforms with threads after its parent's pool had started, and a
// plan that cannot fit is refused (-1, nothing printed) instead of ending
// the process.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "array_case.h"
#include "vrex_array.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define VREX_TEST_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VREX_TEST_SANITIZED 1
#endif

#if defined(__SANITIZE_THREAD__)
// The children of these tests start threads of their own.
extern "C" __attribute__((visibility("default"), used)) const char *__tsan_default_options() {
    return "die_after_fork=0";
}
#endif

namespace {

using arr::shape_t;

// A forward c2c of rows x 256 along both axes (enough work for several
// threads), checked against the long-double reference; true when right.
bool transform_is_right(int nthreads, unsigned seed, std::ptrdiff_t rows = 256) {
    const shape_t shape = {rows, 256};
    const std::vector<int> axes = {0, 1};
    std::vector<vrex_complex> x = ref::random_signal(static_cast<int>(rows * 256), seed),
                              y(x.size());
    if (vrex_array_c2c(2, shape.data(), x.data(), nullptr, y.data(), nullptr, 2, axes.data(),
                       VREX_DIR_FORWARD, 1.0, 0, nthreads) != 0)
        return false;
    std::vector<arr::cld> in, got;
    for (auto c : x) in.emplace_back(c.re, c.im);
    for (auto c : y) got.emplace_back(c.re, c.im);
    return arr::error(got, arr::c2c(in, shape, axes, -1, 1)) < 1e-13;
}

// Waits up to `seconds` for the child; its exit status, or -1 after killing
// it when it did not end in time (or did not exit normally).
int wait_for(pid_t child, int seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    for (;;) {
        int status = 0;
        const pid_t done = waitpid(child, &status, WNOHANG);
        if (done == child) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (done < 0) return -1;
        if (std::chrono::steady_clock::now() > until) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// A forward c2c of 512 x 512 on 8 threads, unchecked: it leaves the pool's
// workers just finished, some still on their way back to sleep.
void run_threads() {
    const std::ptrdiff_t shape[2] = {512, 512};
    const int axes[2] = {0, 1};
    std::vector<vrex_complex> x(512 * 512, vrex_complex{1, 0}), y(x.size());
    EXPECT_EQ(vrex_array_c2c(2, shape, x.data(), nullptr, y.data(), nullptr, 2, axes,
                             VREX_DIR_FORWARD, 1.0, 0, 8),
              0);
}

// The process forks right after a transform on threads, so that the fork
// finds the pool's workers in every state; every child transforms with
// threads of its own, and so does the parent afterwards.
TEST(Fork, ChildAndParentTransformWithThreadsAfterTheFork) {
    for (int round = 0; round < 20; ++round) {
        run_threads();
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // 8 threads' worth of work: the child asks for every worker the
            // parent had.
            const bool ok = transform_is_right(8, 2, 512) && transform_is_right(4, 3);
            _exit(ok ? 0 : 1);
        }
        EXPECT_EQ(wait_for(child, 60), 0) << "round " << round << ": the child failed or hung";
    }
    EXPECT_TRUE(transform_is_right(4, 4));
}

#ifndef VREX_TEST_SANITIZED
// Runs `body` in a child whose address space may grow by `headroom` bytes
// beyond what it uses when `body` starts; the child's exit status (or -1),
// and what it wrote to standard error in `err`.
int in_limited_child(std::size_t headroom, bool (*body)(std::size_t), std::string &err) {
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) return -1;
    const pid_t child = fork();
    if (child < 0) return -1;
    if (child == 0) {
        close(pipe_fds[0]);
        dup2(pipe_fds[1], 2);
        _exit(body(headroom) ? 0 : 2);
    }
    close(pipe_fds[1]);
    char buf[256];
    for (ssize_t got; (got = read(pipe_fds[0], buf, sizeof buf)) > 0;)
        err.append(buf, static_cast<std::size_t>(got));
    close(pipe_fds[0]);
    return wait_for(child, 120);
}

// The address space the process uses now, in bytes.
std::size_t address_space_in_use() {
    std::FILE *f = std::fopen("/proc/self/statm", "r");
    if (!f) return 0;
    unsigned long pages = 0;
    const int got = std::fscanf(f, "%lu", &pages);
    std::fclose(f);
    return got == 1 ? pages * static_cast<std::size_t>(sysconf(_SC_PAGESIZE)) : 0;
}

bool limit_address_space(std::size_t headroom) {
    const std::size_t used = address_space_in_use();
    if (used == 0) return false;
    const rlimit lim{used + headroom, used + headroom};
    return setrlimit(RLIMIT_AS, &lim) == 0;
}

// Transforms whose core plans need more than the headroom: the arrays are
// made first, then the limit is set.
bool large_plans_are_refused_for_memory(std::size_t headroom) {
    struct big {
        shape_t shape;
        std::vector<int> axes;
    };
    const big cases[] = {{{1000003}, {0}}, {{2, 524288}, {0, 1}}, {{999983}, {0}}};
    std::vector<std::vector<vrex_complex>> in, out;
    for (const big &c : cases) {
        in.emplace_back(static_cast<std::size_t>(arr::count(c.shape)), vrex_complex{1, 0});
        out.emplace_back(in.back().size());
    }
    // A small call first, so that the pool and the scratch exist.
    if (!transform_is_right(2, 5)) return false;
    if (!limit_address_space(headroom)) return false;
    bool ok = true;
    for (std::size_t k = 0; k < sizeof cases / sizeof *cases; ++k) {
        const big &c = cases[k];
        const int rc = vrex_array_c2c(
            static_cast<int>(c.shape.size()), c.shape.data(), in[k].data(), nullptr, out[k].data(),
            nullptr, static_cast<int>(c.axes.size()), c.axes.data(), VREX_DIR_FORWARD, 1.0, 0, 1);
        if (rc != -1 || vrex_array_last_error() != VREX_ARRAY_ERROR_MEMORY) {
            std::fprintf(stdout, "case %zu: rc %d, error %d\n", k, rc, vrex_array_last_error());
            ok = false;
        }
    }
    // Small transforms go on.
    const std::ptrdiff_t n = 64;
    const int axis = 0;
    std::vector<vrex_complex> x = ref::random_signal(64, 6), y(64);
    if (vrex_array_c2c(1, &n, x.data(), nullptr, y.data(), nullptr, 1, &axis, VREX_DIR_FORWARD, 1.0,
                       0, 1) != 0)
        return false;
    return ok && ref::rms_rel_error(y.data(), 1, ref::dft(ref::to_ld(x.data(), 64), -1)) < 1e-15;
}

TEST(AddressSpaceLimit, PlansThatCannotFitAreRefusedNotFatal) {
    std::string err;
    EXPECT_EQ(in_limited_child(std::size_t{8} << 20, large_plans_are_refused_for_memory, err), 0);
    EXPECT_EQ(err, "");
}
#else
TEST(AddressSpaceLimit, PlansThatCannotFitAreRefusedNotFatal) {
    GTEST_SKIP() << "the sanitizers' allocators end the process when an address-space limit is "
                    "met; the Release suite runs this test";
}
#endif

}  // namespace
