// vrex_stress: seeded randomised planning, execution and destruction.
//
//   vrex_stress [--seed S] [--rounds R]      (defaults: seed 1, 20 rounds)
//
// Every round plans transforms of random sizes (small and large, primes up to
// 10^5, products of large primes, smooth sizes) and of random shapes of rank 1
// to 4, in both directions, by estimate, in place and with wisdom, a few by
// measurement on tiny sizes; keeps a pool of live plans, executes them on
// random layouts and destroys them in random order, and interleaves wisdom
// export, forget and import. Every result is checked against the long-double
// reference. After every round all plans are gone: the live-node, live-plan
// and twiddle counters must be 0 and the only blocks still allocated through
// vrex_malloc must be the wisdom entries. Exits 0 when every check held, 1
// otherwise; a failure names the seed, round and request, so that the same
// command line reproduces it.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "frame/memory.h"
#include "observe.h"
#include "reference.h"
#include "vrex.h"
#include "wisdom/store.h"

namespace {

using cvec = std::vector<vrex_complex>;
using ldvec = std::vector<ref::cld>;

constexpr int kMaxSize = 100000;
constexpr int kOperationsPerRound = 24;
constexpr int kMaxPool = 6;
constexpr double kTolerance = 1e-10;

// ------------------------------------------------------------ allocation

long live_blocks = 0;

void *counting_malloc(size_t n) {
    void *p = std::malloc(n ? n : 1);
    if (p) ++live_blocks;
    return p;
}

void counting_free(void *p) {
    --live_blocks;
    std::free(p);
}

long wisdom_entries() {
    long count = 0;
    for (const wisdom_entry *e = wisdom_list; e; e = e->next) ++count;
    return count;
}

// ------------------------------------------------------------ bookkeeping

struct totals {
    long plans_1d = 0, plans_nd = 0, measured = 0, executions = 0, wisdom_cycles = 0;
    long checks = 0, failures = 0;
    double worst_error = 0;
};

totals total;
unsigned long seed = 1;
int round_number = 0;

void fail(const std::string &what) {
    ++total.failures;
    std::fprintf(stderr, "vrex_stress: FAIL seed %lu round %d: %s\n", seed, round_number,
                 what.c_str());
}

void check(bool ok, const std::string &what) {
    ++total.checks;
    if (!ok) fail(what);
}

std::string flags_text(int flags) {
    std::string s;
    const struct {
        int bit;
        const char *name;
    } names[] = {{VREX_BY_MEASUREMENT, "measured"},
                 {VREX_SAME_ARRAY, "in-place"},
                 {VREX_CONSULT_WISDOM, "wisdom"},
                 {VREX_WORK_PER_CALL, "work-per-call"},
                 {VREX_ND_BUFFERED, "buffered"}};
    for (const auto &n : names)
        if (flags & n.bit) s += std::string(s.empty() ? "" : "|") + n.name;
    return s.empty() ? "estimate" : s;
}

std::string shape_text(const std::vector<int> &shape) {
    std::string s;
    for (size_t i = 0; i < shape.size(); ++i) s += (i ? "x" : "") + std::to_string(shape[i]);
    return s;
}

// ------------------------------------------------------------ sizes

std::mt19937_64 rng;

int uniform(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }
bool chance(double p) { return std::bernoulli_distribution(p)(rng); }

std::vector<int> primes;  // every prime up to kMaxSize

void sieve() {
    std::vector<bool> composite(kMaxSize + 1, false);
    for (int i = 2; i <= kMaxSize; ++i) {
        if (composite[i]) continue;
        primes.push_back(i);
        for (long j = static_cast<long>(i) * i; j <= kMaxSize; j += i) composite[j] = true;
    }
}

int random_prime(int lo, int hi) {
    auto first = std::lower_bound(primes.begin(), primes.end(), lo);
    auto last = std::upper_bound(primes.begin(), primes.end(), hi);
    return *(first + uniform(0, static_cast<int>(last - first) - 1));
}

// A size for a one-dimensional plan. Sizes above 20000 are a few percent:
// their reference transforms cost far more than the plans themselves.
int random_size() {
    const int kind = uniform(0, 99);
    if (kind < 40) return uniform(1, 128);
    if (kind < 65) return uniform(129, 4096);
    if (kind < 78) {  // smooth: products of the radices' primes
        const int factors[] = {2, 3, 5, 7};
        long n = 1;
        for (;;) {
            const int f = factors[uniform(0, 3)];
            if (n * f > (chance(0.8) ? 20000 : kMaxSize)) break;
            n *= f;
            if (chance(0.12)) break;
        }
        return static_cast<int>(n);
    }
    if (kind < 88) return random_prime(11, chance(0.75) ? 3000 : kMaxSize);
    if (kind < 98) {  // two or three primes without a codelet of their own
        const int limit = chance(0.75) ? 20000 : kMaxSize;
        const int p = random_prime(11, 139);
        const int q = random_prime(11, limit / p);
        long n = static_cast<long>(p) * q;
        if (n * 11 <= limit && chance(0.3)) n *= random_prime(11, static_cast<int>(limit / n));
        return static_cast<int>(n);
    }
    return uniform(4097, kMaxSize);
}

// A shape of rank 1 to 4 with at most 4096 elements.
std::vector<int> random_shape() {
    const int rank = uniform(1, 4);
    const int max_side[] = {0, 2000, 64, 16, 8};
    std::vector<int> shape;
    long count = 1;
    for (int i = 0; i < rank; ++i) {
        int side = chance(0.2) ? random_prime(2, std::min(101, max_side[rank]))
                               : uniform(1, max_side[rank]);
        while (count * side > 4096) side = side / 2 + (side > 1 ? 0 : 1);
        count *= side;
        shape.push_back(side);
    }
    return shape;
}

// ------------------------------------------------------------ plans

struct live_plan {
    std::vector<int> shape;  // one size for a one-dimensional plan
    bool multi;
    bool on_arrays;  // measured on arrays of the caller's
    int dir, flags;
    vrex_plan one;
    vrexnd_plan nd;
};

std::string describe(const live_plan &p) {
    return std::string(p.multi ? "nd " : "1-d ") + shape_text(p.shape) + " dir " +
           std::to_string(p.dir) + " " + flags_text(p.flags);
}

int element_count(const std::vector<int> &shape) {
    int n = 1;
    for (int s : shape) n *= s;
    return n;
}

struct layout {
    int howmany, istride, idist, ostride, odist;
    bool scratch;  // in place: a scratch array of the caller's
};

int span(int n, int stride, int howmany, int dist) {
    return (howmany - 1) * dist + (n - 1) * stride + 1;
}

layout random_layout(int n, bool large) {
    if (large || chance(0.4)) return {1, 1, 0, 1, 0, chance(0.5)};
    const int howmany = uniform(1, 3);
    if (chance(0.3)) return {howmany, howmany, 1, howmany, 1, chance(0.5)};  // interleaved
    const int is = uniform(1, 2), os = uniform(1, 2);
    return {howmany, is, n * is + uniform(0, 3), os, n * os + uniform(0, 3), chance(0.5)};
}

// Executes a plan on random data in a random layout and checks every
// transform against the reference.
void execute_and_check(const live_plan &p) {
    const int n = element_count(p.shape);
    const bool in_place = (p.flags & VREX_SAME_ARRAY) != 0;
    const layout at = random_layout(n, n > 20000);
    cvec in =
        ref::random_signal(span(n, at.istride, at.howmany, at.idist), static_cast<unsigned>(rng()));
    const cvec original = in;
    cvec out;
    if (!in_place) {
        out.assign(span(n, at.ostride, at.howmany, at.odist), vrex_complex{0, 0});
    } else if (at.scratch) {
        out.assign(n, vrex_complex{0, 0});
    }
    vrex_complex *o = out.empty() ? nullptr : out.data();
    const bool one_call = at.howmany == 1 && at.istride == 1 && at.ostride == 1;
    if (p.multi) {
        if (one_call) {
            vrexnd_one(p.nd, in.data(), o);
        } else {
            vrexnd(p.nd, at.howmany, in.data(), at.istride, at.idist, o, at.ostride, at.odist);
        }
    } else if (one_call) {
        vrex_one(p.one, in.data(), o);
    } else {
        vrex(p.one, at.howmany, in.data(), at.istride, at.idist, o, at.ostride, at.odist);
    }
    ++total.executions;

    const vrex_complex *result = in_place ? in.data() : out.data();
    const int rstride = in_place ? at.istride : at.ostride;
    const int rdist = in_place ? at.idist : at.odist;
    for (int t = 0; t < at.howmany; ++t) {
        const ldvec want = ref::separable(ref::to_ld(original.data() + t * at.idist, n, at.istride),
                                          p.shape, p.dir);
        const double e = ref::rms_rel_error(result + t * rdist, rstride, want);
        if (e > total.worst_error) total.worst_error = e;
        check(e < kTolerance, describe(p) + ": transform " + std::to_string(t) + " of " +
                                  std::to_string(at.howmany) + " (istride " +
                                  std::to_string(at.istride) + ", ostride " +
                                  std::to_string(at.ostride) + ") has error " + std::to_string(e));
    }
    if (!in_place)
        check(std::memcmp(in.data(), original.data(), in.size() * sizeof in[0]) == 0,
              describe(p) + ": out-of-place execution changed its input");
}

bool create(live_plan &p) {
    p.one = nullptr;
    p.nd = nullptr;
    const int rank = static_cast<int>(p.shape.size());
    if (p.multi && p.on_arrays) {
        // Measurement times both schemes on these arrays and overwrites them.
        cvec in(element_count(p.shape)), out(element_count(p.shape));
        p.nd = vrexnd_create_plan_specific(rank, p.shape.data(), p.dir, p.flags, in.data(), 1,
                                           out.data(), 1);
        ++total.plans_nd;
    } else if (p.multi) {
        p.nd = vrexnd_create_plan(rank, p.shape.data(), p.dir, p.flags);
        ++total.plans_nd;
    } else {
        p.one = vrex_create_plan(p.shape[0], p.dir, p.flags);
        ++total.plans_1d;
    }
    check(p.one || p.nd, describe(p) + ": creation gave null");
    return p.one || p.nd;
}

void destroy(live_plan &p) {
    vrex_destroy_plan(p.one);
    vrexnd_destroy_plan(p.nd);
}

int random_direction() { return chance(0.5) ? VREX_DIR_FORWARD : VREX_DIR_BACKWARD; }

live_plan random_plan() {
    live_plan p{};
    p.dir = random_direction();
    p.multi = chance(0.25);
    p.flags = 0;
    if (chance(0.4)) p.flags |= VREX_SAME_ARRAY;
    if (chance(0.4)) p.flags |= VREX_CONSULT_WISDOM;
    if (p.multi) {
        p.shape = random_shape();
        if (chance(0.5)) p.flags |= VREX_ND_BUFFERED;
        if (chance(0.5)) p.flags |= VREX_WORK_PER_CALL;
    } else {
        p.shape = {random_size()};
    }
    return p;
}

// A measured plan of a size with a single candidate, so that its timing
// stays short; with wisdom it is remembered and the next request for it is
// built from the store without timing.
live_plan measured_plan() {
    const int sizes[] = {1, 2, 3, 5, 7};
    live_plan p{};
    p.dir = random_direction();
    p.multi = chance(0.3);
    p.flags = VREX_BY_MEASUREMENT | VREX_CONSULT_WISDOM | (chance(0.5) ? VREX_SAME_ARRAY : 0);
    if (p.multi) {
        p.shape = {sizes[uniform(0, 4)], sizes[uniform(0, 4)]};
        p.on_arrays = chance(0.5);
        if (chance(0.5)) p.flags |= VREX_ND_BUFFERED;
    } else {
        p.shape = {sizes[uniform(0, 4)]};
    }
    return p;
}

// ------------------------------------------------------------ wisdom

// Export, forget and import again, through a string or a file: the store
// comes back with the same entries in reverse order.
void wisdom_cycle() {
    ++total.wisdom_cycles;
    const std::vector<entry_values> before = store_contents();
    int imported;
    if (chance(0.5)) {
        char *text = vrex_export_wisdom_to_string();
        check(text != nullptr, "wisdom export to a string gave null");
        if (!text) return;
        vrex_forget_wisdom();
        check(wisdom_list == nullptr, "the store is not empty after forgetting");
        imported = vrex_import_wisdom_from_string(text);
        vrex_free(text);
    } else {
        FILE *f = std::tmpfile();
        check(f != nullptr, "no temporary file");
        if (!f) return;
        vrex_export_wisdom_to_file(f);
        std::rewind(f);
        vrex_forget_wisdom();
        imported = vrex_import_wisdom_from_file(f);
        std::fclose(f);
    }
    check(imported == 0, "importing exported wisdom failed");
    const std::vector<entry_values> after = store_contents();
    check(std::vector<entry_values>(before.rbegin(), before.rend()) == after,
          "export, forget and import did not give the entries back in reverse order (" +
              std::to_string(before.size()) + " before, " + std::to_string(after.size()) +
              " after)");
}

// ------------------------------------------------------------ rounds

void check_counters(const char *when) {
    const long entries = wisdom_entries();
    check(vrex_live_nodes == 0 && vrex_live_plans == 0 && vrex_twiddle_volume == 0 &&
              live_blocks == entries,
          std::string(when) + ": nodes " + std::to_string(vrex_live_nodes) + ", plans " +
              std::to_string(vrex_live_plans) + ", twiddle volume " +
              std::to_string(vrex_twiddle_volume) + ", blocks " + std::to_string(live_blocks) +
              " for " + std::to_string(entries) + " wisdom entries");
}

void one_round() {
    std::vector<live_plan> pool;
    const bool measure_now = round_number % 8 == 1;
    for (int op = 0; op < kOperationsPerRound; ++op) {
        const int what = uniform(0, 99);
        if (what < 70 || (measure_now && op == kOperationsPerRound / 2)) {
            live_plan p =
                (measure_now && op == kOperationsPerRound / 2) ? measured_plan() : random_plan();
            if (p.flags & VREX_BY_MEASUREMENT) ++total.measured;
            if (!create(p)) continue;
            execute_and_check(p);
            if (static_cast<int>(pool.size()) < kMaxPool && chance(0.5)) {
                pool.push_back(p);
            } else {
                destroy(p);
            }
        } else if (what < 85 && !pool.empty()) {
            execute_and_check(pool[uniform(0, static_cast<int>(pool.size()) - 1)]);
        } else if (what < 93 && !pool.empty()) {
            const int i = uniform(0, static_cast<int>(pool.size()) - 1);
            destroy(pool[i]);
            pool.erase(pool.begin() + i);
        } else if (what < 98) {
            wisdom_cycle();
        } else {
            vrex_forget_wisdom();
        }
    }
    while (!pool.empty()) {
        const int i = uniform(0, static_cast<int>(pool.size()) - 1);
        destroy(pool[i]);
        pool.erase(pool.begin() + i);
    }
    check_counters("after the round");
}

bool parse_number(const char *text, unsigned long *value) {
    char *end = nullptr;
    *value = std::strtoul(text, &end, 10);
    return *text && end && *end == '\0';
}

}  // namespace

int main(int argc, char **argv) {
    unsigned long rounds = 20;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        unsigned long *target = arg == "--seed" ? &seed : arg == "--rounds" ? &rounds : nullptr;
        if (!target || i + 1 >= argc || !parse_number(argv[++i], target)) {
            std::fprintf(stderr, "usage: %s [--seed S] [--rounds R]\n", argv[0]);
            return 2;
        }
    }
    sieve();
    rng.seed(seed);
    vrex_malloc_hook = counting_malloc;
    vrex_free_hook = counting_free;

    for (round_number = 1; round_number <= static_cast<int>(rounds); ++round_number) one_round();
    vrex_forget_wisdom();
    check_counters("at the end");

    std::printf(
        "vrex_stress: seed %lu, %lu rounds: %ld one-dimensional and %ld multi-dimensional plans "
        "(%ld measured), %ld executions, %ld wisdom round trips; worst error %.3g\n",
        seed, rounds, total.plans_1d, total.plans_nd, total.measured, total.executions,
        total.wisdom_cycles, total.worst_error);
    std::printf("vrex_stress: %ld checks, %ld failures\n", total.checks, total.failures);
    return total.failures == 0 ? 0 : 1;
}
