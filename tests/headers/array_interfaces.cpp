// Compiled as C++ once for each way a program may include the array headers
// (VREX_ARRAY_HEADERS: 1 vrex_array.h alone, 2 vrexf_array.h alone, 3 both,
// double first, 4 both, single first): each C++ interface stands on its own,
// and every function of the precisions included is instantiated here.
#if VREX_ARRAY_HEADERS == 1
#include "vrex_array.h"
#elif VREX_ARRAY_HEADERS == 2
#include "vrexf_array.h"
#elif VREX_ARRAY_HEADERS == 3
#include "vrex_array.h"
#include "vrexf_array.h"
#else
#include "vrex_array.h"
#include "vrexf_array.h"
#endif

#include <complex>
#include <string>
#include <vector>

namespace {

// Every transform of the C++ interface on one real type, never called.
template <class Real>
[[maybe_unused]] void every_transform() {
    namespace va = vrexpp::array;
    const va::extents shape = {4, 6};
    std::vector<Real> x(24), y(24);
    std::vector<std::complex<Real>> c(24), d(24), h(4 * 4);
    va::c2c(shape, c.data(), d.data(), {0, 1}, vrexpp::direction::forward);
    va::c2c(shape, c, d, {0, 1}, vrexpp::direction::backward, va::options().with_threads(2));
    va::r2c(shape, x.data(), h.data(), {0, 1});
    va::r2c(shape, x, h, {0, 1});
    va::c2r(shape, h.data(), x.data(), {0, 1});
    va::c2r(shape, h, x, {0, 1}, va::options().with_scale(0.5));
    va::r2r(shape, x.data(), y.data(), {1}, {va::r2r_kind::dct2});
    va::r2r(shape, x, y, {0}, {va::r2r_kind::dht});
}

}  // namespace

#if VREX_ARRAY_HEADERS != 2
[[maybe_unused]] static const auto vrex_array_double_instantiated = &every_transform<double>;
[[maybe_unused]] static std::string vrex_array_header_check_double() {
    vrexpp::array::import_wisdom(vrexpp::array::export_wisdom());
    vrexpp::array::forget_plans();
    return vrexpp::array::export_wisdom();
}
#endif
#if VREX_ARRAY_HEADERS != 1
[[maybe_unused]] static const auto vrex_array_single_instantiated = &every_transform<float>;
[[maybe_unused]] static std::string vrex_array_header_check_single() {
    vrexpp::array::single::import_wisdom(vrexpp::array::single::export_wisdom());
    vrexpp::array::single::forget_plans();
    return vrexpp::array::single::export_wisdom();
}
#endif
