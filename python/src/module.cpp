// The compiled part of the vrex Python package: thin entry points from NumPy
// arrays to the array layers of both precisions (vrex_array.h for float64 and
// complex128 data, vrexf_array.h for float32 and complex64). Argument handling
// with NumPy's semantics lives in Python (vrex/fft.py); this module only
// checks what it must to never hand a layer an array it cannot describe, and
// releases the GIL while transforming. Every entry point is one template over
// the precision, chosen by the input's dtype. Built without the
// single-precision layer (VREX_PYTHON_SINGLE undefined), the module takes
// float64 and complex128 data only and says so in its attribute `single`.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <new>
#include <string>

#include "vrex.h"
#include "vrex_array.h"
#ifdef VREX_PYTHON_SINGLE
#include "vrexf.h"
#include "vrexf_array.h"
#endif

namespace py = pybind11;

namespace {

using npy = py::detail::npy_api;

// NumPy allows at most 32 dimensions (64 in newer releases).
constexpr int kMaxRank = 64;

// The array layer of one precision: its element types, NumPy's numbers of
// those types, and its functions.
template <class Real>
struct Layer;

template <>
struct Layer<double> {
    using complex = vrex_complex;
    static constexpr int real_type = npy::NPY_DOUBLE_, complex_type = npy::NPY_CDOUBLE_;
    static constexpr auto c2c = vrex_array_c2c;
    static constexpr auto r2c = vrex_array_r2c;
    static constexpr auto c2r = vrex_array_c2r;
    static constexpr auto r2r = vrex_array_r2r;
    static bool out_of_memory() { return vrex_array_last_error() == VREX_ARRAY_ERROR_MEMORY; }
};

#ifdef VREX_PYTHON_SINGLE
template <>
struct Layer<float> {
    using complex = vrexf_complex;
    static constexpr int real_type = npy::NPY_FLOAT_, complex_type = npy::NPY_CFLOAT_;
    static constexpr auto c2c = vrexf_array_c2c;
    static constexpr auto r2c = vrexf_array_r2c;
    static constexpr auto c2r = vrexf_array_c2r;
    static constexpr auto r2r = vrexf_array_r2r;
    static bool out_of_memory() { return vrexf_array_last_error() == VREXF_ARRAY_ERROR_MEMORY; }
};
constexpr bool kSingle = true;
#else
constexpr bool kSingle = false;
#endif

// The dtype number of an array.
int type_of(const py::array &a) { return a.dtype().num(); }

// Shape and element strides of an array, as the array layer takes them.
struct Layout {
    int rank = 0;
    ptrdiff_t shape[kMaxRank];
    ptrdiff_t strides[kMaxRank];
};

// Fills `layout` from `a`, an array of elements of type Real or complex
// Real. False when the array's strides are not whole elements or its data
// are not aligned for Real: the caller then passes a contiguous copy.
template <class Real>
bool describe(const py::array &a, Layout &layout) {
    const ptrdiff_t item = static_cast<ptrdiff_t>(a.itemsize());
    if (reinterpret_cast<std::uintptr_t>(a.data()) % alignof(Real) != 0) return false;
    const auto rank = a.ndim();
    if (rank < 1 || rank > kMaxRank) throw py::value_error("arrays must have 1 to 64 dimensions");
    layout.rank = static_cast<int>(rank);
    for (py::ssize_t d = 0; d < rank; ++d) {
        const ptrdiff_t stride = static_cast<ptrdiff_t>(a.strides()[d]);
        if (stride % item != 0) return false;
        layout.shape[d] = static_cast<ptrdiff_t>(a.shape()[d]);
        layout.strides[d] = stride / item;
    }
    return true;
}

// Reads the transformed axes; each is checked against the rank by the layer
// as well, but a wrong value must not reach it unchecked.
int read_axes(const py::tuple &axes, int rank, int *out) {
    const auto count = static_cast<py::ssize_t>(axes.size());
    if (count < 1 || count > rank) throw py::value_error("axes must list 1 ... ndim axes");
    for (py::ssize_t i = 0; i < count; ++i) {
        const long axis = PyLong_AsLong(axes[i].ptr());
        if (axis == -1 && PyErr_Occurred()) throw py::error_already_set();
        if (axis < 0 || axis >= rank) throw py::value_error("axis out of range");
        out[i] = static_cast<int>(axis);
    }
    return static_cast<int>(count);
}

template <class Real>
void check_status(int status) {
    if (status == 0) return;
    if (Layer<Real>::out_of_memory())
        throw std::bad_alloc();  // MemoryError, as numpy raises when memory runs out
    throw py::value_error("vrex refused the transform (arguments out of range)");
}

// The complex array's shape must be the real one's with n/2+1 along the last
// transformed axis `half_axis` (for c2c, -1: equal shapes).
void check_shapes(const Layout &real, const Layout &complex, int half_axis) {
    if (real.rank != complex.rank) throw py::value_error("input and output ranks differ");
    for (int d = 0; d < real.rank; ++d) {
        const ptrdiff_t expected = d == half_axis ? real.shape[d] / 2 + 1 : real.shape[d];
        if (complex.shape[d] != expected)
            throw py::value_error("input and output shapes do not match");
    }
}

// The checked arguments of one call: both layouts and the axes.
struct Call {
    Layout in, out;
    int axes[kMaxRank];
    int naxes = 0;
};

// Checks the output's dtype (`out_type`, of the input's precision), the
// layouts and the axes. False when the input's layout cannot be passed by
// strides (the caller retries with a copy).
template <class Real>
bool prepare(const py::array &in, py::array &out, const py::tuple &axes, int out_type, Call &call) {
    if (type_of(out) != out_type) throw py::type_error("output array of the wrong dtype");
    if (!out.writeable()) throw py::value_error("output array is read-only");
    if (!describe<Real>(in, call.in)) return false;
    if (!describe<Real>(out, call.out)) throw py::value_error("output array layout not supported");
    call.naxes = read_axes(axes, call.in.rank, call.axes);
    return true;
}

// Runs one transform of the array layer without the GIL.
template <class Real, class Transform>
void run_unlocked(Transform transform) {
    int status;
    {
        py::gil_scoped_release unlocked;
        status = transform();
    }
    check_status<Real>(status);
}

// Each entry point returns true when it transformed, false when the input's
// layout cannot be passed by strides (the caller retries with a copy).
template <class Real>
bool c2c_in(const py::array &in, py::array &out, const py::tuple &axes, bool forward, double scale,
            int flags, int nthreads) {
    using L = Layer<Real>;
    Call c;
    if (!prepare<Real>(in, out, axes, L::complex_type, c)) return false;
    check_shapes(c.in, c.out, -1);
    const auto *src = static_cast<const typename L::complex *>(in.data());
    auto *dst = static_cast<typename L::complex *>(out.mutable_data());
    const int dir = forward ? VREX_DIR_FORWARD : VREX_DIR_BACKWARD;
    run_unlocked<Real>([&] {
        return L::c2c(c.in.rank, c.in.shape, src, c.in.strides, dst, c.out.strides, c.naxes, c.axes,
                      dir, scale, flags, nthreads);
    });
    return true;
}

template <class Real>
bool r2c_in(const py::array &in, py::array &out, const py::tuple &axes, double scale, int flags,
            int nthreads) {
    using L = Layer<Real>;
    Call c;
    if (!prepare<Real>(in, out, axes, L::complex_type, c)) return false;
    check_shapes(c.in, c.out, c.axes[c.naxes - 1]);
    const auto *src = static_cast<const Real *>(in.data());
    auto *dst = static_cast<typename L::complex *>(out.mutable_data());
    run_unlocked<Real>([&] {
        return L::r2c(c.in.rank, c.in.shape, src, c.in.strides, dst, c.out.strides, c.naxes, c.axes,
                      scale, flags, nthreads);
    });
    return true;
}

template <class Real>
bool c2r_in(const py::array &in, py::array &out, const py::tuple &axes, double scale, int flags,
            int nthreads) {
    using L = Layer<Real>;
    Call c;
    if (!prepare<Real>(in, out, axes, L::real_type, c)) return false;
    check_shapes(c.out, c.in, c.axes[c.naxes - 1]);
    const auto *src = static_cast<const typename L::complex *>(in.data());
    auto *dst = static_cast<Real *>(out.mutable_data());
    // The real array's shape is the output's.
    run_unlocked<Real>([&] {
        return L::c2r(c.out.rank, c.out.shape, src, c.in.strides, dst, c.out.strides, c.naxes,
                      c.axes, scale, flags, nthreads);
    });
    return true;
}

template <class Real>
bool r2r_in(const py::array &in, py::array &out, const py::tuple &axes, const py::tuple &kinds,
            double scale, int flags, int nthreads) {
    using L = Layer<Real>;
    Call c;
    if (!prepare<Real>(in, out, axes, L::real_type, c)) return false;
    check_shapes(c.in, c.out, -1);
    if (static_cast<int>(kinds.size()) != c.naxes)
        throw py::value_error("kinds and axes have different lengths");
    int k[kMaxRank];
    for (int i = 0; i < c.naxes; ++i) {
        const long v = PyLong_AsLong(kinds[i].ptr());
        if (v == -1 && PyErr_Occurred()) throw py::error_already_set();
        if (v < VREX_DCT1 || v > VREX_DHT) throw py::value_error("not a real-to-real kind");
        k[i] = static_cast<int>(v);
    }
    const auto *src = static_cast<const Real *>(in.data());
    auto *dst = static_cast<Real *>(out.mutable_data());
    run_unlocked<Real>([&] {
        return L::r2r(c.in.rank, c.in.shape, src, c.in.strides, dst, c.out.strides, c.naxes, c.axes,
                      k, scale, flags, nthreads);
    });
    return true;
}

// Calls `f` with a value of the input's real type: double when `is_double`,
// float otherwise (only reached in a build with the single-precision layer).
template <class F>
auto by_precision([[maybe_unused]] bool is_double, F f) {
#ifdef VREX_PYTHON_SINGLE
    if (!is_double) return f(float{});
#endif
    return f(double{});
}

// Whether an input whose dtype must be `double_type` (or its single twin
// `single_type`) is double; a TypeError names the dtypes this build takes.
bool is_double(const py::array &in, int double_type, int single_type, const char *names) {
    const int type = type_of(in);
    if (type == double_type) return true;
    if (kSingle && type == single_type) return false;
    throw py::type_error(std::string("input must be ") + names);
}

const char *const kComplexNames = kSingle ? "complex128 or complex64" : "complex128";
const char *const kRealNames = kSingle ? "float64 or float32" : "float64";

bool c2c(const py::array &in, py::array &out, const py::tuple &axes, bool forward, double scale,
         int flags, int nthreads) {
    return by_precision(
        is_double(in, npy::NPY_CDOUBLE_, npy::NPY_CFLOAT_, kComplexNames), [&](auto real) {
            return c2c_in<decltype(real)>(in, out, axes, forward, scale, flags, nthreads);
        });
}

bool r2c(const py::array &in, py::array &out, const py::tuple &axes, double scale, int flags,
         int nthreads) {
    return by_precision(
        is_double(in, npy::NPY_DOUBLE_, npy::NPY_FLOAT_, kRealNames),
        [&](auto real) { return r2c_in<decltype(real)>(in, out, axes, scale, flags, nthreads); });
}

bool c2r(const py::array &in, py::array &out, const py::tuple &axes, double scale, int flags,
         int nthreads) {
    return by_precision(
        is_double(in, npy::NPY_CDOUBLE_, npy::NPY_CFLOAT_, kComplexNames),
        [&](auto real) { return c2r_in<decltype(real)>(in, out, axes, scale, flags, nthreads); });
}

// Real-to-real transforms: kinds[i] (VREX_DCT1 ... VREX_DHT) along axes[i].
bool r2r(const py::array &in, py::array &out, const py::tuple &axes, const py::tuple &kinds,
         double scale, int flags, int nthreads) {
    return by_precision(
        is_double(in, npy::NPY_DOUBLE_, npy::NPY_FLOAT_, kRealNames), [&](auto real) {
            return r2r_in<decltype(real)>(in, out, axes, kinds, scale, flags, nthreads);
        });
}

// The one-dimensional transforms vrex.fft's fast path serves.
enum Op { kFft = 0, kIfft = 1, kRfft = 2, kIrfft = 3 };

bool read_int(py::handle h, long &value) {
    if (!PyLong_CheckExact(h.ptr())) return false;
    int overflow = 0;
    value = PyLong_AsLongAndOverflow(h.ptr(), &overflow);
    return overflow == 0 && !(value == -1 && PyErr_Occurred());
}

// norm: 0 backward (None), 1 ortho, 2 forward; -1 for anything else.
int read_norm(py::handle h) {
    if (h.is_none()) return 0;
    if (!PyUnicode_CheckExact(h.ptr())) return -1;
    if (PyUnicode_CompareWithASCIIString(h.ptr(), "backward") == 0) return 0;
    if (PyUnicode_CompareWithASCIIString(h.ptr(), "ortho") == 0) return 1;
    if (PyUnicode_CompareWithASCIIString(h.ptr(), "forward") == 0) return 2;
    return -1;
}

// The precision of an exact ndarray `a` (native byte order) of the dtype
// `double_type`, or with `single` of its single twin `single_type`: 1 for
// double, 0 for single, -1 for anything else.
int fast_precision(py::handle a, int double_type, int single_type, bool single) {
    auto &api = npy::get();
    if (Py_TYPE(a.ptr()) != api.PyArray_Type_) return -1;
    const auto *descr = py::detail::array_descriptor_proxy(py::detail::array_proxy(a.ptr())->descr);
    if (descr->byteorder == '>') return -1;
    if (descr->type_num == double_type) return 1;
    return kSingle && single && descr->type_num == single_type ? 0 : -1;
}

// A new array of dtype `type` and the given shape (C order).
py::array new_array(int type, int rank, ptrdiff_t *dims) {
    auto &api = npy::get();
    auto out = py::reinterpret_steal<py::array>(
        api.PyArray_NewFromDescr_(api.PyArray_Type_, api.PyArray_DescrFromType_(type), rank, dims,
                                  nullptr, nullptr, 0, nullptr));
    if (!out) throw py::error_already_set();
    return out;
}

// The transform of fast_1d in precision Real, into a new array; None when
// the input's layout cannot be passed by strides.
template <class Real>
py::object transform_1d(const py::array &in, int op, int ax, ptrdiff_t length, int mode, int flags,
                        int threads) {
    using L = Layer<Real>;
    Layout li;
    if (!describe<Real>(in, li)) return py::none();
    const int rank = li.rank;
    ptrdiff_t dims[kMaxRank];
    bool empty = false;
    for (int d = 0; d < rank; ++d) {
        dims[d] = li.shape[d];
        empty = empty || dims[d] == 0;
    }
    dims[ax] = op == kRfft ? length / 2 + 1 : length;
    py::array out = new_array(op == kIrfft ? L::real_type : L::complex_type, rank, dims);
    if (empty) return std::move(out);
    Layout lo;
    describe<Real>(out, lo);

    // numpy.fft's normalisations: backward scales the inverse by 1/n,
    // forward the forward transform, ortho both by 1/sqrt(n).
    const bool forward = op == kFft || op == kRfft;
    const double n_points = static_cast<double>(length);
    const double scale = mode == 1                ? 1.0 / std::sqrt(n_points)
                         : (mode == 2) == forward ? 1.0 / n_points
                                                  : 1.0;
    const int one_axis[1] = {ax};
    using C = typename L::complex;
    int status;
    {
        py::gil_scoped_release unlocked;
        switch (op) {
            case kFft:
            case kIfft:
                status =
                    L::c2c(rank, li.shape, static_cast<const C *>(in.data()), li.strides,
                           static_cast<C *>(out.mutable_data()), lo.strides, 1, one_axis,
                           forward ? VREX_DIR_FORWARD : VREX_DIR_BACKWARD, scale, flags, threads);
                break;
            case kRfft:
                status = L::r2c(rank, li.shape, static_cast<const Real *>(in.data()), li.strides,
                                static_cast<C *>(out.mutable_data()), lo.strides, 1, one_axis,
                                scale, flags, threads);
                break;
            default:
                status = L::c2r(rank, lo.shape, static_cast<const C *>(in.data()), li.strides,
                                static_cast<Real *>(out.mutable_data()), lo.strides, 1, one_axis,
                                scale, flags, threads);
                break;
        }
    }
    check_status<Real>(status);
    return std::move(out);
}

// The common call of fft, ifft, rfft and irfft, handled here in full: an
// exact ndarray of the working dtype (float64 or complex128; with `single`
// also float32 or complex64, transformed in single precision; native byte
// order, aligned, strides of whole elements), an int axis in range, n None
// or not changing the input's length, a valid norm, workers None or
// positive, planner "estimate", "quick" or "measure". Anything else returns
// None and the Python code handles the call (conversions, cropping, padding
// and every error).
py::object fast_1d(py::handle a, py::handle n, py::handle axis, py::handle norm, int op,
                   py::handle workers, py::handle planner, bool single) {
    const bool real_input = op == kRfft;
    const int precision = real_input
                              ? fast_precision(a, npy::NPY_DOUBLE_, npy::NPY_FLOAT_, single)
                              : fast_precision(a, npy::NPY_CDOUBLE_, npy::NPY_CFLOAT_, single);
    if (precision < 0) return py::none();
    const int rank = py::detail::array_proxy(a.ptr())->nd;
    long ax;
    if (rank < 1 || rank > kMaxRank || !read_int(axis, ax) || ax < -rank || ax >= rank)
        return py::none();
    if (ax < 0) ax += rank;
    const ptrdiff_t m = py::detail::array_proxy(a.ptr())->dimensions[ax];
    ptrdiff_t length = op == kIrfft ? 2 * (m - 1) : m;
    if (!n.is_none()) {
        long given;
        if (!read_int(n, given)) return py::none();
        if (op == kIrfft ? given / 2 + 1 != m : given != m) return py::none();
        length = given;
    }
    if (length < 1) return py::none();
    const int mode = read_norm(norm);
    long nthreads = 1;
    if (mode < 0 || (!workers.is_none() && (!read_int(workers, nthreads) || nthreads < 1)))
        return py::none();
    int flags;
    if (!PyUnicode_CheckExact(planner.ptr())) return py::none();
    if (PyUnicode_CompareWithASCIIString(planner.ptr(), "estimate") == 0)
        flags = 0;
    else if (PyUnicode_CompareWithASCIIString(planner.ptr(), "measure") == 0)
        flags = VREX_BY_MEASUREMENT | VREX_CONSULT_WISDOM;
    else if (PyUnicode_CompareWithASCIIString(planner.ptr(), "quick") == 0)
        flags = VREX_ARRAY_QUICK | VREX_CONSULT_WISDOM;
    else
        return py::none();
    const py::array in = py::reinterpret_borrow<py::array>(a);
    const int threads = static_cast<int>(std::min<long>(nthreads, 1 << 20));
    return by_precision(precision == 1, [&](auto real) {
        return transform_1d<decltype(real)>(in, op, static_cast<int>(ax), length, mode, flags,
                                            threads);
    });
}

// The transform of fast_r2r in precision Real, into a new array; None when
// the input's layout cannot be passed by strides or has an extent 0.
template <class Real>
py::object transform_r2r(const py::array &in, int ax, int kind, double scale, int threads) {
    using L = Layer<Real>;
    Layout li;
    if (!describe<Real>(in, li)) return py::none();
    for (int d = 0; d < li.rank; ++d)
        if (li.shape[d] == 0) return py::none();
    py::array out = new_array(L::real_type, li.rank, li.shape);
    Layout lo;
    describe<Real>(out, lo);
    const int one_axis[1] = {ax};
    int status;
    {
        py::gil_scoped_release unlocked;
        status = L::r2r(li.rank, li.shape, static_cast<const Real *>(in.data()), li.strides,
                        static_cast<Real *>(out.mutable_data()), lo.strides, 1, one_axis, &kind,
                        scale, 0, threads);
    }
    check_status<Real>(status);
    return std::move(out);
}

// The common call of dct, idct, dst and idst (variant 0 ... 3), handled here
// in full: an exact float64 (or float32, transformed in single precision)
// ndarray (native byte order, aligned, strides of whole elements, no extent
// 0), type an int 1 ... 4, an int axis in range, n None or the axis's
// length, a valid norm, workers None or positive, and orthogonalize False
// (or None without norm="ortho"). Anything else returns None and the Python
// code handles the call.
py::object fast_r2r(py::handle a, py::handle type, py::handle n, py::handle axis, py::handle norm,
                    py::handle workers, py::handle orthogonalize, int variant) {
    const int precision = fast_precision(a, npy::NPY_DOUBLE_, npy::NPY_FLOAT_, true);
    if (precision < 0) return py::none();
    long t, ax;
    const int rank = py::detail::array_proxy(a.ptr())->nd;
    if (!read_int(type, t) || t < 1 || t > 4 || rank < 1 || rank > kMaxRank ||
        !read_int(axis, ax) || ax < -rank || ax >= rank)
        return py::none();
    if (ax < 0) ax += rank;
    const ptrdiff_t length = py::detail::array_proxy(a.ptr())->dimensions[ax];
    if (!n.is_none()) {
        long given;
        if (!read_int(n, given) || given != length) return py::none();
    }
    const int mode = read_norm(norm);
    long nthreads = 1;
    if (mode < 0 || (!workers.is_none() && (!read_int(workers, nthreads) || nthreads < 1)))
        return py::none();
    if (!(orthogonalize.is_none() ? mode != 1 : orthogonalize.ptr() == Py_False)) return py::none();
    const bool inverse = variant % 2 == 1, sine = variant >= 2;
    // The inverse of type 2 is type 3 and the other way round.
    const long kt = inverse && (t == 2 || t == 3) ? 5 - t : t;
    const int kind = static_cast<int>(sine ? kt + 4 : kt);
    if (kind == VREX_DCT1 && length < 2) return py::none();
    // scipy.fft's normalisations with N = 2(n-1) (DCT-I), 2(n+1) (DST-I), 2n.
    const double size = kind == VREX_DCT1   ? 2.0 * static_cast<double>(length - 1)
                        : kind == VREX_DST1 ? 2.0 * static_cast<double>(length + 1)
                                            : 2.0 * static_cast<double>(length);
    const double scale = mode == 1                 ? 1.0 / std::sqrt(size)
                         : (mode == 2) == !inverse ? 1.0 / size
                                                   : 1.0;
    const py::array in = py::reinterpret_borrow<py::array>(a);
    const int threads = static_cast<int>(std::min<long>(nthreads, 1 << 20));
    return by_precision(precision == 1, [&](auto real) {
        return transform_r2r<decltype(real)>(in, static_cast<int>(ax), kind, scale, threads);
    });
}

// The wisdom of one precision's store: its text, reading text, forgetting.
std::string export_wisdom(bool single) {
    char *text;
    {
        py::gil_scoped_release unlocked;
#ifdef VREX_PYTHON_SINGLE
        text = single ? vrexf_array_export_wisdom() : vrex_array_export_wisdom();
#else
        if (single) throw py::value_error("vrex was built without single precision");
        text = vrex_array_export_wisdom();
#endif
    }
    if (text == nullptr) throw std::bad_alloc();
    std::string result(text);
#ifdef VREX_PYTHON_SINGLE
    if (single) {
        vrexf_free(text);
        return result;
    }
#endif
    vrex_free(text);
    return result;
}

bool import_wisdom(const std::string &text, bool single) {
    if (text.find('\0') != std::string::npos) return false;
    py::gil_scoped_release unlocked;
#ifdef VREX_PYTHON_SINGLE
    if (single) return vrexf_array_import_wisdom(text.c_str()) == 0;
#else
    if (single) return false;
#endif
    return vrex_array_import_wisdom(text.c_str()) == 0;
}

void forget_wisdom() {
    vrex_array_forget_wisdom();
#ifdef VREX_PYTHON_SINGLE
    vrexf_array_forget_wisdom();
#endif
}

void forget_plans() {
    vrex_array_forget_plans();
#ifdef VREX_PYTHON_SINGLE
    vrexf_array_forget_plans();
#endif
}

}  // namespace

