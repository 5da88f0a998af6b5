// The compiled part of the vrex Python package: thin entry points from NumPy
// arrays to the array layer (vrex_array.h). Argument handling with NumPy's
// semantics lives in Python (vrex/fft.py); this module only checks what it
// must to never hand the layer an array it cannot describe, and releases the
// GIL while transforming.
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

namespace py = pybind11;

namespace {

// NumPy allows at most 32 dimensions (64 in newer releases).
constexpr int kMaxRank = 64;

enum class Kind { real, complex };

// Shape and element strides of an array, as the array layer takes them.
struct Layout {
    int rank = 0;
    ptrdiff_t shape[kMaxRank];
    ptrdiff_t strides[kMaxRank];
};

bool has_kind(const py::array &a, Kind kind) {
    const int num = a.dtype().num();
    return kind == Kind::complex ? num == py::detail::npy_api::NPY_CDOUBLE_
                                 : num == py::detail::npy_api::NPY_DOUBLE_;
}

// Fills `layout` from `a`. False when the array's strides are not whole
// elements or its data are not aligned for doubles: the caller then passes a
// contiguous copy.
bool describe(const py::array &a, Layout &layout) {
    const ptrdiff_t item = static_cast<ptrdiff_t>(a.itemsize());
    if (reinterpret_cast<std::uintptr_t>(a.data()) % alignof(double) != 0) return false;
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

void check_output(const py::array &out, Kind kind) {
    if (!has_kind(out, kind)) throw py::type_error("output array of the wrong dtype");
    if (!out.writeable()) throw py::value_error("output array is read-only");
}

void check_status(int status) {
    if (status == 0) return;
    if (vrex_array_last_error() == VREX_ARRAY_ERROR_MEMORY)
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

// Checks the dtypes, the layouts and the axes. False when the input's layout
// cannot be passed by strides (the caller retries with a copy).
bool prepare(const py::array &in, py::array &out, const py::tuple &axes, Kind in_kind,
             const char *in_dtype, Kind out_kind, Call &call) {
    if (!has_kind(in, in_kind)) throw py::type_error(std::string("input must be ") + in_dtype);
    check_output(out, out_kind);
    if (!describe(in, call.in)) return false;
    if (!describe(out, call.out)) throw py::value_error("output array layout not supported");
    call.naxes = read_axes(axes, call.in.rank, call.axes);
    return true;
}

// Runs one transform of the array layer without the GIL.
template <class Transform>
void run_unlocked(Transform transform) {
    int status;
    {
        py::gil_scoped_release unlocked;
        status = transform();
    }
    check_status(status);
}

// Each entry point returns true when it transformed, false when the input's
// layout cannot be passed by strides (the caller retries with a copy).
bool c2c(const py::array &in, py::array &out, const py::tuple &axes, bool forward, double scale,
         int flags, int nthreads) {
    Call c;
    if (!prepare(in, out, axes, Kind::complex, "complex128", Kind::complex, c)) return false;
    check_shapes(c.in, c.out, -1);
    const auto *src = static_cast<const vrex_complex *>(in.data());
    auto *dst = static_cast<vrex_complex *>(out.mutable_data());
    const int dir = forward ? VREX_DIR_FORWARD : VREX_DIR_BACKWARD;
    run_unlocked([&] {
        return vrex_array_c2c(c.in.rank, c.in.shape, src, c.in.strides, dst, c.out.strides, c.naxes,
                              c.axes, dir, scale, flags, nthreads);
    });
    return true;
}

bool r2c(const py::array &in, py::array &out, const py::tuple &axes, double scale, int flags,
         int nthreads) {
    Call c;
    if (!prepare(in, out, axes, Kind::real, "float64", Kind::complex, c)) return false;
    check_shapes(c.in, c.out, c.axes[c.naxes - 1]);
    const auto *src = static_cast<const double *>(in.data());
    auto *dst = static_cast<vrex_complex *>(out.mutable_data());
    run_unlocked([&] {
        return vrex_array_r2c(c.in.rank, c.in.shape, src, c.in.strides, dst, c.out.strides, c.naxes,
                              c.axes, scale, flags, nthreads);
    });
    return true;
}

bool c2r(const py::array &in, py::array &out, const py::tuple &axes, double scale, int flags,
         int nthreads) {
    Call c;
    if (!prepare(in, out, axes, Kind::complex, "complex128", Kind::real, c)) return false;
    check_shapes(c.out, c.in, c.axes[c.naxes - 1]);
    const auto *src = static_cast<const vrex_complex *>(in.data());
    auto *dst = static_cast<double *>(out.mutable_data());
    // The real array's shape is the output's.
    run_unlocked([&] {
        return vrex_array_c2r(c.out.rank, c.out.shape, src, c.in.strides, dst, c.out.strides,
                              c.naxes, c.axes, scale, flags, nthreads);
    });
    return true;
}

// Real-to-real transforms: kinds[i] (VREX_DCT1 ... VREX_DHT) along axes[i].
bool r2r(const py::array &in, py::array &out, const py::tuple &axes, const py::tuple &kinds,
         double scale, int flags, int nthreads) {
    Call c;
    if (!prepare(in, out, axes, Kind::real, "float64", Kind::real, c)) return false;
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
    const auto *src = static_cast<const double *>(in.data());
    auto *dst = static_cast<double *>(out.mutable_data());
    run_unlocked([&] {
        return vrex_array_r2r(c.in.rank, c.in.shape, src, c.in.strides, dst, c.out.strides, c.naxes,
                              c.axes, k, scale, flags, nthreads);
    });
    return true;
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

// The common call of fft, ifft, rfft and irfft, handled here in full: an
// exact ndarray of the working dtype (native byte order, aligned, strides of
// whole elements), an int axis in range, n None or not changing the input's
// length, a valid norm, workers None or positive, planner "estimate" or
// "measure". Anything else returns None and the Python code handles the
// call (conversions, cropping, padding and every error).
py::object fast_1d(py::handle a, py::handle n, py::handle axis, py::handle norm, int op,
                   py::handle workers, py::handle planner) {
    auto &api = py::detail::npy_api::get();
    if (Py_TYPE(a.ptr()) != api.PyArray_Type_) return py::none();
    const auto *proxy = py::detail::array_proxy(a.ptr());
    const auto *descr = py::detail::array_descriptor_proxy(proxy->descr);
    const bool real_input = op == kRfft;
    if (descr->type_num !=
            (real_input ? py::detail::npy_api::NPY_DOUBLE_ : py::detail::npy_api::NPY_CDOUBLE_) ||
        descr->byteorder == '>')
        return py::none();
    const int rank = proxy->nd;
    long ax;
    if (rank < 1 || rank > kMaxRank || !read_int(axis, ax) || ax < -rank || ax >= rank)
        return py::none();
    if (ax < 0) ax += rank;
    const ptrdiff_t m = proxy->dimensions[ax];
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
    py::array in = py::reinterpret_borrow<py::array>(a);
    Layout li;
    if (!describe(in, li)) return py::none();

    ptrdiff_t dims[kMaxRank];
    bool empty = false;
    for (int d = 0; d < rank; ++d) {
        dims[d] = li.shape[d];
        empty = empty || dims[d] == 0;
    }
    dims[ax] = op == kRfft ? length / 2 + 1 : length;
    const int out_type =
        op == kIrfft ? py::detail::npy_api::NPY_DOUBLE_ : py::detail::npy_api::NPY_CDOUBLE_;
    auto out = py::reinterpret_steal<py::array>(
        api.PyArray_NewFromDescr_(api.PyArray_Type_, api.PyArray_DescrFromType_(out_type), rank,
                                  dims, nullptr, nullptr, 0, nullptr));
    if (!out) throw py::error_already_set();
    if (empty) return std::move(out);
    Layout lo;
    describe(out, lo);

    // numpy.fft's normalisations: backward scales the inverse by 1/n,
    // forward the forward transform, ortho both by 1/sqrt(n).
    const bool forward = op == kFft || op == kRfft;
    const double n_points = static_cast<double>(length);
    const double scale = mode == 1                ? 1.0 / std::sqrt(n_points)
                         : (mode == 2) == forward ? 1.0 / n_points
                                                  : 1.0;
    const int one_axis[1] = {static_cast<int>(ax)};
    const int threads = static_cast<int>(std::min<long>(nthreads, 1 << 20));
    int status;
    {
        py::gil_scoped_release unlocked;
        switch (op) {
            case kFft:
            case kIfft:
                status = vrex_array_c2c(
                    rank, li.shape, static_cast<const vrex_complex *>(in.data()), li.strides,
                    static_cast<vrex_complex *>(out.mutable_data()), lo.strides, 1, one_axis,
                    forward ? VREX_DIR_FORWARD : VREX_DIR_BACKWARD, scale, flags, threads);
                break;
            case kRfft:
                status = vrex_array_r2c(rank, li.shape, static_cast<const double *>(in.data()),
                                        li.strides, static_cast<vrex_complex *>(out.mutable_data()),
                                        lo.strides, 1, one_axis, scale, flags, threads);
                break;
            default:
                status =
                    vrex_array_c2r(rank, lo.shape, static_cast<const vrex_complex *>(in.data()),
                                   li.strides, static_cast<double *>(out.mutable_data()),
                                   lo.strides, 1, one_axis, scale, flags, threads);
                break;
        }
    }
    check_status(status);
    return std::move(out);
}

// The common call of dct, idct, dst and idst (variant 0 ... 3), handled here
// in full: an exact float64 ndarray (native byte order, aligned, strides of
// whole elements, no extent 0), type an int 1 ... 4, an int axis in range,
// n None or the axis's length, a valid norm, workers None or positive, and
// orthogonalize False (or None without norm="ortho"). Anything else
// returns None and the Python code handles the call.
py::object fast_r2r(py::handle a, py::handle type, py::handle n, py::handle axis, py::handle norm,
                    py::handle workers, py::handle orthogonalize, int variant) {
    auto &api = py::detail::npy_api::get();
    if (Py_TYPE(a.ptr()) != api.PyArray_Type_) return py::none();
    const auto *proxy = py::detail::array_proxy(a.ptr());
    const auto *descr = py::detail::array_descriptor_proxy(proxy->descr);
    if (descr->type_num != py::detail::npy_api::NPY_DOUBLE_ || descr->byteorder == '>')
        return py::none();
    long t, ax;
    const int rank = proxy->nd;
    if (!read_int(type, t) || t < 1 || t > 4 || rank < 1 || rank > kMaxRank ||
        !read_int(axis, ax) || ax < -rank || ax >= rank)
        return py::none();
    if (ax < 0) ax += rank;
    const ptrdiff_t length = proxy->dimensions[ax];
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
    py::array in = py::reinterpret_borrow<py::array>(a);
    Layout li;
    if (!describe(in, li)) return py::none();
    for (int d = 0; d < rank; ++d)
        if (li.shape[d] == 0) return py::none();
    auto out = py::reinterpret_steal<py::array>(api.PyArray_NewFromDescr_(
        api.PyArray_Type_, api.PyArray_DescrFromType_(py::detail::npy_api::NPY_DOUBLE_), rank,
        li.shape, nullptr, nullptr, 0, nullptr));
    if (!out) throw py::error_already_set();
    Layout lo;
    describe(out, lo);
    // scipy.fft's normalisations with N = 2(n-1) (DCT-I), 2(n+1) (DST-I), 2n.
    const double size = kind == VREX_DCT1   ? 2.0 * static_cast<double>(length - 1)
                        : kind == VREX_DST1 ? 2.0 * static_cast<double>(length + 1)
                                            : 2.0 * static_cast<double>(length);
    const double scale = mode == 1                 ? 1.0 / std::sqrt(size)
                         : (mode == 2) == !inverse ? 1.0 / size
                                                   : 1.0;
    const int one_axis[1] = {static_cast<int>(ax)};
    const int threads = static_cast<int>(std::min<long>(nthreads, 1 << 20));
    int status;
    {
        py::gil_scoped_release unlocked;
        status = vrex_array_r2r(rank, li.shape, static_cast<const double *>(in.data()), li.strides,
                                static_cast<double *>(out.mutable_data()), lo.strides, 1, one_axis,
                                &kind, scale, 0, threads);
    }
    check_status(status);
    return std::move(out);
}

std::string export_wisdom() {
    char *text;
    {
        py::gil_scoped_release unlocked;
        text = vrex_array_export_wisdom();
    }
    if (text == nullptr) throw std::bad_alloc();
    std::string result(text);
    vrex_free(text);
    return result;
}

bool import_wisdom(const std::string &text) {
    if (text.find('\0') != std::string::npos) return false;
    py::gil_scoped_release unlocked;
    return vrex_array_import_wisdom(text.c_str()) == 0;
}

}  // namespace

PYBIND11_MODULE(_vrex, m) {
    m.doc() = "Entry points of the vrex array layer for NumPy arrays.";
    m.attr("BY_MEASUREMENT") = VREX_BY_MEASUREMENT;
    m.attr("CONSULT_WISDOM") = VREX_CONSULT_WISDOM;
    m.attr("QUICK") = VREX_ARRAY_QUICK;
    m.attr("version") = vrex_version;
    m.def("c2c", &c2c, py::arg("x"), py::arg("out"), py::arg("axes"), py::arg("forward"),
          py::arg("scale"), py::arg("flags"), py::arg("nthreads"),
          "Complex transform of x along axes into out; False when x needs a contiguous copy.");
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
          py::arg("op"), py::arg("workers"), py::arg("planner"),
          "fft (0), ifft (1), rfft (2) or irfft (3) of a common call, or None.");
    m.def("fast_r2r", &fast_r2r, py::arg("a"), py::arg("type"), py::arg("n"), py::arg("axis"),
          py::arg("norm"), py::arg("workers"), py::arg("orthogonalize"), py::arg("variant"),
          "dct (0), idct (1), dst (2) or idst (3) of a common call, or None.");
    m.def("export_wisdom", &export_wisdom, "The wisdom text of the planner's store.");
    m.def("import_wisdom", &import_wisdom, py::arg("text"),
          "Reads wisdom text; False when it is malformed.");
    m.def(
        "forget_wisdom", [] { vrex_array_forget_wisdom(); },
        "Discards all remembered planner decisions.");
    m.def(
        "forget_plans", [] { vrex_array_forget_plans(); }, "Empties the plan cache.");
}
