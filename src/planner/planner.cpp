// The one-dimensional planner.
#include "planner/planner.h"

#include "codelets/codelet_info.h"
#include "codelets/generic.h"
#include "codelets/rader_codelet.h"
#include "planner/measure.h"
#include "plans/executor.h"
#include "wisdom/store.h"

// Builds one-dimensional plans by dynamic programming over transform sizes. An entry point opens a
// fresh table, and plan_problem answers each size from that table, then from wisdom, then by a
// search that splits off a factor and recurses on the quotient. Candidates compete on measured
// time or on an estimate, and the winner goes into both the table and wisdom. Plans are reference
// counted: the table and the caller hold separate references, so the returned plan outlives the
// table.
void (*vrex_plan_hook)(vrex_plan plan) = nullptr;

plan_record *plan_table_lookup(plan_record *table, int n, int flags, int vector_size) {
    for (plan_record *p = table; p; p = p->next)
        if (p->n == n && p->flags == flags && p->vector_size == vector_size) return p;
    return nullptr;
}

// The table takes a reference of its own, on top of the caller's. Plans are chained through their
// own next field, so a plan can be in only one table at a time.
void plan_table_insert(plan_record **table, plan_record *plan) {
    plan_hold(plan);
    plan->next = *table;
    *table = plan;
}

void plan_table_release(plan_record **table) {
    plan_record *p = *table;
    *table = nullptr;
    while (p) {
        // Read the link first, because the drop may free the plan. A plan still held elsewhere
        // lives on, with its link cleared.
        plan_record *next = p->next;
        p->next = nullptr;
        plan_drop(p);
        p = next;
    }
}

// Odd values below 9 are 1 or prime and return themselves. The bound r <= m / r means r * r <= m
// without the overflow: for 49 the loop reaches r = 7, since 7 <= 7, and returns 7.
int smallest_factor(int m) {
    if (m % 2 == 0) return 2;
    if (m < 9) return m;
    for (int r = 3; r <= m / r; r += 2)
        if (m % r == 0) return r;
    return m;
}

// Adds up penalties down the chain of nodes, cheapest for leaves of size 32 and twiddle steps of
// size 12. For n = 64, a single leaf costs 1 + 0.1 * 32 * 32 = 103.4, while radix 2 over a leaf of
// 32 costs 1 + 10 + 1 = 12.
double estimate_node_cost(const plan_node *node) {
    switch (node->kind) {
        case VREX_NOTW: {
            double d = (double)node_size(node) - 32.0;
            return 1.0 + 0.1 * (d * d);
        }
        case VREX_TWIDDLE: {
            double d = (double)node_size(node) - 12.0;
            return estimate_node_cost(node_child(node)) + 0.1 * (d * d) + 1.0;
        }
        case VREX_GENERIC: {
            int k = node_size(node);
            return estimate_node_cost(node_child(node)) + (double)(k * k) + 10.0;
        }
        // Over the same child, generic costs k * k and Rader 10 * k, so the estimate prefers
        // generic up to k = 7 and Rader from k = 11.
        case VREX_RADER: {
            int k = node_size(node);
            return estimate_node_cost(node_child(node)) + (double)(10 * k) + 10.0;
        }
        default:
            return 1.0e20;
    }
}

// Takes over both references: the loser is dropped and the winner's passes to the caller. On equal
// cost the later candidate wins.
plan_record *cheaper_plan(plan_record *candidate, plan_record *best) {
    if (!candidate) return best;
    if (!best) return candidate;
    if (candidate->cost > best->cost) {
        plan_drop(candidate);
        return best;
    }
    plan_drop(best);
    return candidate;
}

namespace {

struct timed_run {
    plan_record *plan;
    const plan_problem_args *pb;
};

void run_candidate(void *context) {
    const timed_run *r = static_cast<const timed_run *>(context);
    vrex(r->plan, r->plan->vector_size, r->pb->in, r->pb->istride, r->pb->istride, r->pb->out,
         r->pb->ostride, r->pb->ostride);
}

void show_to_hook(plan_record *plan) {
    if (vrex_plan_hook) {
        // The hook receives a plan with its twiddles filled in, even if that plan is about to lose
        // the comparison.
        plan_fill_twiddles(plan->root, plan->n);
        vrex_plan_hook(plan);
    }
}

// Registry walk: every entry of the direction and kind, in registry order.
template <class F>
void for_each_codelet(int dir, int kind, F f) {
    for (int i = 0; codelet_registry[i]; ++i) {
        const codelet_info *d = codelet_registry[i];
        if (d->dir == dir && d->kind == kind) f(d);
    }
}

bool has_twiddle_codelet(int dir, int r) {
    bool found = false;
    for_each_codelet(dir, VREX_TWIDDLE, [&](const codelet_info *d) { found |= d->size == r; });
    return found;
}

plan_problem_args sub_problem(const plan_problem_args &pb, int n) {
    plan_problem_args sub = pb;
    sub.n = n;
    return sub;
}

}  // namespace

