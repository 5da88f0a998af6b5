#include "line_choice.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <utility>

#include "vrex_array.h"

namespace vrex_array {

namespace {

// The sizes of the core's codelets (its registry): no-twiddle leaves and
// twiddle radices.
constexpr std::array<int, 18> leaf_sizes = {1, 2,  3,  4,  5,  6,  7,  8,  9,
                                            10, 11, 12, 13, 14, 15, 16, 32, 64};
constexpr std::array<int, 12> radices = {2, 3, 4, 5, 6, 7, 8, 9, 10, 16, 32, 64};

bool is_leaf(int s) {
    return std::find(leaf_sizes.begin(), leaf_sizes.end(), s) != leaf_sizes.end();
}

// The identity number of a codelet, as the core writes it in wisdom text.
int signature(int size, int dir, bool no_twiddle) {
    return 11 * (2 * size + (dir > 0 ? 1 : 0)) + (no_twiddle ? 1 : 0);
}

// ---------------------------------------------------------------- the model
//
// A transform of s points by a twiddle stage of radix r runs r transforms of
// s/r points, then s/r codelets of radix r in place; its time per point is
// that of the s/r-point transform plus the stage's own. A stage costs per
// point what its codelet costs (arithmetic, twiddle factors, loads and
// stores), more when it has fewer groups than the vector kernels take side
// by side, and more again once its s points leave a cache level. A leaf
// costs per point what its codelet costs.
//
// The costs are nanoseconds per point, fitted (least squares of the relative
// error) to the timings of every chain of sizes 8 to 1000 on an AVX-512
// machine (bench/array_chains.cpp), the cache terms to chains of 2^12 to 2^20
// points. They are constants: the same problem gets the same plan on every
// run and machine.

double leaf_cost(int s) {
    switch (s) {
        case 1: return 0.30;
        case 2: return 0.48;
        case 3: return 0.54;
        case 4: return 0.67;
        case 5: return 0.88;
        case 6: return 0.89;
        case 7: return 0.94;
        case 8: return 0.63;
        case 9: return 0.87;
        case 10: return 0.88;
        case 11: return 1.10;  // not fitted (no chain ends in them): by arithmetic
        case 12: return 0.84;
        case 13: return 1.20;
        case 14: return 1.00;
        case 15: return 1.20;
        case 16: return 0.77;
        case 32: return 0.98;
        case 64: return 1.84;
        default: return 1e9;
    }
}

double radix_cost(int r) {
    switch (r) {
        case 2: return 0.28;
        case 3: return 0.61;
        case 4: return 0.31;
        case 5: return 0.56;
        case 6: return 0.60;
        case 7: return 0.94;
        case 8: return 0.47;
        case 9: return 0.66;
        case 10: return 0.66;
        case 16: return 0.82;
        case 32: return 1.84;
        case 64: return 3.05;
        default: return 1e9;
    }
}

// Extra cost per point of a pass over s points, for the memory it moves
// (read and written: 32 bytes per point).
double memory(long long s) {
    const long long bytes = 32 * s;
    if (bytes <= (48LL << 10)) return 0.0;
    if (bytes <= (1LL << 20)) return 0.15;
    if (bytes <= (16LL << 20)) return 0.5;
    return 1.5;
}

double stage_cost(long long s, int r) {
    const long long groups = s / r;
    double c = radix_cost(r) + memory(s);
    if (groups == 2) c += 0.48;
    if (groups == 3) c += 0.54;
    return c;
}

// Power-of-two transforms of 8 to 4096 points: there a chain's time depends
// on where its stages sit, which no sum of per-stage costs expresses (timed,
// 1024 points run 1.3 times faster as 8, 8 over a leaf of 16 than as 4, 4, 4
// over 16, which the costs above rate alike; a leaf of 8 under 4096 points
// runs 2.6 times slower than the best chain; and a fit of a cost per radix
// and position still misses 256 and 2048 points by 1.2 and 1.4 times). So
// these sizes take the fastest of all their chains as timed, with its time per
// point as the cost of that sub-chain under the stages of longer power-of-two
// lines. Other lengths keep the costs above, to which their chains were fitted.
//
// From bench/fit_chains.py over two runs of vrex_array_chains 8 16 ... 4096
// (every chain of those sizes; the fastest of the two runs kept per chain),
// pinned to one CPU of an AMD EPYC with AVX-512 loaded by others (load
// average 4 to 8 of 15 CPUs; bench/results/chains_run1.txt and _run2.txt).
// Constants: the same plan on every run and machine.
struct timed_chain {
    int size;
    double cost;                // nanoseconds per point
    std::array<int, 6> stages;  // outermost first, the leaf last; zeros after
};

constexpr timed_chain pow2_chains[] = {
    {8, 0.393, {8}},
    {16, 0.555, {16}},
    {32, 0.668, {4, 8}},
    {64, 0.766, {8, 8}},
    {128, 0.842, {8, 16}},
    {256, 0.952, {2, 8, 16}},
    {512, 1.396, {4, 8, 16}},
    {1024, 1.080, {8, 8, 16}},
    {2048, 1.169, {8, 2, 8, 16}},
    {4096, 1.568, {4, 8, 8, 16}},
};

const timed_chain *timed(int s) {
    for (const timed_chain &t : pow2_chains)
        if (t.size == s) return &t;
    return nullptr;
}

// The cheapest chain of s points and its cost, by the model; memo holds the
// sizes already decided for one line length, and whether that length is a
// power of two (its sub-chains then come from the table).
struct decided {
    double cost = 1e30;
    chain c;
};

struct decisions {
    explicit decisions(int m) : pow2((m & (m - 1)) == 0) {}
    bool pow2;
    std::map<int, decided> sizes;
};

const decided &best_chain(int s, decisions &memo) {
    auto it = memo.sizes.find(s);
    if (it != memo.sizes.end()) return it->second;
    decided d;
    if (const timed_chain *t = memo.pow2 ? timed(s) : nullptr) {
        d.cost = t->cost;
        for (int r : t->stages)
            if (r != 0) d.c.push_back(r);
        return memo.sizes.emplace(s, std::move(d)).first->second;
    }
    if (is_leaf(s)) {
        d.cost = leaf_cost(s);
        d.c = {s};
    }
    for (int r : radices) {
        if (r >= s || s % r != 0) continue;
        const decided &sub = best_chain(s / r, memo);
        if (sub.c.empty()) continue;
        const double cost = sub.cost + stage_cost(s, r);
        if (cost < d.cost) {  // strictly: the first of equal candidates stays
            d.cost = cost;
            d.c.assign(1, r);
            d.c.insert(d.c.end(), sub.c.begin(), sub.c.end());
        }
    }
    return memo.sizes.emplace(s, std::move(d)).first->second;
}

// ---------------------------------------------------------------- wisdom text

// One entry: n flags dir category istride ostride type signature recurse.
using entry = std::array<int, 9>;

// The flags of the decisions that a request with VREX_CONSULT_WISDOM finds:
// the core records them under the measuring flags with its own bit added.
constexpr int entry_flags = VREX_BY_MEASUREMENT | VREX_CONSULT_WISDOM | VREX_NO_VECTOR_RECURSION;

// The entries of a wisdom text, head first; false when it cannot be read.
bool parse(const char *text, std::string &header, std::vector<entry> &out) {
    const char *p = std::strchr(text, '(');
    if (!p) return false;
    ++p;
    while (*p == ' ') ++p;
    const char *h = p;
    while (*p && *p != ' ' && *p != '(' && *p != ')') ++p;
    header.assign(h, p);
    for (;;) {
        while (*p == ' ' || *p == '\n') ++p;
        if (*p == ')' || !*p) return *p == ')';
        if (*p != '(') return false;
        ++p;
        entry e{};
        for (int &v : e) {
            char *end = nullptr;
            const long x = std::strtol(p, &end, 10);
            if (end == p) return false;
            v = static_cast<int>(x);
            p = end;
        }
        while (*p == ' ') ++p;
        if (*p != ')') return false;
        ++p;
        out.push_back(e);
    }
}

// Wisdom text of entries that the import leaves in the store in the order
// given, head first: the import puts each entry it reads in front.
std::string text_of(const std::string &header, const std::vector<entry> &entries) {
    std::string s = "(" + header;
    char buf[160];
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        const entry &e = *it;
        std::snprintf(buf, sizeof buf, " (%d %d %d %d %d %d %d %d %d)", e[0], e[1], e[2], e[3],
                      e[4], e[5], e[6], e[7], e[8]);
        s += buf;
    }
    return s + ")";
}

// The entries that make the core rebuild chain c of m points in direction dir.
std::vector<entry> entries_of(int m, int dir, int same, const chain &c) {
    std::vector<entry> out;
    long long s = m;
    for (std::size_t i = 0; i + 1 < c.size(); ++i) {
        out.push_back({static_cast<int>(s), entry_flags | same, dir, 0, 1, 1, 1,
                       signature(c[i], dir, false), 0});
        s /= c[i];
    }
    out.push_back({static_cast<int>(s), entry_flags | same, dir, 0, 1, 1, 0,
                   signature(c.back(), dir, true), 0});
    return out;
}

// The store as the caller left it, put back when the layer is done with it.
class saved_store {
public:
    // May throw std::bad_alloc, before the store is touched.
    saved_store() {
        char *t = vrex_export_wisdom_to_string();
        if (!t) return;
        try {
            ok_ = parse(t, header_, entries_);
            if (ok_) restore_text_ = text_of(header_, entries_);
        } catch (...) {
            vrex_free(t);
            throw;
        }
        vrex_free(t);
    }
    bool ok() const { return ok_; }
    const std::string &header() const { return header_; }
    // The decision recorded for m points in direction dir, if any.
    const entry *find(int m, int dir, int same) const {
        for (const entry &e : entries_)
            if (e[0] == m && e[1] == (entry_flags | same) && e[2] == dir && e[3] == 0 && e[4] == 1 &&
                e[5] == 1)
                return &e;
        return nullptr;
    }
    // Puts the store back, with `added` in front of it (without them when
    // their text cannot be made). False when the core refuses the memory.
    bool restore(const std::vector<entry> &added = {}) {
        std::string text;
        if (!added.empty()) try {
                std::vector<entry> all = added;
                all.insert(all.end(), entries_.begin(), entries_.end());
                text = text_of(header_, all);
            } catch (const std::bad_alloc &) {
                text.clear();
            }
        vrex_forget_wisdom();
        return vrex_import_wisdom_from_string(text.empty() ? restore_text_.c_str()
                                                           : text.c_str()) == 0;
    }

private:
    bool ok_ = false;
    std::string header_;
    std::vector<entry> entries_;
    std::string restore_text_;  // the store's entries, in the order an import keeps
};

// The core's plan of chain c, built from its decisions written as wisdom;
// the store holds nothing else meanwhile. Null when the core refuses.
// May throw std::bad_alloc, before the store is touched.
vrex_plan plan_of(int m, int dir, int same, const chain &c, const std::string &header) {
    const std::string text = text_of(header, entries_of(m, dir, same, c));
    vrex_forget_wisdom();
    if (vrex_import_wisdom_from_string(text.c_str()) != 0) return nullptr;
    vrex_plan p = vrex_create_plan(m, dir, VREX_CONSULT_WISDOM | same);
    vrex_forget_wisdom();
    return p;
}

// The chain that the store's decisions describe for m points, or empty when
// they do not describe one completely.
chain recorded_chain(const saved_store &store, int m, int dir, int same) {
    chain c;
    long long s = m;
    while (const entry *e = store.find(static_cast<int>(s), dir, same)) {
        if ((*e)[8] != 0) return {};
        if ((*e)[6] == 0) {
            c.push_back(static_cast<int>(s));
            if ((*e)[7] != signature(static_cast<int>(s), dir, true)) return {};
            return c;
        }
        if ((*e)[6] != 1) return {};
        int r = 0;
        for (int x : radices)
            if ((*e)[7] == signature(x, dir, false)) r = x;
        if (r == 0 || s % r != 0 || r >= s) return {};
        c.push_back(r);
        s /= r;
    }
    return {};
}

// ---------------------------------------------------------------- quick measurement

using clock_type = std::chrono::steady_clock;

// Seconds per transform of each plan over `count` contiguous transforms of s
// points: the best of a few rounds, each long enough for the clock, the
// plans timed in turn within each round, so that a disturbance of the
// machine (another process at work on the shared caches) falls on all of
// them alike rather than on the one timed at the time.
std::vector<double> time_plans(const std::vector<vrex_plan> &plans, int s, int count,
                               vrex_complex *a, vrex_complex *b, double budget) {
    const std::size_t k = plans.size();
    std::vector<int> reps(k, 1);
    std::vector<double> best(k, 1e30);
    // A first call of each warms its twiddles and sets how many calls a
    // timed batch takes to be long enough for the clock.
    for (std::size_t i = 0; i < k; ++i) {
        const auto t0 = clock_type::now();
        vrex(plans[i], count, a, 1, s, b, 1, s);
        const double t = std::chrono::duration<double>(clock_type::now() - t0).count();
        reps[i] = static_cast<int>(std::min(1.0 + 25e-6 / std::max(t, 1e-9), 1e6));
    }
    // From 2^16 points on a round is a single transform of a few hundred
    // microseconds: the best of five is as settled as the best of nine, and
    // the top levels of a long line, timed four candidates each, are most of
    // its planning time.
    const int last_round = s >= (1 << 16) ? 4 : 8;
    const auto start = clock_type::now();
    for (int round = 0;; ++round) {
        for (std::size_t i = 0; i < k; ++i) {
            const auto t0 = clock_type::now();
            for (int r = 0; r < reps[i]; ++r) vrex(plans[i], count, a, 1, s, b, 1, s);
            const double t = std::chrono::duration<double>(clock_type::now() - t0).count();
            if (t < 20e-6)
                reps[i] *= 2;  // too short for the clock: this round only finds the count
            else
                best[i] = std::min(best[i], t / reps[i]);
        }
        const double spent = std::chrono::duration<double>(clock_type::now() - start).count();
        if (round >= 2 && spent > budget * static_cast<double>(k)) break;
        if (round >= last_round) break;
    }
    for (double &t : best) t /= count;
    return best;
}

// Candidates timed per size: the model's best few.
constexpr std::size_t quick_candidates = 4;

struct quick_planner {
    int dir;
    int same;  // VREX_SAME_ARRAY or 0
    const saved_store &store;
    bool consult;
    std::map<int, chain> chosen;  // per size
    std::map<int, bool> measured;  // sizes chosen here, not found in the store
    vrex_complex *a = nullptr, *b = nullptr;
    std::size_t points = 0;  // of a and b each
    int whole = 0;           // the length of the line asked for

