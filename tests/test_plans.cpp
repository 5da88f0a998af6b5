// Plan nodes and plans: constructors, reference counts, destruction, the
// release of Rader setups and the completion of twiddle tables.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "alloc_counter.h"
#include "chain.h"
#include "codelets/generic.h"
#include "codelets/rader.h"
#include "codelets/twiddle.h"
#include "frame/memory.h"
#include "observe.h"
#include "plans/plan.h"
#include "vrex.h"

namespace {

// A Rader setup made by hand as its constructor will make it: a convolution
// plan of size p - 1 held once, a kernel spectrum, an owned descriptor, the
// power tables, and a place at the head of rader_list (unless linked is false).
rader_setup *make_setup(int p, int g, int flags, bool linked = true) {
    // The convolution plan is a single leaf, so p - 1 must be a size that has a no-twiddle
    // codelet: p = 5, 7, 11, 13 and 17 ask for leaves 4, 6, 10, 12 and 16. The arrays are
    // allocated but not filled, because these tests follow ownership and never run the transform.
    rader_setup *s = vrex_new_array<rader_setup>(1);
    s->conv_plan = chain::build("leaf " + std::to_string(p - 1), VREX_DIR_FORWARD);
    s->kernel_spectrum = vrex_new_array<vrex_complex>(p - 1);
    s->generator = g;
    s->generator_inverse = 1;
    s->prime = p;
    s->flags = flags;
    // This count belongs to the first node built over the setup. make_rader_node does not raise
    // it, so a test that puts a second node on the same setup must add one itself.
    s->ref_count = 1;
    s->desc = vrex_new_array<codelet_info>(1);
    *s->desc = codelet_info{nullptr, nullptr, p, -1, VREX_RADER, g, 0, nullptr};
    s->powers = vrex_new_array<int>(p - 1);
    s->inverse_powers = vrex_new_array<int>(p - 1);
    s->conv_length = p - 1;
    s->padded_conv = nullptr;
    s->next = nullptr;
    if (linked) {
        // Pushing at the head keeps the list newest first: setups made in the order a, b, c are
        // linked as c, b, a.
        s->next = rader_list;
        rader_list = s;
    }
    return s;
}

// Gives Rader nodes a non-null codelet of the right type. It has an empty body because no test
// here executes a plan.
void unused_rader(vrex_complex *, const vrex_complex *, int, int, int, const rader_setup *) {}

// A Rader node over child, taking one count on setup.
plan_node *make_rader_node(int n, rader_setup *setup, plan_node *child, bool with_table) {
    // The node comes back without a holder. The caller must hold it or pass it to plan_new before
    // anything can release it.
    plan_node *node = node_new();
    node->kind = VREX_RADER;
    node->u.rader.size = setup->prime;
    node->u.rader.codelet = unused_rader;
    node->u.rader.rader = setup;
    node->u.rader.child = child;
    // The parent owns one count on its child, so dropping the parent's last count also lets go of
    // the child.
    node_hold(child);
    // Without a table the node is in the state an estimated node has before completion, which
    // leaves plan_fill_twiddles something to do.
    node->u.rader.twiddles = with_table ? compute_twiddle(n, setup->desc) : nullptr;
    return node;
}

// Uses EXPECT rather than ASSERT because a fatal assertion can't return from a function with a
// result. On failure the null pointer still reaches the caller.
const codelet_info *leaf_desc(int n) {
    const codelet_info *d = chain::find_codelet(VREX_NOTW, n, VREX_DIR_FORWARD);
    EXPECT_NE(d, nullptr) << "no leaf of size " << n;
    return d;
}

// Compares the live-object counters before and after each test, so a leak or a surplus release
// fails the test even when its body checks nothing at the end. Tests therefore have to release
// whatever they build.
class Plans : public testing::Test {
protected:
    void SetUp() override { before_ = now(); }
    void TearDown() override {
        EXPECT_EQ(now(), before_) << "objects left alive";
        EXPECT_EQ(rader_list, nullptr);
    }
    counters before_{};
};

}  // namespace

TEST_F(Plans, NodeDropOfNullDoesNothing) {
    node_drop(nullptr);
    EXPECT_EQ(now(), before_);
}

// Has no assertion of its own: the call must return normally, and TearDown then confirms that the
// counters did not move.
TEST_F(Plans, DestroyPlanAcceptsNull) { vrex_destroy_plan(nullptr); }

