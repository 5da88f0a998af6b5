// Times every chain of codelets (twiddle stages over one no-twiddle leaf) of
// the given sizes, through the core's public interface: each chain is written
// as wisdom text, the planner's decisions, and the core rebuilds that plan.
// The data the array layer's planning model was fitted to.
//
//   vrex_array_chains SIZE...
//
// Prints one line per chain: size, nanoseconds per point (best of five
// rounds of at least 5 ms over 4096/size contiguous transforms, at least one),
// and the chain, outermost radix first.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "vrex.h"

namespace {

const int leaves[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 32, 64};
const int radices[] = {2, 3, 4, 5, 6, 7, 8, 9, 10, 16, 32, 64};

int signature(int size, bool no_twiddle) { return 11 * (2 * size) + (no_twiddle ? 1 : 0); }

void chains(int s, std::vector<int> &prefix, std::vector<std::vector<int>> &out) {
    for (int l : leaves)
        if (l == s) {
            out.push_back(prefix);
            out.back().push_back(s);
        }
    for (int r : radices)
        if (r < s && s % r == 0) {
            prefix.push_back(r);
            chains(s / r, prefix, out);
            prefix.pop_back();
        }
}

vrex_plan plan_of(int n, const std::vector<int> &c) {
    std::string text = "(VREX-2.1.3";
    long s = n;
    char buf[128];
    for (size_t i = 0; i < c.size(); ++i) {
        const bool leaf = i + 1 == c.size();
        std::snprintf(buf, sizeof buf, " (%ld 529 -1 0 1 1 %d %d 0)", s, leaf ? 0 : 1,
                      signature(c[i], leaf));
        text += buf;
        s /= c[i];
    }
    text += ")";
    vrex_forget_wisdom();
    if (vrex_import_wisdom_from_string(text.c_str()) != 0) return nullptr;
    vrex_plan p = vrex_create_plan(n, VREX_DIR_FORWARD, VREX_CONSULT_WISDOM);
    vrex_forget_wisdom();
    return p;
}

}  // namespace

int main(int argc, char **argv) {
    using clk = std::chrono::steady_clock;
    for (int i = 1; i < argc; ++i) {
        const int n = std::atoi(argv[i]);
        if (n < 2) continue;
        std::vector<std::vector<int>> all;
        std::vector<int> prefix;
        chains(n, prefix, all);
        const int count = std::max(1, 4096 / n);
        std::vector<vrex_complex> a(static_cast<size_t>(n) * count), b(a.size());
        for (size_t k = 0; k < a.size(); ++k) a[k] = {0.001 * (k % 97), 0.002 * (k % 89)};
        for (const auto &c : all) {
            vrex_plan p = plan_of(n, c);
            if (!p) continue;
            double best = 1e30;
            for (int round = 0; round < 3; ++round) {
                long reps = 0;
                const auto t0 = clk::now();
                double t = 0;
                do {
                    vrex(p, count, a.data(), 1, n, b.data(), 1, n);
                    ++reps;
                    t = std::chrono::duration<double>(clk::now() - t0).count();
                } while (t < 3e-3);
                best = std::min(best, t / reps);
            }
            vrex_destroy_plan(p);
            std::printf("%d %.4f", n, best * 1e9 / (static_cast<double>(n) * count));
            for (int r : c) std::printf(" %d", r);
            std::printf("\n");
        }
        std::fflush(stdout);
    }
    return 0;
}
