// What the comparison programs share: timing, the error measures against the
// long-double reference, and the text helpers of their reports.
#ifndef VREX_BENCH_COMMON_H
#define VREX_BENCH_COMMON_H

#include <algorithm>
#include <chrono>
#include <cmath>
#include <complex>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "reference.h"

namespace bench {

using cplx = std::complex<double>;
using steady = std::chrono::steady_clock;

inline double seconds_since(steady::time_point t0) {
    return std::chrono::duration<double>(steady::now() - t0).count();
}

// Best time per call of two runs (the two precisions of one case) over five
// rounds of batches of at least 20 ms, both in turn within each round.
template <class F, class G>
void time_both(F run_d, G run_f, double &best_d, double &best_f) {
    best_d = best_f = 1e30;
    auto batch = [](auto run) {
        int reps = 1;
        for (;;) {
            const auto t0 = steady::now();
            for (int r = 0; r < reps; ++r) run();
            const double t = seconds_since(t0);
            if (t >= 0.02) return t / reps;
            reps *= 2;
        }
    };
    for (int round = 0; round < 5; ++round) {
        best_d = std::min(best_d, batch(run_d));
        best_f = std::min(best_f, batch(run_f));
    }
}

// rms of the error over the rms of the reference (infinite for a length mismatch).
inline double rms_relative(const std::vector<cplx> &got, const std::vector<ref::cld> &want) {
    if (got.size() != want.size()) return INFINITY;
    long double num = 0, den = 0;
    for (size_t k = 0; k < want.size(); ++k) {
        num += std::norm(ref::cld(got[k].real(), got[k].imag()) - want[k]);
        den += std::norm(want[k]);
    }
    return static_cast<double>(std::sqrt(num / den));
}

// rms of the difference over the rms of the two outputs.
inline double rms_difference(const std::vector<cplx> &a, const std::vector<cplx> &b) {
    if (a.size() != b.size()) return INFINITY;
    long double num = 0, den = 0;
    for (size_t k = 0; k < a.size(); ++k) {
        const ref::cld x(a[k].real(), a[k].imag()), y(b[k].real(), b[k].imag());
        num += std::norm(x - y);
        den += (std::norm(x) + std::norm(y)) / 2;
    }
    return static_cast<double>(std::sqrt(num / den));
}

inline std::string fmt(const char *format, double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, format, v);
    return buf;
}

// Three significant digits, without an exponent for ordinary speeds.
inline std::string speed(double g) {
    return g >= 100 ? fmt("%.0f", g) : g >= 0.01 ? fmt("%.3g", g) : fmt("%.2e", g);
}

inline std::string pad(const std::string &s, size_t w) {
    return s.size() >= w ? s : std::string(w - s.size(), ' ') + s;
}
inline std::string pad_right(const std::string &s, size_t w) {
    return s.size() >= w ? s : s + std::string(w - s.size(), ' ');
}

// A report printed line by line as it grows, and written to a file at the end.
struct report {
    std::string text;
    void line(const std::string &s) {
        std::printf("%s\n", s.c_str());
        std::fflush(stdout);
        text += s + "\n";
    }
    // Writes the text to path (nothing for NULL); false when it cannot be opened.
    bool write(const char *path) const {
        if (!path) return true;
        FILE *f = std::fopen(path, "w");
        if (!f) return false;
        std::fputs(text.c_str(), f);
        std::fclose(f);
        return true;
    }
};

inline std::string cpu_name() {
    std::ifstream f("/proc/cpuinfo");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind("model name", 0) == 0) {
            const size_t colon = line.find(':');
            if (colon != std::string::npos)
                return line.substr(line.find_first_not_of(' ', colon + 1));
        }
    return "unknown";
}

// The one-minute load average: other work on the machine makes timings noisy.
inline std::string load_average() {
    std::ifstream f("/proc/loadavg");
    std::string first;
    if (!(f >> first)) return "unknown";
    return first;
}

}  // namespace bench

#endif  // VREX_BENCH_COMMON_H
