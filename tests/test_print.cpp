// Plan printouts, byte for byte.
#include <gtest/gtest.h>

#include "plan_text.h"
#include "plans/plan.h"

namespace {

TEST(PrintPlan, NullPlanAndStreamPrintNothing) {
    EXPECT_EQ(plan_text(nullptr), "");
    vrex_plan p = vrex_create_plan(16, VREX_DIR_FORWARD, 0);
    vrex_fprint_plan(nullptr, p);  // must not crash
    EXPECT_EQ(plan_text(p), "plan: (cost = 4.256000e+02)\nVREX_NOTW 16\n");
    vrex_destroy_plan(p);
}

TEST(PrintPlan, RaderConvolutionsNestInsideConvolutions) {
    // 47: Rader over leaf 1 whose size-46 convolution is 2 x 23, and 23 is
    // again a Rader node with a size-22 convolution.
    vrex_plan p = vrex_create_plan(47, VREX_DIR_FORWARD, 0);
    std::string text = plan_text(p);
    EXPECT_NE(text.find("VREX_RADER 47\n    plan for size 46 convolution:\n"), std::string::npos)
        << text;
    EXPECT_NE(text.find("      VREX_RADER 23\n          plan for size 22 convolution:\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.substr(text.size() - 12), "VREX_NOTW 1\n") << text;
    vrex_destroy_plan(p);
}

}  // namespace