TEST_F(Plans, LeafConstructor) {
    const codelet_info *d = leaf_desc(8);
    ASSERT_NE(d, nullptr);
    plan_node *leaf = node_new_notw(8, d);
    EXPECT_EQ(vrex_live_nodes, before_.nodes + 1);
    EXPECT_EQ(leaf->kind, VREX_NOTW);
    EXPECT_EQ(leaf->u.notw.size, 8);
    EXPECT_EQ(leaf->u.notw.codelet, d->entry.notw);
    EXPECT_EQ(leaf->u.notw.desc, d);
    // Constructors hand out nodes with a count of zero, and the first parent or plan to hold one
    // becomes its owner.
    EXPECT_EQ(leaf->ref_count, 0);
    EXPECT_EQ(node_size(leaf), 8);
    EXPECT_EQ(node_child(leaf), nullptr);
    // node_twiddles gives the address of a node's table field, not the table. A leaf has no such
    // field and yields null, so the result must not be dereferenced for a leaf.
    EXPECT_EQ(node_twiddles(leaf), nullptr);
    // A node with no holder is freed by taking one count and dropping it: 0 to 1, then back to 0.
    node_hold(leaf);
    node_drop(leaf);
}

TEST_F(Plans, TwiddleConstructorMakesItsTableOnlyWhenMeasuring) {
    const codelet_info *d = chain::find_codelet(VREX_TWIDDLE, 4, VREX_DIR_BACKWARD);
    ASSERT_NE(d, nullptr);
    plan_node *leaf = node_new_notw(8, leaf_desc(8));
    // The size passed is that of the whole sub-transform, 4 * 8 = 32, while the node itself
    // records just its radix, 4. These flags lack the measurement bit, so no table is made yet.
    plan_node *estimated = node_new_twiddle(32, d, leaf, VREX_BY_ESTIMATE | VREX_SAME_ARRAY);
    EXPECT_EQ(estimated->kind, d->kind);
    EXPECT_EQ(estimated->u.twiddle.size, 4);
    EXPECT_EQ(estimated->u.twiddle.codelet, d->entry.twiddle);
    EXPECT_EQ(estimated->u.twiddle.desc, d);
    EXPECT_EQ(estimated->u.twiddle.child, leaf);
    EXPECT_EQ(estimated->u.twiddle.twiddles, nullptr);
    EXPECT_EQ(estimated->ref_count, 0);
    EXPECT_EQ(leaf->ref_count, 1);

    plan_node *measured = node_new_twiddle(32, d, leaf, VREX_BY_MEASUREMENT);
    EXPECT_EQ(leaf->ref_count, 2);
    ASSERT_NE(measured->u.twiddle.twiddles, nullptr);
    EXPECT_EQ(measured->u.twiddle.twiddles->n, 32);
    EXPECT_EQ(measured->u.twiddle.twiddles->layout.size, d->size);
    // The volume grows by the table's n, here 32, and not by the number of factors stored. The
    // estimated node adds nothing.
    EXPECT_EQ(vrex_twiddle_volume, before_.volume + 32);

    // Both parents share the leaf. Freeing the first takes its count from 2 to 1, and freeing the
    // second releases it.
    node_hold(estimated);
    node_drop(estimated);
    EXPECT_EQ(leaf->ref_count, 1);
    node_hold(measured);
    node_drop(measured);
}

TEST_F(Plans, GenericConstructor) {
    plan_node *leaf = node_new_notw(3, leaf_desc(3));
    plan_node *g = node_new_generic(21, 7, generic_codelet_backward, leaf, VREX_BY_MEASUREMENT);
    EXPECT_EQ(g->kind, VREX_GENERIC);
    EXPECT_EQ(g->u.generic.size, 7);
    EXPECT_EQ(g->u.generic.codelet, generic_codelet_backward);
    EXPECT_EQ(g->u.generic.child, leaf);
    ASSERT_NE(g->u.generic.twiddles, nullptr);
    EXPECT_EQ(g->u.generic.twiddles->n, 21);
    EXPECT_TRUE(g->u.generic.twiddles->layout.generic);
    // Flags of 0 have no measurement bit, so this node starts without a table, as an estimated
    // twiddle node does.
    plan_node *e = node_new_generic(21, 7, generic_codelet_forward, leaf, 0);
    EXPECT_EQ(e->u.generic.twiddles, nullptr);
    node_hold(g);
    node_drop(g);
    node_hold(e);
    node_drop(e);
}

