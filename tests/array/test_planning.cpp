// The layer's planning modes: the default (its cost model) gives the same
// plans in every process and leaves the wisdom store as it was; quick
// measurement records its decisions as wisdom that gives the same plans at
// once; every mode transforms right.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "array_case.h"
#include "vrex_array.h"

namespace {

// Line lengths of every kind the planner meets: codelet sizes, chains of
// twiddle stages, mixed radices, primes (the core's estimate plans them) and
// a length long enough for the layer's split into two passes.
const int lengths[] = {1, 2, 7, 17, 60, 64, 100, 128, 243, 1000, 1024, 4096, 2310, 65536, 1 << 21};

// Every plan the core builds while the hook is set, printed, in order.
std::string *printed = nullptr;
void print_plan(vrex_plan p) {
    char *buf = nullptr;
    std::size_t size = 0;
    std::FILE *f = open_memstream(&buf, &size);
    if (!f) return;
    vrex_fprint_plan(f, p);
    std::fclose(f);
    printed->append(buf, size);
    std::free(buf);
}

struct capture {
    std::string text;
    capture() {
        printed = &text;
        vrex_plan_hook = print_plan;
    }
    ~capture() {
        vrex_plan_hook = nullptr;
        printed = nullptr;
    }
};

// A forward c2c of one line of length n with `flags`; true when accepted.
bool one_line(int n, int flags) {
    const std::ptrdiff_t shape[1] = {n};
    const int axes[1] = {0};
    std::vector<vrex_complex> x(static_cast<std::size_t>(n), vrex_complex{1, 0}), y(x.size());
    return vrex_array_c2c(1, shape, x.data(), nullptr, y.data(), nullptr, 1, axes,
                          VREX_DIR_FORWARD, 1.0, flags, 1) == 0;
}

// The plans of every length of the table, from an empty cache and store.
std::string default_plans() {
    vrex_array_forget_plans();
    vrex_array_forget_wisdom();
    capture c;
    for (int n : lengths)
        if (!one_line(n, 0)) c.text += "refused " + std::to_string(n) + "\n";
    return c.text;
}

// default_plans() printed by a child process.
std::string plans_of_a_child() {
    int fds[2];
    if (pipe(fds) != 0) return "no pipe";
    const pid_t child = fork();
    if (child < 0) return "no fork";
    if (child == 0) {
        close(fds[0]);
        const std::string text = default_plans();
        std::size_t done = 0;
        while (done < text.size()) {
            const ssize_t put = write(fds[1], text.data() + done, text.size() - done);
            if (put <= 0) _exit(1);
            done += static_cast<std::size_t>(put);
        }
        _exit(0);
    }
    close(fds[1]);
    std::string text;
    char buf[4096];
    for (ssize_t got; (got = read(fds[0], buf, sizeof buf)) > 0;)
        text.append(buf, static_cast<std::size_t>(got));
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "child failed";
    return text;
}

std::string wisdom() {
    char *t = vrex_array_export_wisdom();
    std::string s = t ? t : "";
    vrex_free(t);
    return s;
}

TEST(Planning, DefaultPlansAreTheSameInTwoProcesses) {
    const std::string first = plans_of_a_child(), second = plans_of_a_child();
    EXPECT_NE(first.find("VREX_NOTW"), std::string::npos) << first;
    EXPECT_EQ(first.find("refused"), std::string::npos) << first;
    EXPECT_EQ(first, second);
    // And in this process, however busy it was before.
    EXPECT_EQ(default_plans(), first);
}

// The default is the layer's own choice: where the core's estimate splits 64
// in halves over a leaf of 32, the model takes another chain.
TEST(Planning, DefaultIsTheLayersOwnChoice) {
    std::string model, estimate;
    vrex_array_forget_plans();
    {
        capture c;
        ASSERT_TRUE(one_line(64, 0));
        model = c.text;
    }
    {
        capture c;
        ASSERT_TRUE(one_line(64, VREX_ARRAY_CORE_ESTIMATE));
        estimate = c.text;
    }
    EXPECT_NE(estimate.find("VREX_TWIDDLE 2\nVREX_NOTW 32\n"), std::string::npos) << estimate;
    EXPECT_EQ(model.find("VREX_TWIDDLE 2\nVREX_NOTW 32\n"), std::string::npos) << model;
    EXPECT_NE(model.find("VREX_NOTW"), std::string::npos) << model;
}

TEST(Planning, DefaultLeavesTheWisdomStoreAsItWas) {
    vrex_array_forget_plans();
    vrex_array_forget_wisdom();
    // A store of decisions made by quick measurement, in the order it made them.
    ASSERT_TRUE(one_line(48, VREX_ARRAY_QUICK | VREX_CONSULT_WISDOM));
    ASSERT_TRUE(one_line(360, VREX_ARRAY_QUICK | VREX_CONSULT_WISDOM));
    const std::string before = wisdom();
    ASSERT_NE(before.find("(48 "), std::string::npos) << before;
    for (int flags : {0, VREX_CONSULT_WISDOM}) {
        vrex_array_forget_plans();
        for (int n : {48, 64, 100, 360, 1000, 4096, 97})
            EXPECT_TRUE(one_line(n, flags)) << n;
        EXPECT_EQ(wisdom(), before) << "flags " << flags;
    }
}

// What quick measurement records is a decision for every length it timed, and
// that wisdom rebuilds the plans it chose without recording anything more.
TEST(Planning, QuickWisdomRoundTrips) {
    const int quick = VREX_ARRAY_QUICK | VREX_CONSULT_WISDOM;
    for (int n : {64, 100, 1024, 4096, 5000}) {
        vrex_array_forget_plans();
        vrex_array_forget_wisdom();
        std::string chosen;
        {
            capture c;
            ASSERT_TRUE(one_line(n, quick));
            chosen = c.text.substr(c.text.rfind("plan:"));
        }
        const std::string text = wisdom();
        EXPECT_NE(text.find("(" + std::to_string(n) + " 529 -1 "), std::string::npos) << text;

        vrex_array_forget_plans();
        vrex_array_forget_wisdom();
        ASSERT_EQ(vrex_array_import_wisdom(text.c_str()), 0);
        const std::string imported = wisdom();  // the import reverses the order
        capture again;
        ASSERT_TRUE(one_line(n, quick));
        ASSERT_NE(again.text.rfind("plan:"), std::string::npos);
        EXPECT_EQ(again.text.substr(again.text.rfind("plan:")), chosen) << n;
        // Planned at once from wisdom: only the chosen plan's nodes are built
        // (one plan per node, innermost first), no other candidate.
        std::size_t plans = 0, nodes = 0;
        for (std::size_t at = 0; (at = again.text.find("plan:", at)) != std::string::npos; ++at)
            ++plans;
        for (std::size_t at = 0; (at = chosen.find("VREX_", at)) != std::string::npos; ++at)
            ++nodes;
        EXPECT_EQ(plans, nodes) << again.text;
        EXPECT_EQ(wisdom(), imported) << n;
        // Without the flag to consult it, quick measurement records nothing.
        vrex_array_forget_plans();
        vrex_array_forget_wisdom();
        ASSERT_TRUE(one_line(n, VREX_ARRAY_QUICK));
        EXPECT_EQ(wisdom(), "(VREX-2.1.3)");
    }
}

// Every mode transforms right: c2c, r2c and c2r of lengths of every kind,
// against the long-double reference.
TEST(Planning, EveryModeTransformsRight) {
    const int modes[] = {0, VREX_ARRAY_QUICK, VREX_ARRAY_QUICK | VREX_CONSULT_WISDOM,
                         VREX_ARRAY_CORE_ESTIMATE};
    const int sizes[] = {12, 64, 96, 128, 210, 243, 1000, 4096, 17 * 3};
    for (int flags : modes) {
        vrex_array_forget_plans();
        vrex_array_forget_wisdom();
        for (int n : sizes) {
            const arr::shape_t shape = {3, n};
            const std::vector<int> axes = {1};
            std::vector<vrex_complex> x = ref::random_signal(3 * n, static_cast<unsigned>(n)),
                                      y(x.size());
            ASSERT_EQ(vrex_array_c2c(2, shape.data(), x.data(), nullptr, y.data(), nullptr, 1,
                                     axes.data(), VREX_DIR_BACKWARD, 1.0, flags, 1),
                      0);
            std::vector<arr::cld> in, got;
            for (auto c : x) in.emplace_back(c.re, c.im);
            for (auto c : y) got.emplace_back(c.re, c.im);
            EXPECT_LT(arr::error(got, arr::c2c(in, shape, axes, +1, 1)), 1e-13)
                << "c2c n " << n << " flags " << flags;

            std::vector<double> r(static_cast<std::size_t>(3 * n)), back(r.size());
            for (std::size_t i = 0; i < r.size(); ++i) r[i] = x[i].re;
            std::vector<vrex_complex> h(static_cast<std::size_t>(3 * (n / 2 + 1)));
            ASSERT_EQ(vrex_array_r2c(2, shape.data(), r.data(), nullptr, h.data(), nullptr, 1,
                                     axes.data(), 1.0, flags, 1),
                      0);
            std::vector<arr::cld> rin, hgot;
            for (double v : r) rin.emplace_back(v, 0);
            for (auto c : h) hgot.emplace_back(c.re, c.im);
            EXPECT_LT(arr::error(hgot, arr::r2c(rin, shape, axes, 1)), 1e-13)
                << "r2c n " << n << " flags " << flags;
            ASSERT_EQ(vrex_array_c2r(2, shape.data(), h.data(), nullptr, back.data(), nullptr, 1,
                                     axes.data(), 1.0 / n, flags, 1),
                      0);
            double worst = 0;
            for (std::size_t i = 0; i < r.size(); ++i)
                worst = std::max(worst, std::abs(back[i] - r[i]));
            EXPECT_LT(worst, 1e-13) << "c2r n " << n << " flags " << flags;
        }
    }
}

}  // namespace