    // The chosen chain of s points; empty when the core refused a plan.
    chain choose(int s) {
        auto it = chosen.find(s);
        if (it != chosen.end()) return it->second;
        if (consult) {
            chain c = recorded_chain(store, s, dir, same);
            if (!c.empty()) return chosen[s] = c;
        }
        // Candidates: the leaf, and each radix over the chosen chain of the rest.
        std::vector<std::pair<double, chain>> cand;
        if (is_leaf(s)) cand.push_back({leaf_cost(s), chain{s}});
        decisions memo(s);
        for (int r : radices) {
            if (r >= s || s % r != 0) continue;
            const decided &sub = best_chain(s / r, memo);
            if (sub.c.empty()) continue;
            cand.push_back({sub.cost + stage_cost(s, r), chain{r}});
        }
        if (cand.empty()) return {};
        std::stable_sort(cand.begin(), cand.end(),
                         [](const auto &x, const auto &y) { return x.first < y.first; });
        if (cand.size() > quick_candidates) cand.resize(quick_candidates);
        // Only now the sub-chains: those of the candidates kept.
        for (auto &c : cand)
            if (c.second[0] != s) {
                chain rest = choose(s / c.second[0]);
                if (rest.empty()) return {};
                c.second.insert(c.second.end(), rest.begin(), rest.end());
            }
        chain best;
        if (cand.size() == 1) {
            best = cand[0].second;
        } else {
            // Enough transforms side by side to fill a few pages, as the
            // layer's blocks do.
            const int count = static_cast<int>(std::max<long long>(1, 4096 / s));
            // Seconds of timing per candidate, at least three rounds.
            const double budget = s >= (1 << 18) ? 40e-3 : s >= (1 << 14) ? 6e-3 : 2e-3;
            struct built {
                std::vector<vrex_plan> plans;
                ~built() {
                    for (vrex_plan p : plans) vrex_destroy_plan(p);
                }
            } timed;
            timed.plans.reserve(cand.size());
            for (const auto &c : cand) {
                vrex_plan p = plan_of(s, dir, same, c.second, store.header());
                if (!p) return {};
                timed.plans.push_back(p);
            }
            // Each candidate's time over the fastest's. The line itself
            // serves single lines and batches alike (one plan per length):
            // it takes the candidate least behind in either, timed both
            // ways. A shorter length runs inside a longer one, its
            // transforms side by side.
            std::vector<double> behind(cand.size(), 1.0);
            auto rank = [&](int lines) {
                const std::vector<double> t = time_plans(timed.plans, s, lines, a, b, budget);
                const double fastest = *std::min_element(t.begin(), t.end());
                for (std::size_t i = 0; i < t.size(); ++i)
                    behind[i] = std::max(behind[i], t[i] / fastest);
            };
            rank(count);
            if (s == whole && count > 1) rank(1);
            double least = 1e30;
            for (std::size_t i = 0; i < cand.size(); ++i)
                if (behind[i] < least) {  // strictly: the first of equal ranks stays
                    least = behind[i];
                    best = cand[i].second;
                }
        }
        measured[s] = true;
        return chosen[s] = best;
    }
};

}  // namespace