TEST_F(Plans, PlanConstructorAndReferences) {
    plan_node *leaf = node_new_notw(5, leaf_desc(5));
    // 111 is the signature of the forward leaf of size 5: 11 * (2 * 5 + 0) + 1.
    plan_record *p = plan_new(5, -1, leaf, 520, VREX_NOTW, 111, VREX_ORDINARY_RECURSION, 1);
    EXPECT_EQ(vrex_live_plans, before_.plans + 1);
    EXPECT_EQ(p->n, 5);
    EXPECT_EQ(p->dir, -1);
    EXPECT_EQ(p->flags, 520);
    EXPECT_EQ(p->root, leaf);
    EXPECT_EQ(p->root_kind, VREX_NOTW);
    EXPECT_EQ(p->root_signature, 111);
    EXPECT_EQ(p->recurse_kind, VREX_ORDINARY_RECURSION);
    EXPECT_EQ(p->vector_size, 1);
    EXPECT_EQ(p->cost, 0.0);
    EXPECT_EQ(p->next, nullptr);
    EXPECT_EQ(p->ref_count, 0);
    EXPECT_EQ(leaf->ref_count, 1);
    // Two holds and one drop leave a count of 1, so the plan is still alive. vrex_destroy_plan
    // then gives up that last count, and the root goes with the plan.
    plan_hold(p);
    plan_hold(p);
    plan_drop(p);
    EXPECT_EQ(vrex_live_plans, before_.plans + 1);
    EXPECT_EQ(p->ref_count, 1);
    vrex_destroy_plan(p);
}

TEST_F(Plans, NodeHeldByTwoParentsSurvivesOneOfThem) {
    plan_node *shared = chain::build_nodes("radix 2, leaf 8", VREX_DIR_FORWARD, 0);
    ASSERT_NE(shared, nullptr);
    const codelet_info *r4 = chain::find_codelet(VREX_TWIDDLE, 4, VREX_DIR_FORWARD);
    ASSERT_NE(r4, nullptr);
    // The shared node covers 2 * 8 = 16 points, so radix 4 over it makes 64 and generic 3 over it
    // makes 48. Measuring gives the first parent its table at once; the second waits for
    // completion.
    plan_node *a = node_new_twiddle(64, r4, shared, VREX_BY_MEASUREMENT);
    plan_node *b = node_new_generic(48, 3, generic_codelet_forward, shared, 0);
    plan_record *pa = plan_new(64, -1, a, 513, VREX_TWIDDLE, r4->signature, 0, 1);
    plan_record *pb = plan_new(48, -1, b, 512, VREX_GENERIC, 0, 0, 1);
    plan_hold(pa);
    plan_hold(pb);
    plan_fill_twiddles(pa->root, 64);
    // Completion divides by each node's size on the way down. 48 / 3 = 16 matches the 64 / 4 = 16
    // of the first walk, so the table already on the shared node fits and stays.
    plan_fill_twiddles(pb->root, 48);
    EXPECT_EQ(shared->ref_count, 2);
    // The shared radix-2 node was reached with 16 under both parents: one table.
    EXPECT_EQ(shared->u.twiddle.twiddles->ref_count, 1);
    vrex_destroy_plan(pa);
    EXPECT_EQ(shared->ref_count, 1);
    EXPECT_NE(shared->u.twiddle.twiddles, nullptr);
    EXPECT_EQ(shared->u.twiddle.child->ref_count, 1);
    // Three nodes remain: the generic parent, the shared radix-2 node and its leaf. The table for
    // 64 went with the first parent, which leaves 16 and 48 in the volume.
    EXPECT_EQ(vrex_live_nodes, before_.nodes + 3);
    EXPECT_EQ(vrex_live_plans, before_.plans + 1);
    EXPECT_EQ(vrex_twiddle_volume, before_.volume + 16 + 48);
    vrex_destroy_plan(pb);
}

