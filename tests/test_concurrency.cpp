// Finished plans executed by eight threads at once, each thread on arrays of
// its own: every execution gives the bits that a single-threaded execution
// of the same plan on the same input gives. One-dimensional plans with roots
// of every node kind, out of place, in place with and without a caller's
// scratch array, and multi-dimensional plans made with VREX_WORK_PER_CALL,
// buffered and unbuffered. The single-threaded results are themselves checked
// against the long-double reference first.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "chain.h"
#include "frame/memory.h"
#include "plans/plan.h"
#include "reference.h"
#include "vrex.h"

namespace {

using cvec = std::vector<vrex_complex>;
using ldvec = std::vector<ref::cld>;

constexpr int kThreads = 8;
constexpr int kPasses = 100;  // executions of every case by every thread
constexpr int kInputs = 3;    // distinct input arrays per case
constexpr double kTolerance = 1e-11;

// Where the transforms of one call live: howmany transforms, each with its
// element stride, consecutive transforms a distance apart.
struct layout {
    int howmany = 1;
    int istride = 1, idist = 0;
    int ostride = 1, odist = 0;
};

int span(int count, int stride, int howmany, int dist) {
    return (howmany - 1) * dist + (count - 1) * stride + 1;
}

struct test_case {
    std::string name;
    std::vector<int> shape;  // one size for a one-dimensional plan
    int dir;
    int flags;
    const char *chain = nullptr;  // a hand-built chain instead of the planner's choice
    bool multi = false;           // a multi-dimensional plan, even of rank 1
    bool scratch = false;         // in place with a scratch array of the caller's
    layout at;
};

int elements(const test_case &c) {
    int n = 1;
    for (int s : c.shape) n *= s;
    return n;
}

bool in_place(const test_case &c) { return (c.flags & VREX_SAME_ARRAY) != 0; }

// A plan of either rank, created once and shared by all threads.
class shared_plan {
public:
    explicit shared_plan(const test_case &c) : c_(c) {
        if (c.multi) {
            nd_ = vrexnd_create_plan(static_cast<int>(c.shape.size()), c.shape.data(), c.dir,
                                     c.flags);
        } else if (c.chain) {
            one_ = chain::build(c.chain, c.dir, c.flags);
        } else {
            one_ = vrex_create_plan(c.shape[0], c.dir, c.flags);
        }
    }
    ~shared_plan() {
        vrex_destroy_plan(one_);
        vrexnd_destroy_plan(nd_);
    }
    shared_plan(const shared_plan &) = delete;
    shared_plan &operator=(const shared_plan &) = delete;

    bool valid() const { return one_ || nd_; }
    int root_kind() const { return one_ ? one_->root->kind : -1; }

