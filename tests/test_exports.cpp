// The shared library exports the names of the public interface and nothing
// else, with C linkage.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

#include "exported_names.h"

namespace {

// The complete set of exported names. A function or hook added to or removed from the public
// interface has to be changed here and in the count below, or one of the two tests fails.
const std::set<std::string> kPublic = {
    "vrex_sizeof_vrex_real",
    "vrex_version",
    "vrex_create_plan",
    "vrex_create_plan_specific",
    "vrex_destroy_plan",
    "vrex_plan_hook",
    "vrex",
    "vrex_one",
    "vrex_print_plan",
    "vrex_fprint_plan",
    "vrex_malloc",
    "vrex_free",
    "vrex_die",
    "vrex_malloc_hook",
    "vrex_free_hook",
    "vrex_die_hook",
    "vrex_check_memory_leaks",
    "vrex_print_max_memory_usage",
    "GetPerfTime",
    "GetPerfSec",
    "vrex_forget_wisdom",
    "vrex_export_wisdom",
    "vrex_export_wisdom_to_file",
    "vrex_export_wisdom_to_string",
    "vrex_import_wisdom",
    "vrex_import_wisdom_from_file",
    "vrex_import_wisdom_from_string",
    "vrexnd_create_plan",
    "vrexnd_create_plan_specific",
    "vrex2d_create_plan",
    "vrex2d_create_plan_specific",
    "vrex3d_create_plan",
    "vrex3d_create_plan_specific",
    "vrexnd_destroy_plan",
    "vrexnd_print_plan",
    "vrexnd_fprint_plan",
    "vrexnd",
    "vrexnd_one",
};

// A std::set drops duplicates silently, so a name entered twice in place of another shows up as a
// count below 38.
TEST(Exports, PublicInterfaceHasThirtyEightNames) { EXPECT_EQ(kPublic.size(), 38u); }

TEST(Exports, SharedLibraryExportsOnlyPublicNames) {
    std::set<std::string> exported;
    // Fatal, so a library that cannot be read is reported once instead of as 38 missing names.
    ASSERT_TRUE(exported_names(VREX_SHARED_LIBRARY, &exported)) << VREX_SHARED_LIBRARY;
    ASSERT_FALSE(exported.empty());
    // Compares in both directions. A function exported without C linkage fails twice: its mangled
    // name is not public, and its plain name is missing.
    for (const std::string &name : exported)
        EXPECT_TRUE(kPublic.count(name)) << "exported: " << name;
    for (const std::string &name : kPublic)
        EXPECT_TRUE(exported.count(name)) << "missing: " << name;
}

}  // namespace