// Costs are seconds per run when measured and abstract units when estimated. They can be compared
// because all candidates of one search carry the same flags. Measuring overwrites the input array,
// which is zeroed before each pass.
plan_record *evaluate_candidate(plan_record *candidate, plan_record *best,
                                const plan_problem_args &pb) {
    if (candidate->flags & VREX_BY_MEASUREMENT) {
        timed_run r{candidate, &pb};
        candidate->cost = measure_runtime(pb.in, pb.istride, candidate->n * candidate->vector_size,
                                          run_candidate, &r);
    } else {
        candidate->cost =
            estimate_node_cost(candidate->root) * candidate->vector_size * candidate->n;
    }
    show_to_hook(candidate);
    return cheaper_plan(candidate, best);
}

// Rebuilds the remembered decision without comparing candidates. Returns null, which sends the
// caller to the search, when there is no entry or no registered codelet matches it.
plan_record *plan_from_wisdom(const plan_problem_args &pb) {
    int type = 0, signature = 0, recurse = 0;
    if (!wisdom_lookup(pb.n, pb.flags, pb.dir, 0, pb.istride, pb.ostride, &type, &signature,
                       &recurse, 0))
        return nullptr;
    const codelet_info *desc = nullptr;
    if (type == VREX_NOTW) {
        for_each_codelet(pb.dir, VREX_NOTW, [&](const codelet_info *d) {
            if (!desc && d->signature == signature && d->size == pb.n) desc = d;
        });
        if (!desc) return nullptr;
        plan_node *node = node_new_notw(pb.n, desc);
        plan_record *plan = plan_new(pb.n, pb.dir, node, pb.flags, desc->kind, desc->signature,
                                     VREX_ORDINARY_RECURSION, pb.vector_size);
        plan_hold(plan);
        show_to_hook(plan);
        return plan;
    }
    if (type == VREX_TWIDDLE) {
        for_each_codelet(pb.dir, VREX_TWIDDLE, [&](const codelet_info *d) {
            if (!desc && d->signature == signature && d->size > 1 && pb.n % d->size == 0) desc = d;
        });
        if (!desc) return nullptr;
        // Wisdom stores just this step's codelet; the quotient is planned as a problem of its own
        // and may still need a search.
        plan_record *sub = plan_problem(sub_problem(pb, pb.n / desc->size));
        plan_node *node = node_new_twiddle(pb.n, desc, sub->root, pb.flags);
        plan_record *plan = plan_new(pb.n, pb.dir, node, pb.flags, desc->kind, desc->signature,
                                     recurse, pb.vector_size);
        plan_hold(plan);
        show_to_hook(plan);
        plan_drop(sub);
        return plan;
    }
    return nullptr;  // generic and Rader decisions are searched again
}