PYBIND11_MODULE(_vrex, m) {
    m.doc() = "Entry points of the vrex array layers for NumPy arrays.";
    m.attr("BY_MEASUREMENT") = VREX_BY_MEASUREMENT;
    m.attr("CONSULT_WISDOM") = VREX_CONSULT_WISDOM;
    m.attr("QUICK") = VREX_ARRAY_QUICK;
    m.attr("version") = vrex_version;
    m.attr("single") = kSingle;
    m.def("c2c", &c2c, py::arg("x"), py::arg("out"), py::arg("axes"), py::arg("forward"),
          py::arg("scale"), py::arg("flags"), py::arg("nthreads"),
          "Complex transform of x along axes into out (of x's dtype); False when x needs a "
          "contiguous copy.");
    m.def("r2c", &r2c, py::arg("x"), py::arg("out"), py::arg("axes"), py::arg("scale"),
          py::arg("flags"), py::arg("nthreads"),
          "Forward transform of real x along axes into out; False when x needs a copy.");
    m.def("c2r", &c2r, py::arg("x"), py::arg("out"), py::arg("axes"), py::arg("scale"),
          py::arg("flags"), py::arg("nthreads"),
          "Backward transform of Hermitian x to real out; False when x needs a copy.");
    m.def("r2r", &r2r, py::arg("x"), py::arg("out"), py::arg("axes"), py::arg("kinds"),
          py::arg("scale"), py::arg("flags"), py::arg("nthreads"),
          "Real-to-real transforms (kinds 1-9: DCT-I ... DST-IV, DHT) of real x along axes into "
          "out; False when x needs a copy.");
    m.def("fast_1d", &fast_1d, py::arg("a"), py::arg("n"), py::arg("axis"), py::arg("norm"),
          py::arg("op"), py::arg("workers"), py::arg("planner"), py::arg("single"),
          "fft (0), ifft (1), rfft (2) or irfft (3) of a common call, or None; with single, "
          "float32 and complex64 input too, in single precision.");
    m.def("fast_r2r", &fast_r2r, py::arg("a"), py::arg("type"), py::arg("n"), py::arg("axis"),
          py::arg("norm"), py::arg("workers"), py::arg("orthogonalize"), py::arg("variant"),
          "dct (0), idct (1), dst (2) or idst (3) of a common call, or None.");
    m.def("export_wisdom", &export_wisdom, py::arg("single"),
          "The wisdom text of the double (or single) precision planner's store.");
    m.def("import_wisdom", &import_wisdom, py::arg("text"), py::arg("single"),
          "Reads wisdom text into the double (or single) precision store; False when it is "
          "malformed.");
    m.def("forget_wisdom", &forget_wisdom,
          "Discards all remembered planner decisions of both precisions.");
    m.def("forget_plans", &forget_plans, "Empties the plan caches of both precisions.");
}
