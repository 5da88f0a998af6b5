// The shared library exports the names of the public interface and nothing
// else, with C linkage.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

namespace {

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

TEST(Exports, PublicInterfaceHasThirtyEightNames) { EXPECT_EQ(kPublic.size(), 38u); }

TEST(Exports, SharedLibraryExportsOnlyPublicNames) {
    const std::string cmd =
        std::string("nm -D --defined-only --format=posix \"") + VREX_SHARED_LIBRARY + "\"";
    FILE *p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    char line[512];
    std::set<std::string> exported;
    while (std::fgets(line, sizeof line, p)) {
        std::string s(line);
        std::string name = s.substr(0, s.find(' '));
        // AddressSanitizer adds an ODR indicator for every exported variable.
        if (name.rfind("__odr_asan", 0) == 0) continue;
        exported.insert(name);
    }
    ASSERT_EQ(pclose(p), 0) << cmd;
    ASSERT_FALSE(exported.empty());
    for (const std::string &name : exported)
        EXPECT_TRUE(kPublic.count(name)) << "exported: " << name;
    for (const std::string &name : kPublic)
        EXPECT_TRUE(exported.count(name)) << "missing: " << name;
}

}  // namespace