plan_record *search_plans(const plan_problem_args &pb) {
    plan_record *best = nullptr;
    bool built = false;
    auto consider = [&](plan_node *root, int kind, int signature) {
        plan_record *c = plan_new(pb.n, pb.dir, root, pb.flags, kind, signature,
                                  VREX_ORDINARY_RECURSION, pb.vector_size);
        plan_hold(c);
        built = true;
        best = evaluate_candidate(c, best, pb);
    };

    for_each_codelet(pb.dir, VREX_NOTW, [&](const codelet_info *d) {
        if (d->size == pb.n) consider(node_new_notw(pb.n, d), d->kind, d->signature);
    });

    for_each_codelet(pb.dir, VREX_TWIDDLE, [&](const codelet_info *d) {
        const int r = d->size;
        // A codelet covering all of n leaves a subproblem of size 1, so it is tried only while
        // there is no other plan.
        if (pb.n % r != 0 || r <= 1 || (best && r == pb.n)) return;
        plan_record *sub = plan_problem(sub_problem(pb, pb.n / r));
        plan_node *node = node_new_twiddle(pb.n, d, sub->root, pb.flags);
        plan_drop(sub);
        consider(node, d->kind, d->signature);
    });

    int remaining = pb.n, previous = 0;
    while (remaining > 1) {
        const int p = smallest_factor(remaining);
        remaining /= p;
        // Factors come out in ascending order, so equal primes are adjacent and comparing with the
        // previous one is enough: 7 * 7 * 11 tries 7 once, then 11.
        if (p == previous) continue;
        previous = p;
        if (has_twiddle_codelet(pb.dir, p)) continue;
        plan_record *sub = plan_problem(sub_problem(pb, pb.n / p));
        consider(node_new_rader(pb.n, p, pb.dir, sub->root, pb.flags), VREX_RADER, 0);
        // Generic work grows with the square of p, so large primes are left to Rader. Both
        // candidates share one subplan, which is why it is dropped only after this block.
        if (p < 100) {
            generic_fn g =
                pb.dir == VREX_DIR_FORWARD ? generic_codelet_forward : generic_codelet_backward;
            consider(node_new_generic(pb.n, p, g, sub->root, pb.flags), VREX_GENERIC, 0);
        }
        plan_drop(sub);
    }

    // Size 1 has no factors to split off, so it depends on a leaf codelet of size 1; without one
    // the search ends here.
    if (!built) vrex_die("bug in planner\n");
    return best;
}

// Returns a reference that the caller must drop. The table key omits direction, arrays and
// strides, so one table must serve a single setting of these.
plan_record *plan_problem(const plan_problem_args &pb) {
    if (plan_record *found = plan_table_lookup(*pb.table, pb.n, pb.flags, pb.vector_size)) {
        plan_hold(found);
        return found;
    }
    plan_record *plan = plan_from_wisdom(pb);
    if (!plan) plan = search_plans(pb);
    plan_table_insert(pb.table, plan);
    wisdom_add(pb.n, pb.flags, pb.dir, 0, pb.istride, pb.ostride, plan->root_kind,
               plan->root_signature, plan->recurse_kind);
    return plan;
}

namespace {

vrex_plan plan_top_level(int n, int dir, int flags, vrex_complex *in, int istride,
                         vrex_complex *out, int ostride) {
    plan_record *table = nullptr;
    plan_problem_args pb{&table, n, dir, flags, 1, in, istride, out, ostride};
    plan_record *plan = plan_problem(pb);
    // Drops the table's references to all subplans; the reference from plan_problem keeps the
    // result alive.
    plan_table_release(&table);
    if (plan) plan_fill_twiddles(plan->root, n);
    return plan;
}

}  // namespace

// Only measurement touches the arrays, so an estimated plan is made with null ones. The scratch
// block holds n input elements followed by n output elements and is freed once planning ends.
vrex_plan vrex_create_plan(int n, vrex_direction dir, int flags) {
    if (n < 1 || (dir != VREX_DIR_FORWARD && dir != VREX_DIR_BACKWARD)) return nullptr;
    flags |= VREX_NO_VECTOR_RECURSION;
    vrex_complex *scratch = nullptr, *in = nullptr, *out = nullptr;
    if (flags & VREX_BY_MEASUREMENT) {
        scratch = static_cast<vrex_complex *>(vrex_malloc(2 * (size_t)n * sizeof(vrex_complex)));
        if (!scratch) return nullptr;
        in = scratch;
        out = scratch + n;
    }
    vrex_plan plan = plan_top_level(n, dir, flags, in, 1, out, 1);
    vrex_free(scratch);
    return plan;
}

// Plans for the caller's strides. With VREX_BY_MEASUREMENT both arrays must be usable, and their
// contents are lost.
vrex_plan vrex_create_plan_specific(int n, vrex_direction dir, int flags, vrex_complex *in,
                                    int istride, vrex_complex *out, int ostride) {
    if (n < 1) return nullptr;
    flags |= VREX_NO_VECTOR_RECURSION;
    if (dir != VREX_DIR_FORWARD && dir != VREX_DIR_BACKWARD) return nullptr;
    return plan_top_level(n, dir, flags, in, istride, out, ostride);
}
