// The C++ interface of vrex_array.h: containers and initializer lists,
// default options, and refusals thrown as std::invalid_argument naming the
// argument.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "array_case.h"
#include "vrex_array.h"

namespace {

namespace va = vrexpp::array;
using cvec = std::vector<std::complex<double>>;

TEST(CppInterface, RealRoundTripWithOptions) {
    const va::extents shape = {6, 10};
    std::vector<double> x(60), back(60);
    for (int k = 0; k < 60; ++k) x[k] = std::sin(0.3 * k) + 0.01 * k;
    // The last listed axis is halved: 10 real points give 10 / 2 + 1 = 6 complex values in each of
    // the 6 rows.
    cvec spectrum(6 * 6);
    va::r2c(shape, x, spectrum, {0, 1});
    // The reference works on complex input, so the real samples get a zero imaginary part.
    std::vector<arr::cld> in;
    for (double d : x) in.emplace_back(d, 0);
    const std::vector<arr::cld> want = arr::r2c(in, shape, {0, 1}, 1);
    std::vector<arr::cld> got(spectrum.begin(), spectrum.end());
    EXPECT_LT(arr::error(got, want), 1e-13);

    // An unscaled forward and backward pair multiplies by the number of real points, 6 * 10 = 60,
    // not by the 36 values of the spectrum; the scale cancels that.
    va::c2r(shape, spectrum, back, {0, 1}, va::options().with_scale(1.0 / 60).with_threads(2));
    for (int k = 0; k < 60; ++k) EXPECT_NEAR(back[k], x[k], 1e-14) << k;
}

TEST(CppInterface, ComplexWithStrides) {
    // A 3 x 4 array stored column-major, transformed along axis 1 only.
    cvec a(12), b(12);
    for (int k = 0; k < 12; ++k) a[k] = {0.5 * k, 1.0 - k};
    // Strides {1, 3} put element (row, k) at row + 3 * k, so (2, 3) is at 11, the last of the 12.
    // The empty braces before them are default options.
    va::c2c({3, 4}, a.data(), b.data(), {1}, vrexpp::direction::backward, {}, {1, 3}, {1, 3});
    for (int row = 0; row < 3; ++row) {
        std::vector<arr::cld> line;
        for (int k = 0; k < 4; ++k) line.emplace_back(a[row + 3 * k].real(), a[row + 3 * k].imag());
        // Sign +1 is the backward direction, and the sum is compared without any scaling.
        const std::vector<arr::cld> want = ref::dft(line, +1);
        std::vector<arr::cld> got;
        for (int k = 0; k < 4; ++k) got.emplace_back(b[row + 3 * k].real(), b[row + 3 * k].imag());
        EXPECT_LT(arr::error(got, want), 1e-15) << row;
    }
}

TEST(CppInterface, RefusalsNameTheArgument) {
    cvec c(64);
    std::vector<double> r(64);
    struct row {
        const char *names;
        // Stored unrun, so that the exception is thrown inside the try block of the loop below.
        std::function<void()> call;
    };
    const std::vector<row> rows = {
        {"shape", [&] { va::c2c({}, c.data(), c.data(), {0}, vrexpp::direction::forward); }},
        {"shape[1]",
         [&] {
             va::r2c({2, -3}, r.data(), c.data(), {0});
         }},
        {"axes", [&] { va::c2r({4}, c.data(), r.data(), {}); }},
        {"axes",
         [&] {
             // Axis 1 is listed twice.
             va::c2r({4, 4}, c.data(), r.data(), {1, 1});
         }},
        {"axes", [&] { va::r2c({4}, r.data(), c.data(), {1}); }},
        {"shape[0]",
         [&] {
             va::r2c({0, 4}, r.data(), c.data(), {0});
         }},
        {"dir", [&] { va::c2c({4}, c.data(), c.data() + 8, {0}, vrexpp::direction(0)); }},
        {"flags", [&] { va::r2c({4}, r.data(), c.data(), {0}, va::options().with_flags(8)); }},
        {"threads", [&] { va::r2c({4}, r.data(), c.data(), {0}, va::options().with_threads(-2)); }},
        {"istrides",
         [&] {
             // One stride for a two-dimensional shape.
             va::r2c({4, 4}, r.data(), c.data(), {0}, {}, {1});
         }},
        {"in", [&] { va::r2c({4}, nullptr, c.data(), {0}); }},
        {"out", [&] { va::c2r({4}, c.data(), nullptr, {0}); }},
        {"overlap", [&] { va::c2c({8}, c.data(), c.data() + 1, {0}, vrexpp::direction::forward); }},
        {"out", [&] {
             // Containers carry their length, so an output that is too long is refused as well: 16
             // values where 16 / 2 + 1 = 9 belong.
             std::vector<double> in(16);
             cvec out(16);  // should be 9
             va::r2c({16}, in, out, {0});
         }}};
    for (const row &rw : rows) {
        try {
            rw.call();
            // Not fatal, so the remaining rows still run.
            ADD_FAILURE() << "not refused: " << rw.names;
        } catch (const std::invalid_argument &e) {
            const std::string what = e.what();
            // With start position 0, rfind can match only at the beginning, which makes this a
            // prefix test.
            EXPECT_EQ(what.rfind("vrexpp::array::", 0), 0u) << what;
            EXPECT_NE(what.find(rw.names), std::string::npos) << rw.names << " in: " << what;
        }
    }
}

}  // namespace
