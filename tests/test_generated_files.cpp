// The committed codelet sources must be exactly what the generator writes now.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// Binary mode keeps line endings untranslated, so the comparison is byte for byte. A file that
// cannot be opened reads as an empty string rather than raising an error.
std::string slurp(const fs::path &p) {
    std::ifstream f(p, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

TEST(GeneratedFiles, MatchTheGenerator) {
    const fs::path committed = fs::path(VREX_SOURCE_DIR) / "src/codelets/generated";
    // The generator writes into a scratch directory, so the committed sources are only read here.
    const fs::path fresh =
        fs::temp_directory_path() /
        ("vrex-gen-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
         std::to_string(std::rand()));
    fs::create_directories(fresh);
    const std::string cmd = std::string("\"") + VREX_GENERATOR + "\" \"" + fresh.string() + "\"";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;

    int files = 0;
    // Files are matched by name in both directions: this pass finds missing or differing committed
    // files, the next finds committed ones the generator no longer writes.
    for (const auto &e : fs::directory_iterator(fresh)) {
        const fs::path mine = committed / e.path().filename();
        ASSERT_TRUE(fs::exists(mine)) << "not committed: " << e.path().filename();
        EXPECT_EQ(slurp(mine), slurp(e.path()))
            << e.path().filename() << " differs: run the regen-codelets target";
        ++files;
    }
    for (const auto &e : fs::directory_iterator(committed))
        EXPECT_TRUE(fs::exists(fresh / e.path().filename()))
            << "stale generated file: " << e.path().filename();
    // Guards against both loops passing with little or nothing to compare.
    EXPECT_GT(files, 60);
    fs::remove_all(fresh);
}

}  // namespace
