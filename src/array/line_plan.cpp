#include "line_plan.h"

#include <atomic>
#include <cmath>
#include <cstdint>
#include <list>
#include <new>
#include <unordered_map>
#include <utility>

#include "r2r_plan.h"

namespace vrex_array {

namespace {

// At most this many plans are cached; the oldest is dropped first.
constexpr std::size_t max_cached = 256;

std::uint64_t key_of(line_kind kind, int n, int flags) {
    return (static_cast<std::uint64_t>(n) << 10) | (static_cast<std::uint64_t>(flags & 0x3f) << 4) |
           static_cast<std::uint64_t>(kind);
}

struct registry {
    std::mutex lock;
    std::unordered_map<std::uint64_t, std::shared_ptr<const line_plan>> plans;
    std::list<std::uint64_t> order;  // keys, oldest first
    // Changed by every forget: a thread's recent-plan memory from before is void.
    std::atomic<unsigned> generation{0};
};

// Never destroyed: plans may still be released by threads that outlive
// static destruction, and they take this lock to do so.
// Made when the library is loaded, so that a call finds it without a check.
registry *const registry_instance = new registry;
registry &the_registry() { return *registry_instance; }

// exp(sign 2 pi i k / n) for 0 <= k < n: the angle is reduced exactly to the
// first quadrant (4k = q n + r), evaluated in long double, then rotated by
// q quarter turns, which only swaps and negates.
vrex_complex unit_root(long long k, long long n, int sign) {
    const long long q = (4 * k) / n, r = 4 * k - q * n;
    const long double half_pi = 1.570796326794896619231321691639751442L;
    const long double t = half_pi * static_cast<long double>(r) / static_cast<long double>(n);
    long double c = cosl(t), s = sinl(t);
    for (long long i = 0; i < q; ++i) {  // multiply by i
        const long double c2 = -s, s2 = c;
        c = c2;
        s = s2;
    }
    return {static_cast<double>(c), static_cast<double>(sign * s)};
}

// Builds a plan under the planner lock.
std::shared_ptr<const line_plan> make(line_kind kind, int n, int flags) {
    std::shared_ptr<line_plan> p;
    try {
        p = std::make_shared<line_plan>();
        p->kind = kind;
        p->n = n;
        if (is_real_to_real(kind)) return prepare_real_to_real(*p, flags) ? p : nullptr;
        const bool real = kind == line_kind::real_forward || kind == line_kind::real_backward;
        p->half = real && n % 2 == 0;
        p->m = p->half ? n / 2 : n;
        const int dir = (kind == line_kind::forward || kind == line_kind::real_forward ||
                         kind == line_kind::split_forward)
                            ? VREX_DIR_FORWARD
                            : VREX_DIR_BACKWARD;
        if (kind == line_kind::split_forward || kind == line_kind::split_backward) {
            // Two tables of about sqrt(n) entries each.
            while ((static_cast<long long>(1) << (2 * p->shift)) < n) ++p->shift;
            const long long lo = 1LL << p->shift, hi = (n + lo - 1) / lo;
            p->twiddle.resize(static_cast<std::size_t>(lo));
            p->twiddle_hi.resize(static_cast<std::size_t>(hi));
            for (long long e = 0; e < lo; ++e) p->twiddle[e] = unit_root(e < n ? e : 0, n, dir);
            for (long long e = 0; e < hi; ++e) p->twiddle_hi[e] = unit_root(e * lo, n, dir);
            return p;
        }
        if (p->half) {
            p->twiddle.resize(static_cast<std::size_t>(p->m));
            for (int k = 0; k < p->m; ++k) p->twiddle[k] = unit_root(k, n, dir);
        }
        p->core = vrex_create_plan(p->m, dir, flags);
        if (!p->core) return nullptr;
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
    return p;
}

}  // namespace

line_plan::~line_plan() {
    if (core) {
        std::lock_guard<std::mutex> hold(planner_lock());
        vrex_destroy_plan(core);
    }
}

std::mutex &planner_lock() { return the_registry().lock; }

std::shared_ptr<const line_plan> acquire_line_plan(line_kind kind, int n, int flags) {
    registry &r = the_registry();
    const std::uint64_t key = key_of(kind, n, flags);

    // A thread's most recent plans, found without the lock. A weak reference
    // keeps nothing alive: after a forget the plan dies with its last call.
    struct recent {
        std::uint64_t key = ~std::uint64_t{0};
        unsigned generation = 0;
        std::weak_ptr<const line_plan> plan;
    };
    struct memory {
        recent slot[4];
        unsigned last = 0;  // the slot of the latest hit or insertion
    };
    thread_local memory mine;
    const unsigned gen = r.generation.load(std::memory_order_acquire);
    for (unsigned i = 0; i < 4; ++i) {
        recent &m = mine.slot[(mine.last + i) % 4];
        if (m.key == key && m.generation == gen)
            if (auto p = m.plan.lock()) {
                mine.last = (mine.last + i) % 4;
                return p;
            }
    }

    std::shared_ptr<const line_plan> found;
    std::vector<std::shared_ptr<const line_plan>> dropped;  // released without the lock
    try {
        std::lock_guard<std::mutex> hold(r.lock);
        auto it = r.plans.find(key);
        if (it != r.plans.end()) {
            found = it->second;
        } else {
            found = make(kind, n, flags);
            if (!found) return nullptr;
            while (r.plans.size() >= max_cached) {
                auto old = r.plans.find(r.order.front());
                dropped.push_back(std::move(old->second));
                r.plans.erase(old);
                r.order.pop_front();
            }
            r.plans.emplace(key, found);
            r.order.push_back(key);
        }
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
    mine.last = (mine.last + 1) % 4;
    recent &slot = mine.slot[mine.last];
    slot.key = key;
    slot.generation = gen;
    slot.plan = found;
    return found;
}

void forget_line_plans() {
    registry &r = the_registry();
    std::unordered_map<std::uint64_t, std::shared_ptr<const line_plan>> old;
    {
        std::lock_guard<std::mutex> hold(r.lock);
        old.swap(r.plans);
        r.order.clear();
        r.generation.fetch_add(1, std::memory_order_acq_rel);
    }
    // `old` is released here, outside the lock that each plan's release takes.
}

}  // namespace vrex_array
