#include "line_plan.h"

#include <pthread.h>
#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <list>
#include <new>
#include <unordered_map>
#include <utility>

#include "element.h"
#include "failure.h"
#include "line_choice.h"
#include "r2r_plan.h"

namespace vrex_array {

namespace {

// At most this many plans are cached; the oldest is dropped first.
constexpr std::size_t max_cached = 256;

std::uint64_t key_of(line_kind kind, int n, int flags, bool tables_only) {
    return (static_cast<std::uint64_t>(n) << 11) | (static_cast<std::uint64_t>(tables_only) << 10) |
           (static_cast<std::uint64_t>(flags & 0x3f) << 4) | static_cast<std::uint64_t>(kind);
}

struct registry {
    std::mutex lock;  // the cache: held only to look up, insert and evict
    std::unordered_map<std::uint64_t, std::shared_ptr<const line_plan>> plans;
    std::list<std::uint64_t> order;  // keys, oldest first
    // Changed by every forget: a thread's recent-plan memory from before is void.
    std::atomic<unsigned> generation{0};

    // The planner lock, and the core plans released while it was held
    // elsewhere, waiting for its next holder to destroy them.
    std::mutex planner;
    std::mutex pending_lock;
    std::vector<vrex_plan> pending;
};

// Never destroyed: plans may still be released by threads that outlive
// static destruction, and they take these locks to do so.
// Made when the library is loaded, so that a call finds it without a check.
registry *const registry_instance = new registry;
registry &the_registry() { return *registry_instance; }

// Whether the calling thread holds the planner lock.
thread_local bool holding_planner = false;

// Destroys the core plans handed over while the lock was held elsewhere;
// the caller holds the planner lock.
void destroy_pending(registry &r) {
    std::vector<vrex_plan> due;
    {
        std::lock_guard<std::mutex> hold(r.pending_lock);
        due.swap(r.pending);
    }
    for (vrex_plan p : due) vrex_destroy_plan(p);
}

bool nothing_pending(registry &r) {
    std::lock_guard<std::mutex> hold(r.pending_lock);
    return r.pending.empty();
}

// Lets go of the planner lock, destroying first the plans handed over.
void release_planner(registry &r) {
    for (;;) {
        destroy_pending(r);
        holding_planner = false;
        r.planner.unlock();
        // A plan handed over after the last look: take it too, unless
        // another thread holds the lock by now (it will).
        if (nothing_pending(r) || !r.planner.try_lock()) return;
        holding_planner = true;
    }
}

// A core plan whose last user is gone: destroyed at once when the planner
// lock is free or held by this thread, else left to the lock's holder, so
// that the end of a call never waits for another thread's planning.
void retire(vrex_plan core) {
    registry &r = the_registry();
    if (holding_planner) {
        vrex_destroy_plan(core);
        return;
    }
    if (r.planner.try_lock()) {
        holding_planner = true;
        vrex_destroy_plan(core);
        release_planner(r);
        return;
    }
    try {
        std::lock_guard<std::mutex> hold(r.pending_lock);
        r.pending.push_back(core);
        return;
    } catch (const std::bad_alloc &) {
    }
    planner_hold hold;  // no room to hand it over: wait for the lock
    vrex_destroy_plan(core);
}

// fork() in another thread while these locks are held would leave them held
// for ever in the child: the fork waits for them, and both sides let go.
void before_fork() {
    registry &r = the_registry();
    r.planner.lock();
    r.lock.lock();
    r.pending_lock.lock();
}
void after_fork() {
    registry &r = the_registry();
    r.pending_lock.unlock();
    r.lock.unlock();
    r.planner.unlock();
}
[[maybe_unused]] const int fork_handlers = pthread_atfork(before_fork, after_fork, after_fork);

// Bytes of address space that the core's plan of a transform of m points and
// its working memory during execution need at most, per point: about 32 and
// 2 for smooth sizes; up to about 175 and 85 where a prime factor above 13
// takes Rader's algorithm.
std::size_t core_bytes_per_point(int m) {
    int rest = m;
    for (int f = 2; f <= 13; ++f)
        while (rest % f == 0) rest /= f;
    return rest == 1 ? 48 : 320;
}

// Whether the address space has room, now, for a block of `bytes`: the core
// ends the process when its own allocations fail, so the layer refuses a
// plan that cannot fit before the core tries. Mapping and unmapping touches
// no memory.
bool room_for(std::size_t bytes) {
    if (bytes < (std::size_t{1} << 20)) return true;
    void *p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return false;
    munmap(p, bytes);
    return true;
}

}  // namespace

vrex_complex unit_root(long long k, long long n, int sign) {
    k %= n;
    const long long q = (4 * k) / n, r = 4 * k - q * n;
    const long double half_pi = 1.570796326794896619231321691639751442L;
    const long double t = half_pi * static_cast<long double>(r) / static_cast<long double>(n);
    long double c = cosl(t), s = sinl(t);
    for (long long i = 0; i < q; ++i) {  // multiply by i
        const long double c2 = -s, s2 = c;
        c = c2;
        s = s2;
    }
    return {static_cast<real>(c), static_cast<real>(sign * s)};
}

void unit_roots(vrex_complex *out, long long count, long long a, long long b, long long n,
                int sign) {
    // Quarter turns of 4k = q n + r, r < n: exp(i (pi/2) r / n) rotated by q.
    // r = h L + l with L a power of two, L^2 >= n.
    long long L = 1;
    int shift = 0;
    while (L * L < n) {
        L *= 2;
        ++shift;
    }
    if (count <= 4 * L) {  // the tables would cost more than they save
        for (long long j = 0; j < count; ++j) out[j] = unit_root(a * j + b, n, sign);
        return;
    }
    struct root {
        long double c, s;
    };
    const long double half_pi = 1.570796326794896619231321691639751442L;
    const long long lo_size = std::min(L, n), hi_size = (n - 1) / L + 1;
    std::vector<root> lo(static_cast<std::size_t>(lo_size)), hi(static_cast<std::size_t>(hi_size));
    for (long long l = 0; l < lo_size; ++l) {
        const long double t = half_pi * static_cast<long double>(l) / static_cast<long double>(n);
        lo[l] = {cosl(t), sinl(t)};
    }
    for (long long h = 0; h < hi_size; ++h) {
        const long double t =
            half_pi * static_cast<long double>(h * L) / static_cast<long double>(n);
        hi[h] = {cosl(t), sinl(t)};
    }
    const long long turn = 4 * n;  // x = 4k mod 4n, stepped by 4a mod 4n
    const long long step = (4 * (a % n)) % turn;
    long long x = (4 * (b % n)) % turn;
    const long long mask = L - 1;
    // Where a j + b steps a quarter turn every P entries (n = 4 a P), an entry
    // is the one P before it times i: exact, so the value the product gives.
    const long long period = a > 0 && n % (4 * a) == 0 ? n / (4 * a) : count;
    const long long direct = std::min(count, period);
    for (long long j = 0; j < direct; ++j) {
        const int q = x >= 2 * n ? (x >= 3 * n ? 3 : 2) : (x >= n ? 1 : 0);
        const long long r = x - q * n;
        const root &u = hi[r >> shift], &v = lo[r & mask];
        long double c = u.c * v.c - u.s * v.s, s = u.s * v.c + u.c * v.s;
        for (int i = 0; i < q; ++i) {  // multiply by i
            const long double c2 = -s, s2 = c;
            c = c2;
            s = s2;
        }
        out[j] = {static_cast<real>(c), static_cast<real>(sign * s)};
        x += step;
        if (x >= turn) x -= turn;
    }
    for (long long j = direct; j < count; ++j) {
        const vrex_complex w = out[j - period];
        out[j] = {-sign * w.im, sign * w.re};
    }
}

vrex_plan create_core_plan(int m, int dir, int flags) {
    if (!room_for(core_bytes_per_point(m) * static_cast<std::size_t>(m))) return nullptr;
    return plan_core_line(m, dir, flags);
}

namespace {

// Builds a plan under the planner lock; null when memory is refused.
// rows > 0: the factors of a long real line split with that many rows,
// without a core plan (see acquire_real_tables).
std::shared_ptr<const line_plan> make(line_kind kind, int n, int flags, int rows) {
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
        if (rows > 0) {
            const int cols = p->m / rows;
            p->shift = rows;
            p->twiddle.resize(static_cast<std::size_t>(rows));
            p->twiddle_hi.resize(static_cast<std::size_t>(cols));
            unit_roots(p->twiddle.data(), rows, 1, 0, n, dir);
            unit_roots(p->twiddle_hi.data(), cols, rows, 0, n, dir);
            return p;
        }
        if (p->half) {
            p->twiddle.resize(static_cast<std::size_t>(p->m));
            unit_roots(p->twiddle.data(), p->m, 1, 0, n, dir);
        }
        p->core = create_core_plan(p->m, dir, flags);
        if (!p->core) return nullptr;
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
    return p;
}

}  // namespace

line_plan::~line_plan() {
    if (core) retire(core);
}

planner_hold::planner_hold() {
    the_registry().planner.lock();
    holding_planner = true;
}

planner_hold::~planner_hold() { release_planner(the_registry()); }

namespace {

std::shared_ptr<const line_plan> acquire(line_kind kind, int n, int flags, int rows) {
    registry &r = the_registry();
    const std::uint64_t key = key_of(kind, n, flags, rows > 0);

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

    // Plans evicted to make room, released when no lock is held any more.
    std::vector<std::shared_ptr<const line_plan>> dropped;
    std::shared_ptr<const line_plan> found;
    try {
        {
            std::lock_guard<std::mutex> hold(r.lock);
            auto it = r.plans.find(key);
            if (it != r.plans.end()) found = it->second;
        }
        if (!found) {
            // Plans enter the cache only under the planner lock: a plan missing
            // now is made here, or was made by the thread that held it before.
            planner_hold planning;
            {
                std::lock_guard<std::mutex> hold(r.lock);
                auto it = r.plans.find(key);
                if (it != r.plans.end()) found = it->second;
            }
            if (!found) {
                std::shared_ptr<const line_plan> made = make(kind, n, flags, rows);
                if (!made) {
                    memory_refused();
                    return nullptr;
                }
                std::lock_guard<std::mutex> hold(r.lock);
                dropped.reserve(1);
                r.order.push_back(key);
                try {
                    r.plans.emplace(key, made);
                } catch (const std::bad_alloc &) {
                    r.order.pop_back();
                    throw;
                }
                while (r.plans.size() > max_cached) {
                    auto old = r.plans.find(r.order.front());
                    dropped.push_back(std::move(old->second));
                    r.plans.erase(old);
                    r.order.pop_front();
                }
                found = std::move(made);
            }
        }
    } catch (const std::bad_alloc &) {
        memory_refused();
        return nullptr;
    }
    mine.last = (mine.last + 1) % 4;
    recent &slot = mine.slot[mine.last];
    slot.key = key;
    slot.generation = gen;
    slot.plan = found;
    return found;
}

}  // namespace

std::shared_ptr<const line_plan> acquire_line_plan(line_kind kind, int n, int flags) {
    return acquire(kind, n, flags, 0);
}

std::shared_ptr<const line_plan> acquire_real_tables(line_kind kind, int n, int rows) {
    return acquire(kind, n, 0, rows);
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
    old.clear();           // outside the cache lock: each release may take the planner lock
    planner_hold collect;  // plans handed over meanwhile go on its release
}

}  // namespace vrex_array