chain model_chain(int m) {
    decisions memo(m);
    return best_chain(m, memo).c;
}

double model_cost(int m, const chain &c) {
    double cost = 0;
    long long s = m;
    for (std::size_t i = 0; i + 1 < c.size(); ++i) {
        cost += stage_cost(s, c[i]);
        s /= c[i];
    }
    return cost + leaf_cost(c.back());
}

vrex_plan plan_core_line(int m, int dir, int flags) {
    const int same = flags & VREX_SAME_ARRAY;
    const int core_flags = flags & (VREX_BY_MEASUREMENT | VREX_CONSULT_WISDOM | VREX_SAME_ARRAY);
    // Plans of transforms in place run columns of far-apart lines through the
    // core's row buffers, where the model was not fitted: by default the
    // core's estimate plans them.
    if ((flags & (VREX_BY_MEASUREMENT | VREX_ARRAY_CORE_ESTIMATE)) || m <= 1 ||
        (same && !(flags & VREX_ARRAY_QUICK)))
        return vrex_create_plan(m, dir, core_flags);
    const bool consult = (flags & VREX_CONSULT_WISDOM) != 0;
    saved_store store;
    if (!store.ok()) return vrex_create_plan(m, dir, core_flags);
    if (consult && store.find(m, dir, same))
        return vrex_create_plan(m, dir, VREX_CONSULT_WISDOM | same);

    vrex_plan p = nullptr;
    std::vector<entry> added;  // decisions to record
    try {
        if (!(flags & VREX_ARRAY_QUICK)) {
            const chain c = model_chain(m);
            if (c.empty()) return vrex_create_plan(m, dir, core_flags);  // the store is untouched
            p = plan_of(m, dir, same, c, store.header());
        } else {
            const std::size_t points = static_cast<std::size_t>(std::max(m, 4096));
            std::unique_ptr<vrex_complex, void (*)(void *)> buffers(
                static_cast<vrex_complex *>(std::calloc(2 * points, sizeof(vrex_complex))),
                std::free);
            if (!buffers) return nullptr;
            quick_planner q{dir, same, store, consult, {}, {}};
            q.whole = m;
            q.a = buffers.get();
            q.b = q.a + points;
            const chain c = q.choose(m);
            if (c.empty()) {  // no chain of codelets, or a plan the core refused
                if (!store.restore()) return nullptr;
                return vrex_create_plan(m, dir, core_flags & ~VREX_BY_MEASUREMENT);
            }
            p = plan_of(m, dir, same, c, store.header());
            // Recorded as wisdom: the decision of every length chosen here.
            long long s = m;
            for (std::size_t i = 0; consult && p && i < c.size(); ++i) {
                const int si = static_cast<int>(s);
                if (q.measured.count(si)) {
                    const bool leaf = i + 1 == c.size();
                    added.push_back({si, entry_flags | same, dir, 0, 1, 1, leaf ? 0 : 1,
                                     signature(c[i], dir, leaf), 0});
                }
                if (i + 1 < c.size()) s /= c[i];
            }
        }
    } catch (const std::bad_alloc &) {
        vrex_destroy_plan(p);
        store.restore();
        throw;
    }
    if (!store.restore(added)) {
        vrex_destroy_plan(p);
        return nullptr;
    }
    return p;
}

}  // namespace vrex_array