    // One call. For an in-place plan the result replaces in; out is the
    // caller's scratch array when the case has one, else null.
    void execute(vrex_complex *in, vrex_complex *out) const {
        const layout &a = c_.at;
        const bool one_call = a.howmany == 1 && a.istride == 1 && a.ostride == 1;
        if (nd_) {
            if (one_call) {
                vrexnd_one(nd_, in, out);
            } else {
                vrexnd(nd_, a.howmany, in, a.istride, a.idist, out, a.ostride, a.odist);
            }
        } else if (one_call) {
            vrex_one(one_, in, out);
        } else {
            vrex(one_, a.howmany, in, a.istride, a.idist, out, a.ostride, a.odist);
        }
    }

private:
    const test_case &c_;
    vrex_plan one_ = nullptr;
    vrexnd_plan nd_ = nullptr;
};

// The arrays of one execution: the input afresh, and the output filled with
// a fixed pattern, so that a write outside the result's positions shows up in
// the comparison of the whole array. In place, out is the caller's scratch
// array, whose contents are not part of the result.
struct arrays {
    cvec in, out;
};

arrays fresh_arrays(const test_case &c, const cvec &input) {
    const int n = elements(c);
    arrays a{input, {}};
    if (!in_place(c)) {
        a.out.assign(span(n, c.at.ostride, c.at.howmany, c.at.odist), vrex_complex{-7.5, 3.25});
    } else if (c.scratch) {
        a.out.assign(n, vrex_complex{-7.5, 3.25});
    }
    return a;
}

void run(const shared_plan &plan, arrays &a) {
    plan.execute(a.in.data(), a.out.empty() ? nullptr : a.out.data());
}

// What a comparison looks at: the array that holds the result.
const cvec &result(const test_case &c, const arrays &a) { return in_place(c) ? a.in : a.out; }

bool same_bits(const cvec &x, const cvec &y) {
    return x.size() == y.size() && std::memcmp(x.data(), y.data(), x.size() * sizeof x[0]) == 0;
}

test_case one_dim(const char *name, int n, int dir, int flags, layout at = {},
                  bool scratch = false) {
    return {name, {n}, dir, flags, nullptr, false, scratch, at};
}

test_case by_hand(const char *name, const char *chain_text, int dir, int flags,
                  bool scratch = false) {
    return {name, {chain::size_of(chain_text)}, dir, flags, chain_text, false, scratch, {}};
}

test_case multi(const char *name, std::vector<int> shape, int dir, int flags, layout at = {}) {
    return {name, std::move(shape), dir, flags | VREX_WORK_PER_CALL, nullptr, true, false, at};
}

std::vector<test_case> cases() {
    const int fwd = VREX_DIR_FORWARD, bwd = VREX_DIR_BACKWARD;
    const int same = VREX_SAME_ARRAY, buffered = VREX_ND_BUFFERED;
    return {
        // Leaf roots; in place they need no scratch at all.
        one_dim("leaf_13", 13, fwd, 0),
        one_dim("leaf_16_in_place_strided", 16, bwd, same, {3, 2, 40, 1, 0}),
        // Twiddle roots.
        one_dim("twiddle_1000_strided", 1000, fwd, 0, {2, 3, 1, 1, 1000}),
        one_dim("twiddle_4096_in_place", 4096, bwd, same),
        one_dim("twiddle_1155_in_place_scratch", 1155, fwd, same, {}, true),
        // Rader roots, some over Rader convolutions or twiddle children.
        one_dim("rader_101", 101, fwd, 0),
        one_dim("rader_47_in_place_scratch", 47, bwd, same, {}, true),
        one_dim("rader_187_in_place", 187, fwd, same),
        one_dim("rader_10007", 10007, bwd, 0),
        one_dim("rader_1088_in_place_interleaved", 1088, fwd, same, {2, 2, 1, 1, 0}),
        // Generic roots: the estimate never prefers them, so they are built by hand.
        by_hand("generic_11_352", "generic 11, radix 4, leaf 8", fwd, 0),
        by_hand("generic_13_65_in_place", "generic 13, leaf 5", bwd, same),
        by_hand("generic_7_63_in_place_scratch", "radix 3, generic 7, leaf 3", fwd, same, true),
        // Multi-dimensional plans without a work array of their own.
        multi("nd_12x17x10", {12, 17, 10}, fwd, 0),
        multi("nd_8x11x6_in_place_buffered", {8, 11, 6}, bwd, same | buffered),
        multi("nd_16x16_in_place", {16, 16}, fwd, same),
        multi("nd_6x47_buffered_interleaved", {6, 47}, bwd, buffered, {3, 3, 1, 3, 1}),
        multi("nd_5x4x3x2_in_place", {5, 4, 3, 2}, fwd, same),
        multi("nd_101_in_place", {101}, bwd, same),
    };
}

// The input arrays and the single-threaded results of one case.
struct prepared {
    const test_case *c;
    std::unique_ptr<shared_plan> plan;
    std::vector<cvec> inputs, expected;
};

// Checks one single-threaded result against the reference, transform by
// transform, at the layout's positions.
void check_against_reference(const test_case &c, const cvec &input, const cvec &out) {
    const int n = elements(c);
    const layout &a = c.at;
    const int ostride = in_place(c) ? a.istride : a.ostride;
    const int odist = in_place(c) ? a.idist : a.odist;
    for (int t = 0; t < a.howmany; ++t) {
        ldvec x = ref::to_ld(input.data() + t * a.idist, n, a.istride);
        const ldvec want = ref::separable(x, c.shape, c.dir);
        EXPECT_LT(ref::rms_rel_error(out.data() + t * odist, ostride, want), kTolerance)
            << c.name << ", transform " << t;
    }
}

TEST(Concurrency, EveryThreadGetsTheSingleThreadedBits) {
    const std::vector<test_case> all = cases();
    std::vector<prepared> work;
    std::vector<bool> kind_seen(4, false);
    for (const test_case &c : all) {
        prepared p{&c, std::make_unique<shared_plan>(c), {}, {}};
        ASSERT_TRUE(p.plan->valid()) << c.name;
        if (p.plan->root_kind() >= 0 && p.plan->root_kind() < 4)
            kind_seen[p.plan->root_kind()] = true;
        const int length = span(elements(c), c.at.istride, c.at.howmany, c.at.idist);
        for (int i = 0; i < kInputs; ++i) {
            p.inputs.push_back(ref::random_signal(length, 1000u * (i + 1) + elements(c)));
            arrays a = fresh_arrays(c, p.inputs.back());
            run(*p.plan, a);
            check_against_reference(c, p.inputs.back(), result(c, a));
            p.expected.push_back(result(c, a));
        }
        work.push_back(std::move(p));
    }
    for (int kind : {VREX_NOTW, VREX_TWIDDLE, VREX_GENERIC, VREX_RADER})
        EXPECT_TRUE(kind_seen[kind]) << "no case has a root of kind " << kind;
    const int nodes = vrex_live_nodes, plans = vrex_live_plans, volume = vrex_twiddle_volume;

    // Every thread walks all cases kPasses times, each thread from another
    // starting case, so that different plans and the same plan overlap.
    std::atomic<int> waiting{kThreads};
    std::atomic<long> executions{0};
    std::vector<std::vector<std::string>> mismatches(kThreads);
    auto worker = [&](int id) {
        waiting.fetch_sub(1);
        while (waiting.load() > 0) std::this_thread::yield();
        const int count = static_cast<int>(work.size());
        for (int pass = 0; pass < kPasses; ++pass) {
            for (int j = 0; j < count; ++j) {
                const prepared &p = work[(j + id * 5 + pass) % count];
                const int input = (id + pass + j) % kInputs;
                arrays a = fresh_arrays(*p.c, p.inputs[input]);
                run(*p.plan, a);
                executions.fetch_add(1);
                if (!same_bits(result(*p.c, a), p.expected[input]))
                    mismatches[id].push_back(p.c->name + ", pass " + std::to_string(pass));
            }
        }
    };
    std::vector<std::thread> threads;
    for (int id = 0; id < kThreads; ++id) threads.emplace_back(worker, id);
    for (std::thread &t : threads) t.join();

    EXPECT_EQ(executions.load(), static_cast<long>(kThreads) * kPasses * work.size());
    for (int id = 0; id < kThreads; ++id) {
        EXPECT_TRUE(mismatches[id].empty())
            << "thread " << id << ": " << mismatches[id].size() << " results differ, the first "
            << (mismatches[id].empty() ? "" : mismatches[id][0]);
    }
    // Execution changes no plan: nothing was made or released meanwhile.
    EXPECT_EQ(vrex_live_nodes, nodes);
    EXPECT_EQ(vrex_live_plans, plans);
    EXPECT_EQ(vrex_twiddle_volume, volume);
    RecordProperty("executions", static_cast<int>(executions.load()));
    std::printf("%d threads x %ld executions = %ld executions of %zu shared plans\n", kThreads,
                executions.load() / kThreads, executions.load(), work.size());
}

}  // namespace