TEST_F(Plans, EveryCombiningNodeHasItsTableAfterCompletion) {
    for (int flags : {VREX_BY_ESTIMATE, VREX_BY_MEASUREMENT, VREX_SAME_ARRAY}) {
        for (const char *text : {"radix 4, radix 4, leaf 16", "generic 7 over radix 3 over leaf 5",
                                 "radix 64, generic 5, radix 2, leaf 1", "leaf 13"}) {
            SCOPED_TRACE(std::string(text) + " flags " + std::to_string(flags));
            // Before completion, only measured nodes carry tables.
            plan_node *bare = chain::build_nodes(text, VREX_DIR_BACKWARD, flags);
            ASSERT_NE(bare, nullptr);
            // The walk stops at the node without a child, so the leaf's null table address is
            // never dereferenced. For "leaf 13" the body does not run at all.
            for (plan_node *node = bare; node_child(node); node = node_child(node))
                EXPECT_EQ(*node_twiddles(node) != nullptr, (flags & VREX_BY_MEASUREMENT) != 0);
            node_hold(bare);
            node_drop(bare);

            vrex_plan plan = chain::build(text, VREX_DIR_BACKWARD, flags);
            ASSERT_NE(plan, nullptr);
            int n = plan->n;
            for (plan_node *node = plan->root; node_child(node); node = node_child(node)) {
                twiddle_table *t = *node_twiddles(node);
                ASSERT_NE(t, nullptr);
                EXPECT_EQ(t->n, n);
                // Each table must match the size still to be transformed at its level. For radix
                // 64, generic 5, radix 2, leaf 1 the sizes are 640, then 640 / 64 = 10, then 10 /
                // 5 = 2.
                n /= node_size(node);
            }
            vrex_destroy_plan(plan);
        }
    }
}

TEST_F(Plans, FillingTwiddlesAsksForEachCombiningNodeFromTheRootDown) {
    // radix 4 -> radix 4 -> leaf 16 for n = 256: tables for 256, then 64.
    plan_node *root = chain::build_nodes("radix 4, radix 4, leaf 16", VREX_DIR_FORWARD, 0);
    ASSERT_NE(root, nullptr);
    plan_record *plan = plan_new(256, -1, root, 512, root->kind, chain::root_signature(root), 0, 1);
    plan_hold(plan);
    // Remembering the old head lets the test recognise the tables it added without assuming that
    // the list was empty.
    twiddle_table *const old_head = twiddle_list;
    plan_fill_twiddles(root, 256);
    ASSERT_NE(twiddle_list, old_head);
    EXPECT_EQ(twiddle_list->n, 64);  // newest first: 64 was asked for last
    ASSERT_NE(twiddle_list->next, old_head);
    EXPECT_EQ(twiddle_list->next->n, 256);
    EXPECT_EQ(twiddle_list->next->next, old_head);
    EXPECT_EQ(vrex_twiddle_volume, before_.volume + 256 + 64);
    EXPECT_EQ(root->u.twiddle.twiddles->n, 256);
    EXPECT_EQ(root->u.twiddle.child->u.twiddle.twiddles->n, 64);

    // Running it again leaves every table as it is.
    twiddle_table *top = root->u.twiddle.twiddles;
    // A node that already has a table is skipped, so neither the table's reference count nor the
    // volume may rise.
    plan_fill_twiddles(root, 256);
    EXPECT_EQ(root->u.twiddle.twiddles, top);
    EXPECT_EQ(top->ref_count, 1);
    EXPECT_EQ(vrex_twiddle_volume, before_.volume + 256 + 64);
    vrex_destroy_plan(plan);
}

TEST_F(Plans, AnyMixOfPlansReturnsTheCountersToTheirEarlierValues) {
    std::vector<vrex_plan> plans;
    for (int dir : {VREX_DIR_FORWARD, VREX_DIR_BACKWARD})
        for (int flags : {0, 1, 8, 9})
            for (const char *text : {"leaf 1", "radix 2, leaf 2", "radix 8, radix 8, leaf 8",
                                     "generic 11 over leaf 4", "radix 10, generic 3, leaf 7"})
                plans.push_back(chain::build(text, dir, flags));
    for (vrex_plan p : plans) ASSERT_NE(p, nullptr);
    EXPECT_GT(vrex_live_nodes, before_.nodes);
    // Shared tables: the same radix and size under both directions and all
    // flags count once.
    int expected_volume = 0;
    // One entry per combining node: 4 for radix 2 over 2; 512 and 64 for the two radix-8 nodes; 44
    // for generic 11 over 4; 210 and 21 for radix 10 over generic 3 over 7. Leaves add nothing.
    // The sum is 855, however many of the 40 plans use each table.
    for (int size : {4, 512, 64, 44, 210, 21}) expected_volume += size;
    EXPECT_EQ(vrex_twiddle_volume, before_.volume + expected_volume);
    // Destroy in an order unrelated to creation.
    for (size_t i = 0; i < plans.size(); i += 2) vrex_destroy_plan(plans[i]);
    // Five texts per flag value put every text at both even and odd indices. Each shared table
    // thus outlives the first pass and is freed during this one.
    for (size_t i = 1; i < plans.size(); i += 2) vrex_destroy_plan(plans[i]);
}

