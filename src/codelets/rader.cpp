// The list of live Rader setups and their release with the last node.
#include "codelets/rader.h"

#include "frame/memory.h"
#include "plans/plan.h"

rader_setup *rader_list = nullptr;

void rader_release(rader_setup *setup) {
    if (--setup->ref_count > 0) return;
    rader_setup **link = &rader_list;
    while (*link && *link != setup) link = &(*link)->next;
    if (!*link) {
        vrex_die("invalid Rader data pointer\n");
        return;
    }
    *link = setup->next;
    plan_drop(setup->conv_plan);
    node_drop(setup->padded_conv);
    vrex_free(setup->kernel_spectrum);
    vrex_free(setup->desc);
    vrex_free(setup->powers);
    vrex_free(setup->inverse_powers);
    vrex_free(setup);
}
