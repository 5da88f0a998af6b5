// Outputs of transforms by name, computed by a child process of the test
// program at one vector level (VREX_SIMD is read once per process) and read
// back by the parent, to compare the bits of two levels.
#ifndef VREX_TESTS_ARRAY_LEVEL_OUTPUTS_H
#define VREX_TESTS_ARRAY_LEVEL_OUTPUTS_H

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace level_outputs {

// Every output's bytes, by the name of its case.
using table = std::map<std::string, std::vector<char>>;

// In the child: writes the outputs of compute() to the file named by
// VREX_TEST_LEVEL_OUTPUT.
template <class F>
void write(F compute) {
    const char *path = std::getenv("VREX_TEST_LEVEL_OUTPUT");
    ASSERT_NE(path, nullptr);
    std::ofstream f(path, std::ios::binary);
    for (const auto &[name, bytes] : compute()) {
        f << name << "\n" << bytes.size() << "\n";
        f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        f << "\n";
    }
    ASSERT_TRUE(f.good());
}

// Runs this program again at `level` with only the test `writer` (a disabled
// test calling write) and returns what it wrote; `tag` names its file.
inline table run_at(const char *level, const std::string &tag, const std::string &writer) {
    char exe[4096];
    const ssize_t len = readlink("/proc/self/exe", exe, sizeof exe - 1);
    const std::string program = len > 0 ? std::string(exe, static_cast<size_t>(len)) : "";
    const std::string file = ::testing::TempDir() + tag + "-level-" + level + "-" +
                             std::to_string(static_cast<long>(getpid())) + ".bin";
    const std::string cmd = std::string("VREX_SIMD=") + level + " VREX_TEST_LEVEL_OUTPUT=\"" +
                            file + "\" \"" + program + "\" --gtest_also_run_disabled_tests " +
                            "--gtest_filter=" + writer + " >/dev/null";
    const int status = std::system(cmd.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << cmd;
    table out;
    std::ifstream f(file, std::ios::binary);
    std::string name;
    size_t count = 0;
    while (std::getline(f >> std::ws, name) && f >> count) {
        f.get();
        std::vector<char> bytes(count);
        f.read(bytes.data(), static_cast<std::streamsize>(count));
        out[name] = bytes;
    }
    std::remove(file.c_str());
    return out;
}

// `got` holds the cases of `want`, each with the same bytes.
inline void expect_same_bits(const table &want, const table &got) {
    ASSERT_EQ(got.size(), want.size());
    for (const auto &[name, bytes] : want) {
        const auto other = got.find(name);
        ASSERT_NE(other, got.end()) << name;
        EXPECT_TRUE(bytes == other->second) << name;
    }
}

}  // namespace level_outputs

#endif  // VREX_TESTS_ARRAY_LEVEL_OUTPUTS_H