TEST_F(Plans, RaderSetupIsReleasedWithItsLastNode) {
    rader_setup *setup = make_setup(7, 3, 512);
    const counters with_setup = now();  // the convolution plan: 1 node, 1 plan
    EXPECT_EQ(with_setup.plans, before_.plans + 1);
    // Both Rader nodes stand over this one leaf: 7 * 2 = 14.
    plan_node *leaf = node_new_notw(2, leaf_desc(2));
    plan_node *first = make_rader_node(14, setup, leaf, true);
    ++setup->ref_count;  // the second node takes its own count, as sharing does
    plan_node *second = make_rader_node(14, setup, leaf, false);
    plan_record *p1 = plan_new(14, -1, first, 512, VREX_RADER, 0, 0, 1);
    plan_record *p2 = plan_new(14, 1, second, 520, VREX_RADER, 0, 0, 1);
    plan_hold(p1);
    plan_hold(p2);

    // Completion fills the second node from the setup's descriptor, sharing
    // the first node's table.
    plan_fill_twiddles(second, 14);
    ASSERT_NE(second->u.rader.twiddles, nullptr);
    EXPECT_EQ(second->u.rader.twiddles, first->u.rader.twiddles);
    EXPECT_EQ(second->u.rader.twiddles->layout.kind, VREX_RADER);
    EXPECT_EQ(second->u.rader.twiddles->layout.size, setup->desc->size);
    EXPECT_EQ(vrex_twiddle_volume, before_.volume + 14);

    // The first node's table, leaf and setup are all shared with the second node, so destroying
    // this plan lowers their counts without freeing them.
    vrex_destroy_plan(p1);
    EXPECT_EQ(rader_list, setup);
    EXPECT_EQ(setup->ref_count, 1);
    EXPECT_EQ(vrex_live_plans, with_setup.plans + 1);  // p2 and the convolution plan
    EXPECT_EQ(setup->conv_plan->ref_count, 1);

    // Dropping the last node must unlink the setup and destroy its convolution plan as well;
    // otherwise one plan and one node would stay counted.
    vrex_destroy_plan(p2);
    EXPECT_EQ(rader_list, nullptr);
    EXPECT_EQ(now(), before_);
}

TEST_F(Plans, RaderSetupsUnlinkFromAnywhereInTheList) {
    rader_setup *a = make_setup(11, 2, 512);
    rader_setup *b = make_setup(13, 2, 512);
    rader_setup *c = make_setup(17, 3, 513);
    ASSERT_EQ(rader_list, c);
    std::vector<plan_node *> nodes;
    for (rader_setup *s : {a, b, c}) {
        // Over a leaf of size 1 the whole transform has the prime's own size. Each setup gets one
        // node, so dropping that node releases the setup.
        plan_node *node = make_rader_node(s->prime, s, node_new_notw(1, leaf_desc(1)), true);
        node_hold(node);
        nodes.push_back(node);
    }
    // The removal order covers three cases: an element with neighbours on both sides, the head
    // with a successor, and finally the sole element.
    node_drop(nodes[1]);  // b, in the middle
    EXPECT_EQ(rader_list, c);
    EXPECT_EQ(c->next, a);
    node_drop(nodes[2]);  // c, the head
    EXPECT_EQ(rader_list, a);
    EXPECT_EQ(a->next, nullptr);
    node_drop(nodes[0]);
    EXPECT_EQ(rader_list, nullptr);
}

// Does not use the fixture: the statement runs in a child process that exits while its objects are
// alive, and the parent's counters and lists stay untouched. The setup is never linked, so the
// search of rader_list at the last drop finds nothing and ends the process with status 1.
TEST(PlansDeathTest, ReleasingASetupOutsideTheListIsFatal) {
    EXPECT_EXIT(
        {
            alloc::child_keeps_its_objects();
            rader_setup *stray = make_setup(5, 2, 512, false);
            plan_node *node = make_rader_node(5, stray, node_new_notw(1, leaf_desc(1)), false);
            node_hold(node);
            node_drop(node);
        },
        testing::ExitedWithCode(1), "^vrex: invalid Rader data pointer\n$");
}
