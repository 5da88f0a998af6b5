// Transforms through the installed C++ interface and checks the results
// against closed forms: the transform of a unit impulse at index 1 is a row
// of roots of unity, the transform of a constant is a single peak.
#include <cmath>
#include <cstdio>
#include <vector>

#include "vrex.hpp"

int main() {
    const double two_pi = 6.283185307179586;
    double worst = 0.0;
    try {
        std::vector<vrexpp::complex> x(12), y(12);
        x[1] = 1.0;
        vrexpp::plan(12, vrexpp::direction::forward).execute(x, y);
        for (int k = 0; k < 12; ++k)
            worst = std::fmax(worst, std::abs(y[k] - std::polar(1.0, -two_pi * k / 12)));

        std::vector<vrexpp::complex> grid(4 * 6, 1.0);
        vrexpp::nd_plan({4, 6}, vrexpp::direction::backward, VREX_SAME_ARRAY).execute(grid);
        for (int i = 0; i < 24; ++i) worst = std::fmax(worst, std::abs(grid[i] - (i ? 0.0 : 24.0)));
    } catch (const vrexpp::error &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    std::printf("find_package consumer: %s, largest error %.1e\n", vrex_version, worst);
    return vrex_sizeof_vrex_real() == 8 && worst < 1e-14 ? 0 : 1;
}
