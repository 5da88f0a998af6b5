// Plans for the lines of one pass: a vrex plan and, for real lines, the
// twiddle factors of the post-processing step. Made under the planner lock,
// cached by everything that decides them, shared by the calls that use them.
// The last reference to a plan destroys its core plan under the planner lock
// when that lock is free, or hands it to the lock's next holder.
#ifndef VREX_ARRAY_LINE_PLAN_H
#define VREX_ARRAY_LINE_PLAN_H

#include <memory>
#include <mutex>
#include <vector>

#include "vrex.h"

namespace vrex_array {

// What a pass does to each line.
enum class line_kind : int {
    forward = 0,        // complex in, complex out, exponent sign -1
    backward = 1,       // complex in, complex out, exponent sign +1
    real_forward = 2,   // n real in, n/2+1 complex out
    real_backward = 3,  // n/2+1 complex in (Hermitian half), n real out
    // The twiddle factors of a four-step split of a long line (no vrex plan).
    split_forward = 4,
    split_backward = 5,
    // n real in, n real out: the real-to-real transforms (see r2r_plan.h).
    dct1 = 6,
    dct2 = 7,
    dct3 = 8,
    dct4 = 9,
    dst1 = 10,
    dst2 = 11,
    dst3 = 12,
    dst4 = 13,
    dht = 14
};

struct line_plan {
    line_kind kind;
    int n;      // the line length (of the real line for the real kinds)
    int m;      // the size of the complex transform: n, or n/2 for even real lines
    bool half;  // a real line of even n through a complex transform of n/2
    vrex_plan core = nullptr;
    // half: exp(sign 2 pi i k / n), k = 0 ... m-1, sign -1 forward, +1 backward.
    // split: exp(sign 2 pi i e / n) for e < n is twiddle_hi[e >> shift] times
    // twiddle[e & (2^shift - 1)]. The real tables of a long line: see
    // acquire_real_tables (rows N1 in shift).
    std::vector<vrex_complex> twiddle, twiddle_hi;
    int shift = 0;
    // Real-to-real kinds: the length of the real line the core transforms
    // (through m = length/2 when half, in pairs of lines otherwise), and the
    // rotations of their steps before and after it.
    int length = 0;
    std::vector<vrex_complex> rotation;

    line_plan() = default;
    line_plan(const line_plan &) = delete;
    line_plan &operator=(const line_plan &) = delete;
    ~line_plan();
};

// Holds the lock that serialises every call this layer makes into the
// core's planner: plan creation and destruction, wisdom. Cache hits and
// executions never take it. Core plans released meanwhile by other threads
// are destroyed before it is let go.
class planner_hold {
public:
    planner_hold();
    ~planner_hold();
    planner_hold(const planner_hold &) = delete;
    planner_hold &operator=(const planner_hold &) = delete;
};

// exp(sign 2 pi i k / n) for k >= 0: the angle is reduced exactly to the
// first quadrant (4 (k mod n) = q n + r), evaluated in long double, then
// rotated by q quarter turns, which only swaps and negates.
vrex_complex unit_root(long long k, long long n, int sign);

// out[j] = exp(sign 2 pi i (a j + b) / n) for j < count (a, b >= 0): the
// angle reduced exactly as unit_root does, the first-quadrant root taken as
// the product, in long double, of two roots from tables of about sqrt(n)
// entries each. Within an ulp of long double of unit_root's value, exact at
// the quarter turns, and a multiplication per entry instead of a cosine and a
// sine. May throw std::bad_alloc.
void unit_roots(vrex_complex *out, long long count, long long a, long long b, long long n,
                int sign);

// The core's plan of m points for the layer's planning flags (see
// line_choice.h), made under the planner lock once the address space has room
// for it and for its working memory; null when it has not.
vrex_plan create_core_plan(int m, int dir, int flags);

// The cached plan for lines of length n (1 <= n <= INT_MAX) of this kind and
// planning flags, made on first use; null when the memory is refused (the
// call is then marked as refused for memory). Only a miss waits, and only
// for other threads' planning.
std::shared_ptr<const line_plan> acquire_line_plan(line_kind kind, int n, int flags);

// The factors of a long real line of even length n (kind real_forward or
// real_backward) whose half length m = N1 N2 the four steps split with N1 =
// rows, without a core plan (core is null): w^k = exp(sign 2 pi i k / n) for
// k = k1 + N1 k2 is twiddle[k1] (k1 < N1) times twiddle_hi[k2] (k2 < N2),
// each entry of the two tables a root of its own. A few thousand entries
// instead of m: nothing to wait for when a long line is planned. Cached apart
// from acquire_line_plan's plans, for every planning flag alike.
std::shared_ptr<const line_plan> acquire_real_tables(line_kind kind, int n, int rows);

// Empties the cache; plans in use stay alive until their calls end. Core
// plans no longer in use are destroyed before it returns.
void forget_line_plans();

}  // namespace vrex_array

#endif
