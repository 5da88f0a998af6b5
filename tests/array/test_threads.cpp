// Threads: the output bits do not depend on nthreads; eight threads
// transform at once while a ninth empties the plan cache and exports and
// imports wisdom; after forgetting plans and wisdom nothing of the core is
// alive.
#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "array_case.h"
#include "vrex_array.h"

namespace {

using arr::shape_t;

enum class op { c2c, r2c, c2r };

struct job {
    op what;
    shape_t shape;
    std::vector<int> axes;
    int flags;
};

// Input and output buffers for a dense job, the input random.
struct buffers {
    std::vector<vrex_complex> cin, cout;
    std::vector<double> rin, rout;
    shape_t half;
};

buffers make(const job &j) {
    buffers b;
    b.half = j.shape;
    b.half[j.axes.back()] = j.shape[j.axes.back()] / 2 + 1;
    const std::size_t n = static_cast<std::size_t>(arr::count(j.shape));
    const std::size_t h = static_cast<std::size_t>(arr::count(b.half));
    const std::size_t cn = j.what == op::c2c ? n : h;
    b.cin = ref::random_signal(static_cast<int>(cn), 7);
    b.cout.assign(cn, vrex_complex{0, 0});
    b.rin.resize(n);
    for (std::size_t k = 0; k < n; ++k) b.rin[k] = b.cin[k % cn].re - 0.25 * b.cin[k % cn].im;
    b.rout.assign(n, 0);
    return b;
}

int execute(const job &j, buffers &b, int nthreads) {
    const int rank = static_cast<int>(j.shape.size()), naxes = static_cast<int>(j.axes.size());
    switch (j.what) {
        case op::c2c:
            return vrex_array_c2c(rank, j.shape.data(), b.cin.data(), nullptr, b.cout.data(),
                                  nullptr, naxes, j.axes.data(), VREX_DIR_FORWARD, 1.0, j.flags,
                                  nthreads);
        case op::r2c:
            return vrex_array_r2c(rank, j.shape.data(), b.rin.data(), nullptr, b.cout.data(),
                                  nullptr, naxes, j.axes.data(), 1.0, j.flags, nthreads);
        case op::c2r:
            return vrex_array_c2r(rank, j.shape.data(), b.cin.data(), nullptr, b.rout.data(),
                                  nullptr, naxes, j.axes.data(), 1.0, j.flags, nthreads);
    }
    return -1;
}

// The result of a job, checked against the long-double reference.
double reference_error(const job &j, buffers &b) {
    std::vector<arr::cld> in, got, want;
    if (j.what == op::r2c) {
        for (double d : b.rin) in.emplace_back(d, 0);
        want = arr::r2c(in, j.shape, j.axes, 1);
    } else {
        for (auto c : b.cin) in.emplace_back(c.re, c.im);
        want = j.what == op::c2c ? arr::c2c(in, j.shape, j.axes, -1, 1)
                                 : arr::c2r(in, j.shape, j.axes, 1);
    }
    if (j.what == op::c2r)
        for (double d : b.rout) got.emplace_back(d, 0);
    else
        for (auto c : b.cout) got.emplace_back(c.re, c.im);
    return arr::error(got, want);
}

bool same_output(const job &j, const buffers &a, const buffers &b) {
    if (j.what == op::c2r)
        return std::memcmp(a.rout.data(), b.rout.data(), a.rout.size() * sizeof(double)) == 0;
    return std::memcmp(a.cout.data(), b.cout.data(), a.cout.size() * sizeof(vrex_complex)) == 0;
}

TEST(Threads, SameBitsForEveryThreadCount) {
    const std::vector<job> jobs = {{op::c2c, {64, 64, 48}, {0, 1, 2}, 0},
                                   {op::r2c, {48, 60, 62}, {0, 1, 2}, 0},
                                   {op::c2r, {48, 60, 63}, {2, 0, 1}, 0},
                                   {op::c2c, {2048, 60}, {1}, 0},
                                   {op::r2c, {4096, 50}, {1}, 0},
                                   {op::c2r, {60, 4096}, {1, 0}, 0},
                                   {op::r2c, {1 << 18}, {0}, 0},
                                   {op::c2c, {1 << 20}, {0}, 0},
                                   {op::r2c, {1 << 20}, {0}, 0},
                                   {op::c2r, {1 << 19}, {0}, 0},
                                   {op::r2c, {781250}, {0}, 0},
                                   // Passes that write past the caches.
                                   {op::c2c, {1030, 1030}, {0, 1}, 0},
                                   {op::r2c, {1030, 2060}, {0, 1}, 0},
                                   {op::c2c, {64, 128, 130}, {0, 1, 2}, 0}};
    for (const job &j : jobs) {
        buffers one = make(j);
        ASSERT_EQ(execute(j, one, 1), 0);
        EXPECT_LT(reference_error(j, one), 1e-13);
        for (int nthreads : {2, 3, 8, 0}) {
            buffers many = make(j);
            ASSERT_EQ(execute(j, many, nthreads), 0);
            EXPECT_TRUE(same_output(j, one, many))
                << "job " << (&j - jobs.data()) << " with " << nthreads << " threads";
        }
    }
}

// Plans made while other threads execute theirs and the cache is emptied
// under them; wisdom read and written meanwhile. Jobs that consult wisdom
// may get other plans (and bits) after a forget: every result is checked
// against the reference.
TEST(Threads, TransformWhilePlansAndWisdomAreForgotten) {
    const std::vector<job> jobs = {
        {op::c2c, {16, 12}, {0, 1}, 0}, {op::r2c, {100}, {0}, VREX_CONSULT_WISDOM},
        {op::c2r, {24, 18}, {0, 1}, 0}, {op::c2c, {128, 130}, {1, 0}, VREX_CONSULT_WISDOM},
        {op::r2c, {64, 64}, {1, 0}, 0}, {op::c2r, {16}, {0}, VREX_CONSULT_WISDOM}};
    // Measured wisdom in the store for the last job's plan.
    {
        const job seed{op::c2r, {16}, {0}, VREX_BY_MEASUREMENT | VREX_CONSULT_WISDOM};
        buffers b = make(seed);
        ASSERT_EQ(execute(seed, b, 1), 0);
        ASSERT_LT(reference_error(seed, b), 1e-13);
    }
    constexpr int kWorkers = 8, kRounds = 60;
    std::atomic<int> running{kWorkers}, wrong{0}, failures{0}, wisdom_failures{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w)
        workers.emplace_back([&, w] {
            for (int round = 0; round < kRounds; ++round) {
                const std::size_t k = static_cast<std::size_t>(w + round) % jobs.size();
                buffers b = make(jobs[k]);
                if (execute(jobs[k], b, 1 + (w + round) % 3) != 0) ++failures;
                if (!(reference_error(jobs[k], b) < 1e-13)) ++wrong;
            }
            --running;
        });
    std::thread forgetter([&] {
        for (int i = 0; i < 1000000 && running.load() > 0; ++i) {
            vrex_array_forget_plans();
            char *text = vrex_array_export_wisdom();
            if (!text || vrex_array_import_wisdom(text) != 0) ++wisdom_failures;
            vrex_free(text);
            if (i % 64 == 63) vrex_array_forget_wisdom();
            std::this_thread::yield();
        }
    });
    for (auto &t : workers) t.join();
    forgetter.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(wisdom_failures.load(), 0);
    EXPECT_EQ(wrong.load(), 0);

    // Nothing of the core outlives the forgetting (the check ends the
    // process when something does).
    vrex_array_forget_plans();
    vrex_array_forget_wisdom();
    vrex_check_memory_leaks();
}

// Many threads plan, execute and drop plans of distinct sizes and flags at
// once, with no forget: the cache evicts under them, so the last reference to a plan
// often goes away on a thread while another thread is planning. Rader
// sizes (primes, and primes whose p-1 has a factor above 13) are among them.
// Each output is checked at a few bins against a long-double direct sum.
TEST(Threads, PlansMadeAndEvictedByManyThreads) {
    constexpr int kWorkers = 12, kCalls = 80;
    const long double two_pi = 6.283185307179586476925286766559L;
    std::atomic<int> failures{0}, wrong{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w)
        workers.emplace_back([&, w] {
            std::mt19937 rng(static_cast<unsigned>(1000 + w));
            for (int call = 0; call < kCalls; ++call) {
                // Sizes spread so that the cache of 256 plans turns over.
                static const int rader[] = {17, 19, 23, 47, 59, 83, 107, 167, 263, 347, 1019, 2027};
                const int n = call % 3 == 0 ? rader[rng() % (sizeof rader / sizeof *rader)]
                                            : 2 + static_cast<int>(rng() % 5000);
                const bool real = rng() % 2 == 1, two_d = rng() % 4 == 0;
                const int nthreads = 1 + static_cast<int>(rng() % 8);
                // Consulting an empty store plans as the estimate does, but
                // the core keeps separate Rader setups for the two flags.
                const int flags = rng() % 2 == 0 ? 0 : VREX_CONSULT_WISDOM;
                const shape_t shape = two_d ? shape_t{3, n} : shape_t{n};
                const int rank = static_cast<int>(shape.size());
                const std::vector<int> axes = two_d ? std::vector<int>{0, 1} : std::vector<int>{0};
                const int lines = two_d ? 3 : 1, h = real ? n / 2 + 1 : n;
                std::vector<vrex_complex> x = ref::random_signal(lines * n, 3 + call);
                std::vector<double> xr(static_cast<std::size_t>(lines * n));
                for (std::size_t k = 0; k < xr.size(); ++k) xr[k] = x[k].re;
                std::vector<vrex_complex> y(static_cast<std::size_t>(lines * h));
                const int rc =
                    real
                        ? vrex_array_r2c(rank, shape.data(), xr.data(), nullptr, y.data(), nullptr,
                                         rank, axes.data(), 1.0, flags, nthreads)
                        : vrex_array_c2c(rank, shape.data(), x.data(), nullptr, y.data(), nullptr,
                                         rank, axes.data(), VREX_DIR_FORWARD, 1.0, flags, nthreads);
                if (rc != 0) {
                    ++failures;
                    continue;
                }
                // Bins (row j, column k) of the forward transform over all axes.
                for (int probe = 0; probe < 3; ++probe) {
                    const int j = static_cast<int>(rng() % static_cast<unsigned>(lines));
                    const int k = static_cast<int>(rng() % static_cast<unsigned>(h));
                    arr::cld sum = 0;
                    long double scale_sum = 0;
                    for (int r = 0; r < lines; ++r)
                        for (int t = 0; t < n; ++t) {
                            const long double a =
                                -two_pi *
                                (static_cast<long double>(static_cast<long long>(k) * t % n) / n +
                                 static_cast<long double>(j * r % lines) / lines);
                            const vrex_complex v = x[static_cast<std::size_t>(r * n + t)];
                            const arr::cld xv(v.re, real ? 0.0L : static_cast<long double>(v.im));
                            sum += xv * arr::cld(cosl(a), sinl(a));
                            scale_sum += std::norm(xv);
                        }
                    const vrex_complex g = y[static_cast<std::size_t>(j * h + k)];
                    const long double err = std::abs(arr::cld(g.re, g.im) - sum);
                    if (!(err <= 1e-12L * sqrtl(scale_sum))) ++wrong;
                }
            }
        });
    for (auto &t : workers) t.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(wrong.load(), 0);
    vrex_array_forget_plans();
    vrex_array_forget_wisdom();
    vrex_check_memory_leaks();
}

// A call that measures a new size holds the planner for seconds; a thread
// whose plans are cached (made by another thread, so not in its own recent
// memory) transforms meanwhile without waiting for it.
TEST(Threads, CachedTransformsDoNotWaitForAnotherThreadsMeasuring) {
    const job cached{op::c2c, {48, 40}, {0, 1}, 0};
    {
        buffers b = make(cached);
        ASSERT_EQ(execute(cached, b, 1), 0);
    }
    vrex_array_forget_wisdom();
    std::atomic<bool> measuring{true};
    std::thread planner([&] {
        const job measured{op::c2c, {12}, {0}, VREX_BY_MEASUREMENT};
        buffers b = make(measured);
        EXPECT_EQ(execute(measured, b, 1), 0);
        measuring = false;
    });
    // Give the planner time to take its lock (its measuring takes seconds).
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    bool overlapped = false;
    std::thread user([&] {
        for (int k = 0; k < 20; ++k) {
            buffers b = make(cached);
            EXPECT_EQ(execute(cached, b, 2), 0);
            EXPECT_LT(reference_error(cached, b), 1e-13);
        }
        overlapped = measuring.load();
    });
    user.join();
    planner.join();
    EXPECT_TRUE(overlapped) << "the cached transforms ended only after the measuring";
    vrex_array_forget_wisdom();
}

// Threads asked for far beyond the hardware's: the pool stays within it.
TEST(Threads, WorkersAreCappedAtTheHardwareThreads) {
    const auto threads_now = [] {
        int count = 0;
        if (DIR *d = opendir("/proc/self/task")) {
            while (const dirent *e = readdir(d))
                if (e->d_name[0] != '.') ++count;
            closedir(d);
        }
        return count;
    };
    const int before = threads_now();
    ASSERT_GT(before, 0);
    const job j{op::c2c, {1024, 1024}, {0, 1}, 0};
    buffers b = make(j);
    ASSERT_EQ(execute(j, b, INT_MAX), 0);
    const int hardware = static_cast<int>(std::thread::hardware_concurrency());
    EXPECT_LE(threads_now(), before + std::max(hardware, 1));
}

}  // namespace
