// The array layer (vrex_array.h) against peer libraries and against the core:
// real transforms of one dimension, N-D transforms, threads and the cost of a
// call through the layer.
//
//   vrex_array_compare [--quick] [--only TEXT] [--wisdom FILE] [--csv FILE]
//
// --only keeps the cases whose name (section and case, as in the accuracy
// table) contains TEXT: for profiling one case.
//
// Peers, through their public interfaces only: GSL's real transforms
// (gsl_fft_real_transform / gsl_fft_halfcomplex_backward with wavetables, and
// the radix-2 ones for powers of two), Eigen::FFT<double> with HalfSpectrum and
// Unscaled, KissFFT's C++ template kissfft<double> (transform_real; its N-D
// transforms by the same row-column code that vrex_compare uses), and KissFFT's
// C library (kiss_fftr, kiss_fftri, kiss_fftnd, kiss_fftndr), which the
// distribution builds for float only: those columns ("kiss-f32") are single
// precision, checked with a single-precision tolerance and shown for
// information beside the double-precision peers.
//
// Every case is first run once by every library on the same input; each output
// is checked against a long-double reference and against vrex's, and the
// outputs of every thread count must be bitwise those of one thread; any
// failure ends the program with status 1 before a single time is taken. Then
// every library is timed with the same loop as vrex_compare: batches of at
// least 20 ms, five rounds, libraries in turn, the best batch kept.
//
// Gflops-eq = 5 N log2(M) / ns for complex data and 2.5 N log2(M) / ns for
// real data, N all points of the (real or complex) array, M the points of one
// transform (the product of the transformed extents).
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include "bench_common.h"
#include "reference.h"
#include "vrex.h"
#include "vrex_array.h"

#ifdef VREX_BENCH_HAVE_KISSFFT
#include <kissfft.hh>
#endif
#ifdef VREX_BENCH_HAVE_KISSFFT_C
#include <kiss_fft.h>
#include <kiss_fftnd.h>
#include <kiss_fftndr.h>
#include <kiss_fftr.h>
#endif
#ifdef VREX_BENCH_HAVE_GSL
#include <gsl/gsl_errno.h>
#include <gsl/gsl_fft_halfcomplex.h>
#include <gsl/gsl_fft_real.h>
#include <gsl/gsl_version.h>
#endif
#ifdef VREX_BENCH_HAVE_EIGEN
#include <unsupported/Eigen/FFT>
#endif

#ifndef VREX_BENCH_BUILD_TYPE
#define VREX_BENCH_BUILD_TYPE "unknown"
#endif
#ifndef VREX_BENCH_CXX_FLAGS
#define VREX_BENCH_CXX_FLAGS "unknown"
#endif

namespace {

using namespace bench;
static_assert(sizeof(cplx) == sizeof(vrex_complex), "vrex_complex and std::complex differ");

constexpr double kMinBatchSeconds = 0.020;
constexpr double kCalibrationTarget = 0.025;
constexpr int kRounds = 5;
constexpr double kAgreement = 1e-12;      // rms relative error allowed to vrex and the core
constexpr double kAgreementPeer = 1e-9;   // to a double-precision peer (see tolerance())
constexpr double kAgreementFloat = 2e-5;  // to the single-precision peer
constexpr int kLinesPerGroup = 8;         // lines gathered at once by the row-column peers
constexpr int kEstimate = VREX_BY_ESTIMATE;
constexpr int kMeasure = VREX_BY_MEASUREMENT | VREX_CONSULT_WISDOM;

[[noreturn]] void fail(const std::string &what) {
    std::fprintf(stderr, "vrex_array_compare: %s\n", what.c_str());
    std::exit(1);
}

vrex_complex *as_vrex(cplx *p) { return reinterpret_cast<vrex_complex *>(p); }

// A 64-byte aligned array.
template <typename T>
class Buffer {
public:
    Buffer() = default;
    explicit Buffer(size_t n) : n_(n) {
        const size_t bytes = std::max<size_t>(64, (n * sizeof(T) + 63) / 64 * 64);
        p_ = static_cast<T *>(std::aligned_alloc(64, bytes));
        if (!p_) fail("out of memory");
    }
    ~Buffer() { std::free(p_); }
    Buffer(const Buffer &) = delete;
    Buffer &operator=(const Buffer &) = delete;
    Buffer(Buffer &&o) noexcept : p_(o.p_), n_(o.n_) { o.p_ = nullptr, o.n_ = 0; }
    Buffer &operator=(Buffer &&o) noexcept {
        std::swap(p_, o.p_);
        std::swap(n_, o.n_);
        return *this;
    }
    T *data() { return p_; }
    const T *data() const { return p_; }
    size_t size() const { return n_; }
    void fill(T v) { std::fill(p_, p_ + n_, v); }

private:
    T *p_ = nullptr;
    size_t n_ = 0;
};

// ---- What is transformed -----------------------------------------------------

enum class Kind { c2c, r2c, c2r };
enum class Section { real1d, complex1d, nd, threads, columns };

const char *kind_name(Kind k) { return k == Kind::c2c ? "c2c" : k == Kind::r2c ? "r2c" : "c2r"; }
const char *section_name(Section s) {
    switch (s) {
        case Section::real1d:
            return "real1d";
        case Section::complex1d:
            return "complex1d";
        case Section::nd:
            return "nd";
        case Section::threads:
            return "threads";
        case Section::columns:
            return "columns";
    }
    return "";
}

struct Problem {
    Section section;
    Kind kind;
    std::vector<ptrdiff_t> dims;  // the real array's shape for r2c and c2r
    std::vector<int> axes;        // the transformed axes, in order
    bool in_place = false;        // the layer transforms the output over itself

    int rank() const { return static_cast<int>(dims.size()); }
    int last_axis() const { return axes.back(); }
    ptrdiff_t points() const {
        return std::accumulate(dims.begin(), dims.end(), ptrdiff_t{1}, std::multiplies<>());
    }
    // Shape of the complex array: n/2+1 along the last transformed axis for real data.
    std::vector<ptrdiff_t> complex_dims() const {
        std::vector<ptrdiff_t> d = dims;
        if (kind != Kind::c2c) d[last_axis()] = d[last_axis()] / 2 + 1;
        return d;
    }
    ptrdiff_t complex_points() const {
        const auto d = complex_dims();
        return std::accumulate(d.begin(), d.end(), ptrdiff_t{1}, std::multiplies<>());
    }
    double transform_points() const {
        double m = 1;
        for (int a : axes) m *= static_cast<double>(dims[a]);
        return m;
    }
    // Floating-point operations by the usual convention.
    double flops() const {
        const double factor = kind == Kind::c2c ? 5.0 : 2.5;
        return factor * static_cast<double>(points()) * std::log2(transform_points());
    }
    bool one_dimensional() const { return rank() == 1; }
    std::string shape_label() const {
        std::string s;
        for (size_t i = 0; i < dims.size(); ++i) s += (i ? "x" : "") + std::to_string(dims[i]);
        return s;
    }
    std::string label() const {
        std::string s = kind_name(kind);
        s += ' ';
        if (rank() == 1) return s + "n=" + shape_label();
        if (section == Section::columns) {
            s += shape_label() + " axis";
            for (int a : axes) s += " " + std::to_string(a);
            return s + (in_place ? " in place" : "");
        }
        if (static_cast<int>(axes.size()) < rank())
            return s + std::to_string(dims[0]) + " x n=" + std::to_string(dims[1]);
        return s + std::to_string(rank()) + "-D " + shape_label();
    }
};

// The arrays of one case: the input every library reads (never written by the
// timed calls of an out-of-place engine) and the output area they share.
struct Data {
    Buffer<double> rin;   // r2c input
    Buffer<cplx> cin;     // c2c input, or the n/2+1 half spectrum of c2r
    Buffer<cplx> cout;    // c2c and r2c output
    Buffer<double> rout;  // c2r output
    size_t input_hash = 0;
};

size_t hash_bytes(const void *p, size_t n) {
    const auto *b = static_cast<const unsigned char *>(p);
    unsigned long long h = 1469598103934665603ULL;
    const size_t words = n / 8;
    for (size_t i = 0; i < words; ++i) {
        unsigned long long w;
        std::memcpy(&w, b + 8 * i, 8);
        h = (h ^ w) * 1099511628211ULL;
    }
    for (size_t i = words * 8; i < n; ++i) h = (h ^ b[i]) * 1099511628211ULL;
    return static_cast<size_t>(h);
}

size_t input_hash(const Problem &p, const Data &d) {
    return p.kind == Kind::r2c ? hash_bytes(d.rin.data(), d.rin.size() * sizeof(double))
                               : hash_bytes(d.cin.data(), d.cin.size() * sizeof(cplx));
}

// The complex input of c2r: random values with a zero imaginary part where the
// transform ignores it (element 0 and, for even n, n/2 along the last axis), so
// that every library transforms the same Hermitian data.
void make_data(const Problem &p, unsigned seed, Data &d) {
    const ptrdiff_t n = p.points(), h = p.complex_points();
    switch (p.kind) {
        case Kind::c2c: {
            d.cin = Buffer<cplx>(n);
            d.cout = Buffer<cplx>(n);
            const auto x = ref::random_signal(static_cast<int>(n), seed);
            for (ptrdiff_t k = 0; k < n; ++k) d.cin.data()[k] = cplx(x[k].re, x[k].im);
            break;
        }
        case Kind::r2c: {
            d.rin = Buffer<double>(n);
            d.cout = Buffer<cplx>(h);
            const auto x = ref::random_signal(static_cast<int>((n + 1) / 2), seed);
            for (ptrdiff_t k = 0; k < n; ++k) d.rin.data()[k] = k % 2 ? x[k / 2].im : x[k / 2].re;
            break;
        }
        case Kind::c2r: {
            d.cin = Buffer<cplx>(h);
            d.rout = Buffer<double>(n);
            const auto x = ref::random_signal(static_cast<int>(h), seed);
            const ptrdiff_t len = p.dims[p.last_axis()], half = len / 2 + 1;
            ptrdiff_t inner = 1;
            const auto cd = p.complex_dims();
            for (int k = p.last_axis() + 1; k < p.rank(); ++k) inner *= cd[k];
            for (ptrdiff_t k = 0; k < h; ++k) {
                const ptrdiff_t j = k / inner % half;  // index along the last axis
                const bool real_only = j == 0 || (len % 2 == 0 && j == len / 2);
                d.cin.data()[k] = cplx(x[k].re, real_only ? 0.0 : x[k].im);
            }
            break;
        }
    }
    d.input_hash = input_hash(p, d);
}

// ---- Engines -----------------------------------------------------------------
// Notes on peers left out, printed with the report.
std::vector<std::string> &notes() {
    static std::vector<std::string> v;
    return v;
}

enum class Role {
    vrex,      // the array layer
    core,      // vrex.h plans, for comparison with the layer
    peer,      // a double-precision peer library
    peer_f32,  // the single-precision peer, for information
};

// One library prepared for one case. run() is the timed call; prepare() runs
// before it, outside the timed span (engines that transform in place restore
// their input there). output() gives the result of the last run in the common
// layout: row-major, complex (r2c: n/2+1 along the last axis; c2r: the real
// values as complex numbers).
class Engine {
public:
    Engine(std::string name, Role role) : name_(std::move(name)), role_(role) {}
    virtual ~Engine() = default;
    virtual void prepare() {}
    virtual void run() = 0;
    virtual void output(std::vector<cplx> &v) const = 0;
    const std::string &name() const { return name_; }
    Role role() const { return role_; }
    bool restores() const { return restores_; }

protected:
    bool restores_ = false;

private:
    std::string name_;
    Role role_;
};

// Output of an engine that writes the case's shared output arrays.
void shared_output(const Problem &p, const Data &d, std::vector<cplx> &v) {
    if (p.kind == Kind::c2r) {
        v.resize(d.rout.size());
        for (size_t k = 0; k < v.size(); ++k) v[k] = cplx(d.rout.data()[k], 0.0);
    } else {
        v.assign(d.cout.data(), d.cout.data() + d.cout.size());
    }
}

// The array layer: dense row-major arrays, out of place.
class LayerEngine : public Engine {
public:
    LayerEngine(std::string name, const Problem &p, Data &d, int flags, int nthreads)
        : Engine(std::move(name), Role::vrex), p_(p), d_(d), flags_(flags), nthreads_(nthreads) {}
    void run() override {
        const int rank = p_.rank(), naxes = static_cast<int>(p_.axes.size());
        int r = -1;
        switch (p_.kind) {
            case Kind::c2c:
                r = vrex_array_c2c(rank, p_.dims.data(), as_vrex(d_.cin.data()), nullptr,
                                   as_vrex(d_.cout.data()), nullptr, naxes, p_.axes.data(),
                                   VREX_DIR_FORWARD, 1.0, flags_, nthreads_);
                break;
            case Kind::r2c:
                r = vrex_array_r2c(rank, p_.dims.data(), d_.rin.data(), nullptr,
                                   as_vrex(d_.cout.data()), nullptr, naxes, p_.axes.data(), 1.0,
                                   flags_, nthreads_);
                break;
            case Kind::c2r:
                r = vrex_array_c2r(rank, p_.dims.data(), as_vrex(d_.cin.data()), nullptr,
                                   d_.rout.data(), nullptr, naxes, p_.axes.data(), 1.0, flags_,
                                   nthreads_);
                break;
        }
        if (r != 0) fail("the array layer refused " + p_.label());
    }
    void output(std::vector<cplx> &v) const override { shared_output(p_, d_, v); }

private:
    const Problem &p_;
    Data &d_;
    int flags_, nthreads_;
};

// The array layer in place on the output array (c2c): the input is copied
// there before every run, outside the timed span.
class LayerInPlaceEngine : public Engine {
public:
    LayerInPlaceEngine(std::string name, const Problem &p, Data &d, int flags, int nthreads)
        : Engine(std::move(name), Role::vrex), p_(p), d_(d), flags_(flags), nthreads_(nthreads) {
        restores_ = true;
    }
    void prepare() override {
        std::memcpy(d_.cout.data(), d_.cin.data(), d_.cin.size() * sizeof(cplx));
    }
    void run() override {
        if (vrex_array_c2c(p_.rank(), p_.dims.data(), as_vrex(d_.cout.data()), nullptr,
                           as_vrex(d_.cout.data()), nullptr, static_cast<int>(p_.axes.size()),
                           p_.axes.data(), VREX_DIR_FORWARD, 1.0, flags_, nthreads_) != 0)
            fail("the array layer refused " + p_.label());
    }
    void output(std::vector<cplx> &v) const override { shared_output(p_, d_, v); }

private:
    const Problem &p_;
    Data &d_;
    int flags_, nthreads_;
};

// The core's one-dimensional plan on contiguous arrays, out of place.
class CoreEngine : public Engine {
public:
    CoreEngine(std::string name, const Problem &p, Data &d, int flags)
        : Engine(std::move(name), Role::core), p_(p), d_(d) {
        plan_ = vrex_create_plan(static_cast<int>(p.dims[0]), VREX_DIR_FORWARD, flags);
        if (!plan_) fail("vrex could not plan " + p.label());
    }
    ~CoreEngine() override { vrex_destroy_plan(plan_); }
    void run() override { vrex_one(plan_, as_vrex(d_.cin.data()), as_vrex(d_.cout.data())); }
    void output(std::vector<cplx> &v) const override { shared_output(p_, d_, v); }

private:
    const Problem &p_;
    Data &d_;
    vrex_plan plan_;
};

// The core's N-D plan, in place on the output array (its best form, as in
// vrex_compare); the input is copied there before every run, outside the timed
// span. Planned by measurement on that array.
class CoreNdEngine : public Engine {
public:
    CoreNdEngine(std::string name, const Problem &p, Data &d, int flags)
        : Engine(std::move(name), Role::core), p_(p), d_(d) {
        restores_ = true;
        std::vector<int> sizes(p.dims.begin(), p.dims.end());
        plan_ = vrexnd_create_plan_specific(p.rank(), sizes.data(), VREX_DIR_FORWARD,
                                            flags | VREX_SAME_ARRAY, as_vrex(d.cout.data()), 1,
                                            as_vrex(d.cout.data()), 1);
        if (!plan_) fail("vrex could not plan " + p.label());
    }
    ~CoreNdEngine() override { vrexnd_destroy_plan(plan_); }
    void prepare() override {
        std::memcpy(d_.cout.data(), d_.cin.data(), d_.cin.size() * sizeof(cplx));
    }
    void run() override { vrexnd_one(plan_, as_vrex(d_.cout.data()), as_vrex(d_.cout.data())); }
    void output(std::vector<cplx> &v) const override { shared_output(p_, d_, v); }

private:
    const Problem &p_;
    Data &d_;
    vrexnd_plan plan_;
};

#ifdef VREX_BENCH_HAVE_GSL
// GSL's real transforms work in place on n doubles in its half-complex order;
// the timed call copies the input into the work array first, and the result
// stays in GSL's own order (unpacked only for the check).
class GslRealEngine : public Engine {
public:
    GslRealEngine(const Problem &p, Data &d, bool radix2)
        : Engine(radix2 ? "GSL-r2" : "GSL", Role::peer),
          p_(p),
          d_(d),
          n_(static_cast<size_t>(p.dims[0])),
          radix2_(radix2),
          work_(n_),
          packed_(p.kind == Kind::c2r ? n_ : 0) {
        if (!radix2) {
            if (p.kind == Kind::r2c) {
                rtable_ = gsl_fft_real_wavetable_alloc(n_);
                if (!rtable_) fail("GSL: cannot allocate a wavetable");
            } else {
                htable_ = gsl_fft_halfcomplex_wavetable_alloc(n_);
                if (!htable_) fail("GSL: cannot allocate a wavetable");
            }
            space_ = gsl_fft_real_workspace_alloc(n_);
            if (!space_) fail("GSL: cannot allocate a workspace");
        }
        if (p.kind == Kind::c2r) pack(d.cin.data());
    }
    ~GslRealEngine() override {
        if (space_) gsl_fft_real_workspace_free(space_);
        if (rtable_) gsl_fft_real_wavetable_free(rtable_);
        if (htable_) gsl_fft_halfcomplex_wavetable_free(htable_);
    }
    void run() override {
        double *w = work_.data();
        int r;
        if (p_.kind == Kind::r2c) {
            std::memcpy(w, d_.rin.data(), n_ * sizeof(double));
            r = radix2_ ? gsl_fft_real_radix2_transform(w, 1, n_)
                        : gsl_fft_real_transform(w, 1, n_, rtable_, space_);
        } else {
            std::memcpy(w, packed_.data(), n_ * sizeof(double));
            r = radix2_ ? gsl_fft_halfcomplex_radix2_backward(w, 1, n_)
                        : gsl_fft_halfcomplex_backward(w, 1, n_, htable_, space_);
        }
        if (r != GSL_SUCCESS) fail("GSL: a real transform failed");
    }
    void output(std::vector<cplx> &v) const override {
        if (p_.kind == Kind::c2r) {
            v.resize(n_);
            for (size_t k = 0; k < n_; ++k) v[k] = cplx(work_.data()[k], 0.0);
            return;
        }
        std::vector<double> full(2 * n_);
        if (radix2_)
            gsl_fft_halfcomplex_radix2_unpack(work_.data(), full.data(), 1, n_);
        else
            gsl_fft_halfcomplex_unpack(work_.data(), full.data(), 1, n_);
        v.resize(n_ / 2 + 1);
        for (size_t k = 0; k < v.size(); ++k) v[k] = cplx(full[2 * k], full[2 * k + 1]);
    }

private:
    // The half spectrum in GSL's order: mixed radix r0 r1 i1 r2 i2 ...,
    // radix 2 r0 r1 ... r(n/2) i(n/2-1) ... i1.
    void pack(const cplx *x) {
        double *h = packed_.data();
        if (radix2_) {
            for (size_t k = 0; k <= n_ / 2; ++k) h[k] = x[k].real();
            for (size_t k = 1; k < n_ / 2; ++k) h[n_ - k] = x[k].imag();
            return;
        }
        h[0] = x[0].real();
        for (size_t k = 1; 2 * k < n_; ++k) {
            h[2 * k - 1] = x[k].real();
            h[2 * k] = x[k].imag();
        }
        if (n_ % 2 == 0) h[n_ - 1] = x[n_ / 2].real();
    }

    const Problem &p_;
    Data &d_;
    size_t n_;
    bool radix2_;
    Buffer<double> work_, packed_;
    gsl_fft_real_wavetable *rtable_ = nullptr;
    gsl_fft_halfcomplex_wavetable *htable_ = nullptr;
    gsl_fft_real_workspace *space_ = nullptr;
};
#endif

#ifdef VREX_BENCH_HAVE_EIGEN
// Eigen::FFT<double> with HalfSpectrum (n/2+1 outputs) and Unscaled.
class EigenRealEngine : public Engine {
public:
    EigenRealEngine(const Problem &p, Data &d) : Engine("Eigen", Role::peer), p_(p), d_(d) {
        fft_.SetFlag(Eigen::FFT<double>::HalfSpectrum);
        fft_.SetFlag(Eigen::FFT<double>::Unscaled);
    }
    void run() override {
        const Eigen::Index n = p_.dims[0];
        if (p_.kind == Kind::r2c)
            fft_.fwd(d_.cout.data(), d_.rin.data(), n);
        else
            fft_.inv(d_.rout.data(), d_.cin.data(), n);
    }
    void output(std::vector<cplx> &v) const override { shared_output(p_, d_, v); }

private:
    const Problem &p_;
    Data &d_;
    Eigen::FFT<double> fft_;
};
#endif

#ifdef VREX_BENCH_HAVE_KISSFFT
// kissfft<double>::transform_real: a real input of 2m points through the
// object of size m; the result is packed in m values (element 0 holds the
// values at 0 and m as its real and imaginary parts) and unpacked for the
// check only.
class KissRealEngine : public Engine {
public:
    KissRealEngine(const Problem &p, Data &d)
        : Engine("KissFFT", Role::peer),
          d_(d),
          m_(static_cast<size_t>(p.dims[0] / 2)),
          fft_(m_, false),
          packed_(m_) {}
    void run() override { fft_.transform_real(d_.rin.data(), packed_.data()); }
    void output(std::vector<cplx> &v) const override {
        v.assign(packed_.data(), packed_.data() + m_);
        v.push_back(cplx(v[0].imag(), 0.0));
        v[0] = cplx(v[0].real(), 0.0);
    }

private:
    Data &d_;
    size_t m_;
    kissfft<double> fft_;
    Buffer<cplx> packed_;
};

// N-D transforms with kissfft<double> along one axis after another: the last
// axis first, from the input straight into the output (transform_real for real
// data, unpacked to n/2+1 values), then every other axis in place on the
// output, lines gathered kLinesPerGroup at a time into a contiguous buffer and
// scattered back (the code of vrex_compare's N-D peers).
class KissNdEngine : public Engine {
public:
    KissNdEngine(const Problem &p, Data &d)
        : Engine("KissFFT", Role::peer), p_(p), d_(d), cdims_(p.complex_dims()) {
        const int rank = p.rank();
        ptrdiff_t maxn = 0;
        for (int k = 0; k < rank; ++k) {
            maxn = std::max(maxn, p.dims[k]);
            const bool real_row = k == rank - 1 && p.kind == Kind::r2c;
            ffts_.emplace_back(new kissfft<double>(
                static_cast<size_t>(real_row ? p.dims[k] / 2 : p.dims[k]), false));
        }
        gathered_ = Buffer<cplx>(kLinesPerGroup * maxn);
        transformed_ = Buffer<cplx>(kLinesPerGroup * maxn);
    }
    void run() override {
        const int rank = p_.rank();
        const ptrdiff_t n = p_.dims[rank - 1], rows = p_.points() / n;
        const kissfft<double> &row = *ffts_[rank - 1];
        cplx *out = d_.cout.data();
        if (p_.kind == Kind::c2c) {
            const cplx *in = d_.cin.data();
            for (ptrdiff_t r = 0; r < rows; ++r) row.transform(in + r * n, out + r * n);
        } else {
            const ptrdiff_t h = n / 2 + 1;
            const double *in = d_.rin.data();
            for (ptrdiff_t r = 0; r < rows; ++r) {
                cplx *o = out + r * h;
                row.transform_real(in + r * n, o);
                o[n / 2] = cplx(o[0].imag(), 0.0);
                o[0] = cplx(o[0].real(), 0.0);
            }
        }
        for (int k = rank - 2; k >= 0; --k) column_pass(out, k);
    }
    void output(std::vector<cplx> &v) const override { shared_output(p_, d_, v); }

private:
    void column_pass(cplx *a, int axis) {
        const ptrdiff_t n = cdims_[axis];
        ptrdiff_t stride = 1, total = 1;
        for (size_t k = 0; k < cdims_.size(); ++k) {
            total *= cdims_[k];
            if (static_cast<int>(k) > axis) stride *= cdims_[k];
        }
        const ptrdiff_t outer = total / (n * stride);
        const kissfft<double> &fft = *ffts_[axis];
        cplx *g = gathered_.data(), *res = transformed_.data();
        for (ptrdiff_t o = 0; o < outer; ++o)
            for (ptrdiff_t i = 0; i < stride; i += kLinesPerGroup) {
                const ptrdiff_t lines = std::min<ptrdiff_t>(kLinesPerGroup, stride - i);
                cplx *first = a + o * n * stride + i;
                for (ptrdiff_t j = 0; j < n; ++j)
                    for (ptrdiff_t q = 0; q < lines; ++q) g[q * n + j] = first[j * stride + q];
                for (ptrdiff_t q = 0; q < lines; ++q) fft.transform(g + q * n, res + q * n);
                for (ptrdiff_t j = 0; j < n; ++j)
                    for (ptrdiff_t q = 0; q < lines; ++q) first[j * stride + q] = res[q * n + j];
            }
    }

    const Problem &p_;
    Data &d_;
    std::vector<ptrdiff_t> cdims_;
    std::vector<std::unique_ptr<kissfft<double>>> ffts_;
    Buffer<cplx> gathered_, transformed_;
};
#endif

#ifdef VREX_BENCH_HAVE_KISSFFT_C
// KissFFT's C library as the distribution builds it (kiss_fft_scalar float):
// kiss_fftr / kiss_fftri in one dimension, kiss_fftnd / kiss_fftndr in N-D, on
// single-precision copies of the input and into arrays of its own.
class KissCEngine : public Engine {
public:
    KissCEngine(const Problem &p, const Data &d) : Engine("kiss-f32", Role::peer_f32), p_(p) {
        std::vector<int> dims(p.dims.begin(), p.dims.end());
        const int n = dims[0];
        const bool nd = p.rank() > 1;
        switch (p.kind) {
            case Kind::c2c:
                if (!nd) fail("kiss-f32: no one-dimensional complex case");
                cfg_ = kiss_fftnd_alloc(dims.data(), p.rank(), 0, nullptr, nullptr);
                cin_ = Buffer<kiss_fft_cpx>(p.points());
                cout_ = Buffer<kiss_fft_cpx>(p.points());
                for (size_t k = 0; k < cin_.size(); ++k)
                    cin_.data()[k] = {static_cast<float>(d.cin.data()[k].real()),
                                      static_cast<float>(d.cin.data()[k].imag())};
                break;
            case Kind::r2c:
                cfg_ = nd ? static_cast<void *>(
                                kiss_fftndr_alloc(dims.data(), p.rank(), 0, nullptr, nullptr))
                          : static_cast<void *>(kiss_fftr_alloc(n, 0, nullptr, nullptr));
                rin_ = Buffer<float>(p.points());
                cout_ = Buffer<kiss_fft_cpx>(p.complex_points());
                for (size_t k = 0; k < rin_.size(); ++k)
                    rin_.data()[k] = static_cast<float>(d.rin.data()[k]);
                break;
            case Kind::c2r:
                if (nd) fail("kiss-f32: no N-D c2r case");
                cfg_ = kiss_fftr_alloc(n, 1, nullptr, nullptr);
                cin_ = Buffer<kiss_fft_cpx>(p.complex_points());
                rout_ = Buffer<float>(p.points());
                for (size_t k = 0; k < cin_.size(); ++k)
                    cin_.data()[k] = {static_cast<float>(d.cin.data()[k].real()),
                                      static_cast<float>(d.cin.data()[k].imag())};
                break;
        }
        if (!cfg_) fail("kiss-f32: cannot allocate the configuration of " + p.label());
    }
    ~KissCEngine() override { kiss_fft_free(cfg_); }
    void run() override {
        const bool nd = p_.rank() > 1;
        switch (p_.kind) {
            case Kind::c2c:
                kiss_fftnd(static_cast<kiss_fftnd_cfg>(cfg_), cin_.data(), cout_.data());
                break;
            case Kind::r2c:
                if (nd)
                    kiss_fftndr(static_cast<kiss_fftndr_cfg>(cfg_), rin_.data(), cout_.data());
                else
                    kiss_fftr(static_cast<kiss_fftr_cfg>(cfg_), rin_.data(), cout_.data());
                break;
            case Kind::c2r:
                kiss_fftri(static_cast<kiss_fftr_cfg>(cfg_), cin_.data(), rout_.data());
                break;
        }
    }
    void output(std::vector<cplx> &v) const override {
        if (p_.kind == Kind::c2r) {
            v.resize(rout_.size());
            for (size_t k = 0; k < v.size(); ++k) v[k] = cplx(rout_.data()[k], 0.0);
            return;
        }
        v.resize(cout_.size());
        for (size_t k = 0; k < v.size(); ++k) v[k] = cplx(cout_.data()[k].r, cout_.data()[k].i);
    }

private:
    const Problem &p_;
    void *cfg_ = nullptr;
    Buffer<kiss_fft_cpx> cin_, cout_;
    Buffer<float> rin_, rout_;
};
#endif

#ifdef VREX_BENCH_HAVE_KISSFFT_C
// Whether kiss_fftndr_alloc gives a configuration for the shape; when it does
// not, the case goes without kiss-f32 and the report says so.
bool kiss_fftndr_works(const Problem &p) {
    std::vector<int> dims(p.dims.begin(), p.dims.end());
    kiss_fftndr_cfg cfg = kiss_fftndr_alloc(dims.data(), p.rank(), 0, nullptr, nullptr);
    if (cfg) {
        kiss_fftndr_free(cfg);
        return true;
    }
    size_t len = 0;
    kiss_fftndr_alloc(dims.data(), p.rank(), 0, nullptr, &len);
    const std::string note = "kiss_fftndr_alloc returns NULL for " + p.shape_label() +
                             " (its size query gives " + std::to_string(len) +
                             " bytes): no kiss-f32 r2c there";
    if (std::find(notes().begin(), notes().end(), note) == notes().end()) notes().push_back(note);
    return false;
}
#endif

[[maybe_unused]] bool is_pow2(ptrdiff_t n) { return n > 0 && (n & (n - 1)) == 0; }

// The thread counts of the thread table, and of the column passes.
const int kThreadCounts[] = {1, 2, 4, 8};
const int kColumnThreads[] = {1, 8};

std::string threads_name(int t) { return std::to_string(t) + (t == 1 ? " thread" : " threads"); }

// Every engine of a case; the first is the one the others are compared with.
std::vector<std::unique_ptr<Engine>> engines_for(const Problem &p, Data &d) {
    std::vector<std::unique_ptr<Engine>> e;
    if (p.section == Section::threads) {
        for (int t : kThreadCounts)
            e.emplace_back(new LayerEngine(threads_name(t), p, d, kMeasure, t));
        return e;
    }
    if (p.section == Section::columns) {
        for (int t : kColumnThreads) {
            if (p.in_place)
                e.emplace_back(new LayerInPlaceEngine(threads_name(t), p, d, kMeasure, t));
            else
                e.emplace_back(new LayerEngine(threads_name(t), p, d, kMeasure, t));
        }
        return e;
    }
    e.emplace_back(new LayerEngine("vrex", p, d, kMeasure, 1));
    e.emplace_back(new LayerEngine("vrex-est", p, d, kEstimate, 1));
    if (p.section == Section::complex1d) {
        e.emplace_back(new CoreEngine("core", p, d, kMeasure));
        e.emplace_back(new CoreEngine("core-est", p, d, kEstimate));
        return e;
    }
    if (p.section == Section::nd) {
        if (p.kind == Kind::c2c) {
            e.emplace_back(new CoreNdEngine("core", p, d, kMeasure));
            e.emplace_back(new CoreNdEngine("core-est", p, d, kEstimate));
        }
#ifdef VREX_BENCH_HAVE_KISSFFT
        e.emplace_back(new KissNdEngine(p, d));
#endif
#ifdef VREX_BENCH_HAVE_KISSFFT_C
        if (p.kind == Kind::c2c || kiss_fftndr_works(p)) e.emplace_back(new KissCEngine(p, d));
#endif
        return e;
    }
    // One-dimensional real transforms.
    [[maybe_unused]] const ptrdiff_t n = p.dims[0];
#ifdef VREX_BENCH_HAVE_GSL
    e.emplace_back(new GslRealEngine(p, d, false));
    if (is_pow2(n)) e.emplace_back(new GslRealEngine(p, d, true));
#endif
#ifdef VREX_BENCH_HAVE_KISSFFT
    if (p.kind == Kind::r2c && n % 2 == 0) e.emplace_back(new KissRealEngine(p, d));
#endif
#ifdef VREX_BENCH_HAVE_EIGEN
    e.emplace_back(new EigenRealEngine(p, d));
#endif
#ifdef VREX_BENCH_HAVE_KISSFFT_C
    if (n % 2 == 0) e.emplace_back(new KissCEngine(p, d));
#endif
    return e;
}

// ---- Reference ---------------------------------------------------------------

// The forward (c2c, r2c) or backward (c2r) transform of the case in long
// double, in the common output layout.
std::vector<ref::cld> reference(const Problem &p, const Data &d) {
    const ptrdiff_t total = p.points();
    std::vector<ref::cld> x(total);
    const int dir = p.kind == Kind::c2r ? VREX_DIR_BACKWARD : VREX_DIR_FORWARD;
    std::vector<ptrdiff_t> dims = p.dims;
    switch (p.kind) {
        case Kind::c2c:
            for (ptrdiff_t k = 0; k < total; ++k)
                x[k] = ref::cld(d.cin.data()[k].real(), d.cin.data()[k].imag());
            break;
        case Kind::r2c:
            for (ptrdiff_t k = 0; k < total; ++k) x[k] = ref::cld(d.rin.data()[k], 0.0L);
            break;
        case Kind::c2r: {
            // The Hermitian extension along the last axis (one dimension only).
            if (p.rank() != 1) fail("reference: c2r is one-dimensional here");
            const ptrdiff_t n = p.dims[0];
            for (ptrdiff_t k = 0; k <= n / 2; ++k)
                x[k] = ref::cld(d.cin.data()[k].real(), d.cin.data()[k].imag());
            for (ptrdiff_t k = n / 2 + 1; k < n; ++k) x[k] = std::conj(x[n - k]);
            break;
        }
    }
    for (int axis : p.axes) {
        const ptrdiff_t n = dims[axis];
        ptrdiff_t stride = 1;
        for (int k = axis + 1; k < p.rank(); ++k) stride *= dims[k];
        const ptrdiff_t outer = total / (n * stride);
        std::vector<ref::cld> line(n);
        for (ptrdiff_t o = 0; o < outer; ++o)
            for (ptrdiff_t i = 0; i < stride; ++i) {
                ref::cld *first = x.data() + o * n * stride + i;
                for (ptrdiff_t j = 0; j < n; ++j) line[j] = first[j * stride];
                const std::vector<ref::cld> y = ref::fft(line, dir);
                for (ptrdiff_t j = 0; j < n; ++j) first[j * stride] = y[j];
            }
    }
    if (p.kind == Kind::c2r) {
        for (auto &v : x) v = ref::cld(v.real(), 0.0L);
        return x;
    }
    if (p.kind == Kind::c2c) return x;
    // r2c: the first n/2+1 values along the last transformed axis.
    const auto cd = p.complex_dims();
    const int a = p.last_axis();
    ptrdiff_t inner = 1;
    for (int k = a + 1; k < p.rank(); ++k) inner *= dims[k];
    const ptrdiff_t n = dims[a], h = cd[a], outer = total / (n * inner);
    std::vector<ref::cld> y(static_cast<size_t>(outer * h * inner));
    for (ptrdiff_t o = 0; o < outer; ++o)
        for (ptrdiff_t j = 0; j < h; ++j)
            std::copy_n(x.data() + (o * n + j) * inner, inner, y.data() + (o * h + j) * inner);
    return y;
}

// ---- Cases -------------------------------------------------------------------

struct Case {
    Problem problem;
    unsigned seed = 0;
    Data data;
    std::vector<std::unique_ptr<Engine>> engines;  // alive only while checked or timed
    std::vector<std::string> names;                // of the engines, in order
    std::vector<Role> roles;
    std::vector<double> error;       // rms relative error against the reference
    std::vector<double> difference;  // rms relative difference from the first engine
    std::vector<double> first_call;  // seconds of the first call (the layer plans there)
    std::vector<double> seconds;     // best time of one call
    double sweep = NAN;              // N-D and columns: one copy of the (complex) array
    bool ok = true;
};

// The physical limit of a transform over a large array: the best time of
// one read-and-write sweep, a copy of `bytes` into a second array of the same
// size (memcpy, one thread), timed with the loop of the engines.
double sweep_seconds(size_t bytes) {
    Buffer<char> from(bytes), to(bytes);
    std::memset(from.data(), 1, bytes);
    std::memset(to.data(), 0, bytes);
    auto once = [&] { std::memcpy(to.data(), from.data(), bytes); };
    int reps = 1;
    auto timed = [&] {
        for (;;) {
            const auto t0 = steady::now();
            for (int r = 0; r < reps; ++r) once();
            const double t = seconds_since(t0);
            if (t >= kMinBatchSeconds) return t / reps;
            reps = static_cast<int>(std::ceil(reps * std::max(1.1, kCalibrationTarget / t)));
        }
    };
    double best = INFINITY;
    for (int round = 0; round < kRounds; ++round) best = std::min(best, timed());
    return best;
}

// vrex and the core must be right to 1e-12. A peer's own inaccuracy is
// reported, not fatal, as long as it shows that the peer was used right: GSL's
// real transforms of a large prime (10007) are off by about 2e-10.
double tolerance(Role r) {
    return r == Role::peer_f32 ? kAgreementFloat : r == Role::peer ? kAgreementPeer : kAgreement;
}

// Runs every engine once and checks it; returns false on any failure.
bool check(Case &c) {
    const Problem &p = c.problem;
    make_data(p, c.seed, c.data);
    c.engines = engines_for(p, c.data);
    for (const auto &e : c.engines) c.names.push_back(e->name()), c.roles.push_back(e->role());
    const std::vector<ref::cld> want = reference(p, c.data);
    std::vector<cplx> first, got;
    bool ok = true;
    for (size_t i = 0; i < c.engines.size(); ++i) {
        Engine &e = *c.engines[i];
        if (c.data.cout.size()) c.data.cout.fill(cplx(std::nan(""), std::nan("")));
        if (c.data.rout.size()) c.data.rout.fill(std::nan(""));
        e.prepare();
        const auto t0 = steady::now();
        e.run();
        c.first_call.push_back(seconds_since(t0));
        e.output(got);
        if (!e.restores() && input_hash(p, c.data) != c.data.input_hash) {
            std::fprintf(stderr, "vrex_array_compare: %s changed its input on %s\n",
                         e.name().c_str(), p.label().c_str());
            ok = false;
        }
        c.error.push_back(rms_relative(got, want));
        if (!(c.error.back() < tolerance(e.role()))) {
            std::fprintf(stderr, "vrex_array_compare: %s differs from the reference on %s: %.3g\n",
                         e.name().c_str(), p.label().c_str(), c.error.back());
            ok = false;
        }
        if (i == 0) {
            first = got;
            c.difference.push_back(0);
            continue;
        }
        c.difference.push_back(rms_difference(got, first));
        if (!(c.difference.back() < tolerance(e.role()))) {
            std::fprintf(stderr, "vrex_array_compare: %s and %s differ on %s: %.3g\n",
                         e.name().c_str(), c.engines[0]->name().c_str(), p.label().c_str(),
                         c.difference.back());
            ok = false;
        }
        // Every thread count must give the bits of one thread.
        if ((p.section == Section::threads || p.section == Section::columns) &&
            std::memcmp(got.data(), first.data(), got.size() * sizeof(cplx)) != 0) {
            std::fprintf(stderr, "vrex_array_compare: %s gives other bits than %s on %s\n",
                         e.name().c_str(), c.engines[0]->name().c_str(), p.label().c_str());
            ok = false;
        }
    }
    c.ok = ok;
    return ok;
}

// Runs reps calls; the engines that restore their input do so before every
// call, outside the timed span.
double batch(Engine &e, int reps) {
    if (!e.restores()) {
        const auto t0 = steady::now();
        for (int r = 0; r < reps; ++r) e.run();
        return seconds_since(t0);
    }
    double total = 0;
    for (int r = 0; r < reps; ++r) {
        e.prepare();
        const auto t0 = steady::now();
        e.run();
        total += seconds_since(t0);
    }
    return total;
}

double long_batch(Engine &e, int &reps) {
    for (;;) {
        const double t = batch(e, reps);
        if (t >= kMinBatchSeconds) return t;
        const double scale = t > 0 ? kCalibrationTarget / t : 100.0;
        reps = static_cast<int>(
            std::min(1e9, std::ceil(reps * std::min(100.0, std::max(1.1, scale)))));
    }
}

void time_case(Case &c) {
    const size_t count = c.engines.size();
    std::vector<int> reps(count, 1);
    for (size_t i = 0; i < count; ++i) long_batch(*c.engines[i], reps[i]);  // calibration
    c.seconds.assign(count, INFINITY);
    for (int round = 0; round < kRounds; ++round)
        for (size_t k = 0; k < count; ++k) {
            const size_t i = (k + round) % count;
            const double t = long_batch(*c.engines[i], reps[i]);
            c.seconds[i] = std::min(c.seconds[i], t / reps[i]);
        }
}

// ---- Report ------------------------------------------------------------------

int engine_index(const Case &c, const std::string &name) {
    for (size_t i = 0; i < c.names.size(); ++i)
        if (c.names[i] == name) return static_cast<int>(i);
    return -1;
}

double gflops(const Case &c, int i) { return c.problem.flops() / (c.seconds[i] * 1e9); }

// The fastest double-precision peer of a case, or -1.
int best_peer(const Case &c) {
    int best = -1;
    for (size_t i = 0; i < c.roles.size(); ++i)
        if (c.roles[i] == Role::peer && (best < 0 || c.seconds[i] < c.seconds[best]))
            best = static_cast<int>(i);
    return best;
}

const Case *find_case(const std::vector<Case> &cases, Section s, Kind k,
                      const std::vector<ptrdiff_t> &dims) {
    for (const Case &c : cases)
        if (c.problem.section == s && c.problem.kind == k && c.problem.dims == dims) return &c;
    return nullptr;
}

// Seconds of engine `name` in case c, or NaN.
double seconds_of(const Case *c, const std::string &name) {
    if (!c) return NAN;
    const int i = engine_index(*c, name);
    return i < 0 ? NAN : c->seconds[i];
}

std::string ratio(double r) { return std::isnan(r) ? "-" : fmt("%.2fx", r); }

void rule(const std::string &head) {
    std::printf("%s\n%s\n", head.c_str(), std::string(head.size(), '-').c_str());
}

// Rows of `kind` in the one-dimensional real section.
void real_table(const std::vector<Case> &cases, Kind kind) {
    const std::vector<std::string> names = {"vrex",    "vrex-est", "GSL",     "GSL-r2",
                                            "KissFFT", "Eigen",    "kiss-f32"};
    std::printf("\n1-D %s, one thread: Gflops-eq = 2.5 n log2(n) / ns (higher is faster)\n",
                kind_name(kind));
    std::string head = pad_right("case", 16);
    for (const auto &n : names) head += pad(n, 9);
    head +=
        pad("best peer", 10) + pad("vrex/best", 10) + pad("t/t(c2c)", 10) + pad("t/t(core)", 10);
    rule(head);
    for (const Case &c : cases) {
        if (c.problem.section != Section::real1d || c.problem.kind != kind) continue;
        std::string row = pad_right(c.problem.label(), 16);
        for (const auto &n : names) {
            const int i = engine_index(c, n);
            row += pad(i < 0 ? "n/a" : speed(gflops(c, i)), 9);
        }
        const int b = best_peer(c);
        row += pad(b < 0 ? "-" : c.names[b], 10);
        row += pad(b < 0 ? "-" : ratio(c.seconds[b] / c.seconds[0]), 10);
        const Case *cc = find_case(cases, Section::complex1d, Kind::c2c, c.problem.dims);
        row += pad(fmt("%.2f", c.seconds[0] / seconds_of(cc, "vrex")), 10);
        row += pad(fmt("%.2f", c.seconds[0] / seconds_of(cc, "core")), 10);
        std::printf("%s\n", row.c_str());
    }
}

void complex1d_table(const std::vector<Case> &cases) {
    std::printf(
        "\n1-D c2c, one thread, the same n: Gflops-eq = 5 n log2(n) / ns; through the layer "
        "(vrex, vrex-est)\nand through the core on a ready plan (core = vrex_one, planned by "
        "measurement; core-est by estimate)\n");
    std::string head = pad_right("case", 16) + pad("vrex", 9) + pad("vrex-est", 9) +
                       pad("core", 9) + pad("core-est", 9) + pad("ns vrex", 12) +
                       pad("ns core", 12) + pad("vrex/core", 11) + pad("est/est", 9);
    rule(head);
    for (const Case &c : cases) {
        if (c.problem.section != Section::complex1d) continue;
        std::string row = pad_right(c.problem.label(), 16);
        for (int i = 0; i < 4; ++i) row += pad(speed(gflops(c, i)), 9);
        row += pad(fmt("%.1f", c.seconds[0] * 1e9), 12) + pad(fmt("%.1f", c.seconds[2] * 1e9), 12);
        row += pad(fmt("%.3f", c.seconds[0] / c.seconds[2]), 11);
        row += pad(fmt("%.3f", c.seconds[1] / c.seconds[3]), 9);
        std::printf("%s\n", row.c_str());
    }
    std::printf("(vrex/core and est/est: time through the layer over time of vrex_one)\n");
}

void nd_table(const std::vector<Case> &cases) {
    const std::vector<std::string> names = {"vrex",     "vrex-est", "core",
                                            "core-est", "KissFFT",  "kiss-f32"};
    std::printf(
        "\nN-D, one thread: Gflops-eq (5 or 2.5) N log2(N) / ns; core = vrexnd_one in place "
        "(planned by\nmeasurement; core-est by estimate); for r2c the core columns are its c2c "
        "of the same shape (it has\nno real N-D transform); KissFFT = kissfft<double> "
        "row-column; kiss-f32 = kiss_fftnd / kiss_fftndr\n");
    std::string head = pad_right("case", 20);
    for (const auto &n : names) head += pad(n, 9);
    head += pad("vrex/Kiss", 10) + pad("vrex/f32", 10) + pad("vrex/core", 10) + pad("est/core", 10);
    head += pad("ms vrex", 10) + pad("ms sweep", 10) + pad("sweeps", 8);
    rule(head);
    for (const Case &c : cases) {
        if (c.problem.section != Section::nd) continue;
        const Case *cc = find_case(cases, Section::nd, Kind::c2c, c.problem.dims);
        std::string row = pad_right(c.problem.label(), 20);
        for (const auto &n : names) {
            const bool from_c2c = (n == "core" || n == "core-est") && c.problem.kind != Kind::c2c;
            const double s = from_c2c ? seconds_of(cc, n) : seconds_of(&c, n);
            const double g = (from_c2c && cc ? cc->problem.flops() : c.problem.flops()) / (s * 1e9);
            row += pad(std::isnan(s) ? "n/a" : speed(g), 9);
        }
        const double core = std::min(seconds_of(cc, "core"), seconds_of(cc, "core-est"));
        row += pad(ratio(seconds_of(&c, "KissFFT") / c.seconds[0]), 10);
        row += pad(ratio(seconds_of(&c, "kiss-f32") / c.seconds[0]), 10);
        row += pad(ratio(core / c.seconds[0]), 10);
        row += pad(ratio(core / c.seconds[1]), 10);
        row += pad(fmt("%.3f", c.seconds[0] * 1e3), 10) + pad(fmt("%.3f", c.sweep * 1e3), 10);
        row += pad(fmt("%.2f", c.seconds[0] / c.sweep), 8);
        std::printf("%s\n", row.c_str());
    }
    std::printf(
        "(ratios: the peer's time over vrex's; vrex/core and est/core against the faster of core "
        "and core-est;\n sweep: one read-and-write sweep of the complex array, a memcpy into a "
        "second array of its size on one\n thread, the physical limit of a transform over it; "
        "sweeps: vrex's time in such sweeps)\n");
}

// The passes along one axis of a large array, through the layer on 1 and 8
// threads, with the physical limit of one sweep.
void columns_table(const std::vector<Case> &cases) {
    std::printf(
        "\nPasses along one axis (planned by measurement): Gflops-eq = 5 N log2(n) / ns, N all "
        "points,\nn the transformed extent; out of place, or in place on the output (input "
        "restored outside the timed span)\n");
    std::string head = pad_right("case", 34);
    for (int t : kColumnThreads) head += pad(std::to_string(t) + "T", 9);
    for (int t : kColumnThreads) head += pad("ms " + std::to_string(t) + "T", 10);
    head += pad("ms sweep", 10) + pad("sweeps 1T", 10) + pad("x8T", 7);
    rule(head);
    for (const Case &c : cases) {
        if (c.problem.section != Section::columns) continue;
        std::string row = pad_right(c.problem.label(), 34);
        for (size_t i = 0; i < c.names.size(); ++i) row += pad(speed(gflops(c, i)), 9);
        for (size_t i = 0; i < c.names.size(); ++i) row += pad(fmt("%.3f", c.seconds[i] * 1e3), 10);
        row += pad(fmt("%.3f", c.sweep * 1e3), 10) + pad(fmt("%.2f", c.seconds[0] / c.sweep), 10);
        row += pad(fmt("%.2f", c.seconds[0] / c.seconds.back()), 7);
        std::printf("%s\n", row.c_str());
    }
}

void threads_table(const std::vector<Case> &cases) {
    std::printf(
        "\nThreads through the layer (planned by measurement): Gflops-eq, and speed-up over one "
        "thread\n");
    std::string head = pad_right("case", 22);
    for (int t : kThreadCounts) head += pad(std::to_string(t) + "T", 9);
    for (int t : kThreadCounts)
        if (t > 1) head += pad("x" + std::to_string(t) + "T", 8);
    rule(head);
    for (const Case &c : cases) {
        if (c.problem.section != Section::threads) continue;
        std::string row = pad_right(c.problem.label(), 22);
        for (size_t i = 0; i < c.names.size(); ++i) row += pad(speed(gflops(c, i)), 9);
        for (size_t i = 1; i < c.names.size(); ++i)
            row += pad(fmt("%.2f", c.seconds[0] / c.seconds[i]), 8);
        std::printf("%s\n", row.c_str());
    }
}

void accuracy_table(const std::vector<Case> &cases) {
    std::printf(
        "\nAccuracy: rms relative error of the first engine of each case against the long-double "
        "reference, the largest\nrms relative difference of another double-precision engine "
        "from it, the largest error of a double-precision\npeer, and kiss-f32's error (single "
        "precision)\n");
    rule(pad_right("case", 28) + pad("first", 10) + pad("error", 10) + pad("max diff", 10) +
         pad("peer error", 11) + pad("f32 error", 11) + pad("plan+run", 10));
    for (const Case &c : cases) {
        double diff = 0, f32 = NAN, peer = NAN;
        for (size_t i = 1; i < c.names.size(); ++i) {
            if (c.roles[i] == Role::peer_f32) {
                f32 = c.error[i];
                continue;
            }
            if (c.roles[i] == Role::peer)
                peer = std::isnan(peer) ? c.error[i] : std::max(peer, c.error[i]);
            diff = std::max(diff, c.difference[i]);
        }
        std::printf(
            "%s%s%s%s%s%s%s\n",
            pad_right(std::string(section_name(c.problem.section)) + " " + c.problem.label(), 28)
                .c_str(),
            pad(c.names[0], 10).c_str(), pad(fmt("%.2e", c.error[0]), 10).c_str(),
            pad(fmt("%.2e", diff), 10).c_str(),
            pad(std::isnan(peer) ? "-" : fmt("%.2e", peer), 11).c_str(),
            pad(std::isnan(f32) ? "-" : fmt("%.2e", f32), 11).c_str(),
            pad(fmt("%.3f", c.first_call[0]), 10).c_str());
    }
    std::printf("(plan+run: seconds of the first call of the first engine, which plans)\n");
}

// ---- Targets -----------------------------------------------------------------

struct Verdict {
    std::string target, figure;
    bool met;
};

std::vector<Verdict> verdicts(const std::vector<Case> &cases) {
    std::vector<Verdict> v;
    // r2c >= 1.5x the best peer on every size.
    {
        double worst = INFINITY;
        std::string worst_case, misses;
        int count = 0;
        for (const Case &c : cases) {
            if (c.problem.section != Section::real1d || c.problem.kind != Kind::r2c) continue;
            const int b = best_peer(c);
            if (b < 0) continue;
            const double r = c.seconds[b] / c.seconds[0];
            ++count;
            if (r < worst) worst = r, worst_case = c.problem.label();
            if (r < 1.5)
                misses +=
                    (misses.empty() ? "" : ", ") + c.problem.shape_label() + " " + fmt("%.2fx", r);
        }
        if (count)
            v.push_back({"1-D r2c >= 1.5x the best double peer, every size",
                         "lowest " + fmt("%.2fx", worst) + " (" + worst_case + ")" +
                             (misses.empty() ? "" : "; below: " + misses),
                         worst >= 1.5});
    }
    // r2c time <= 0.6x c2c time, even n >= 64.
    {
        double worst = 0;
        std::string worst_case, misses;
        int count = 0;
        for (const Case &c : cases) {
            if (c.problem.section != Section::real1d || c.problem.kind != Kind::r2c) continue;
            const ptrdiff_t n = c.problem.dims[0];
            if (n % 2 || n < 64) continue;
            const Case *cc = find_case(cases, Section::complex1d, Kind::c2c, c.problem.dims);
            const double r = c.seconds[0] / seconds_of(cc, "vrex");
            if (std::isnan(r)) continue;
            ++count;
            if (r > worst) worst = r, worst_case = c.problem.label();
            if (r > 0.6)
                misses += (misses.empty() ? "" : ", ") + std::to_string(n) + " " + fmt("%.2f", r);
        }
        if (count)
            v.push_back({"1-D r2c time <= 0.6x c2c time (layer, even n >= 64)",
                         "highest " + fmt("%.2f", worst) + " (" + worst_case + ")" +
                             (misses.empty() ? "" : "; above: " + misses),
                         worst <= 0.6});
    }
    // Cached n = 64 c2c through the layer <= 1.3x vrex_one.
    if (const Case *c = find_case(cases, Section::complex1d, Kind::c2c, {64})) {
        const double r = c->seconds[0] / c->seconds[2];
        const double re = c->seconds[1] / c->seconds[3];
        v.push_back({"cached 1-D n=64 c2c through the layer <= 1.3x vrex_one",
                     fmt("%.3fx", r) + " (" + fmt("%.1f", c->seconds[0] * 1e9) + " ns vs " +
                         fmt("%.1f", c->seconds[2] * 1e9) + " ns; by estimate " + fmt("%.3fx", re) +
                         ")",
                     r <= 1.3});
    }
    // 8 threads.
    for (const Case &c : cases) {
        if (c.problem.section != Section::threads) continue;
        const Problem &p = c.problem;
        const bool batch = static_cast<int>(p.axes.size()) < p.rank();
        const double want = p.rank() == 1 ? 3.0 : batch ? 6.0 : 5.0;
        const double r = c.seconds[0] / c.seconds.back();
        v.push_back({"8 threads >= " + fmt("%.0f", want) + "x one thread: " + p.label(),
                     fmt("%.2fx", r), r >= want});
    }
    // The physical limit: c2c 4096^2 within four sweeps of its array on one thread.
    if (const Case *c = find_case(cases, Section::nd, Kind::c2c, {4096, 4096}))
        v.push_back({"N-D c2c 4096x4096 <= 4 sweeps of the array, one thread",
                     fmt("%.2f sweeps", c->seconds[0] / c->sweep) + " (" +
                         fmt("%.1f", c->seconds[0] * 1e3) + " ms, sweep " +
                         fmt("%.1f", c->sweep * 1e3) + " ms)",
                     c->seconds[0] <= 4 * c->sweep});
    // N-D one thread: >= 1.5x KissFFT, >= 1.2x the core.
    for (const Case &c : cases) {
        if (c.problem.section != Section::nd) continue;
        const double kiss = seconds_of(&c, "KissFFT") / c.seconds[0];
        const double f32 = seconds_of(&c, "kiss-f32") / c.seconds[0];
        if (!std::isnan(kiss) || !std::isnan(f32))
            v.push_back({"N-D >= 1.5x KissFFT: " + c.problem.label(),
                         "kissfft<double> " + ratio(kiss) + ", " +
                             (c.problem.kind == Kind::c2c ? "kiss_fftnd" : "kiss_fftndr") +
                             " (float) " + ratio(f32),
                         !(kiss < 1.5) && !(f32 < 1.5)});
        const Case *cc = find_case(cases, Section::nd, Kind::c2c, c.problem.dims);
        const double core = std::min(seconds_of(cc, "core"), seconds_of(cc, "core-est"));
        if (!std::isnan(core))
            v.push_back({"N-D >= 1.2x the core's N-D plan: " + c.problem.label(),
                         ratio(core / c.seconds[0]) +
                             (c.problem.kind == Kind::c2c ? "" : " (core: c2c of the shape)"),
                         core / c.seconds[0] >= 1.2});
    }
    return v;
}

void targets_table(const std::vector<Verdict> &v) {
    std::printf("\nTargets (vrex = the layer planned by measurement)\n");
    rule(pad_right("target", 58) + pad("met", 8) + "  measured");
    for (const Verdict &x : v)
        std::printf("%s%s  %s\n", pad_right(x.target, 58).c_str(),
                    pad(x.met ? "met" : "NOT MET", 8).c_str(), x.figure.c_str());
}

void write_csv(const std::string &path, const std::vector<Case> &cases) {
    std::ofstream f(path);
    if (!f) fail("cannot write " + path);
    f << "section,kind,case,shape,library,seconds_per_call,gflops_eq,speedup_vs_first,rms_error,"
         "first_call_seconds\n";
    for (const Case &c : cases)
        for (size_t i = 0; i < c.names.size(); ++i)
            f << section_name(c.problem.section) << ',' << kind_name(c.problem.kind) << ','
              << c.problem.label() << ',' << c.problem.shape_label() << ',' << c.names[i] << ','
              << fmt("%.6e", c.seconds[i]) << ',' << fmt("%.4f", gflops(c, static_cast<int>(i)))
              << ',' << fmt("%.4f", c.seconds[0] / c.seconds[i]) << ',' << fmt("%.3e", c.error[i])
              << ',' << fmt("%.4f", c.first_call[i]) << '\n';
    if (!f) fail("cannot write " + path);
}

std::vector<Problem> problems(bool quick) {
    std::vector<ptrdiff_t> real_sizes;
    for (ptrdiff_t n = 64; n <= (1 << 20); n *= 2) real_sizes.push_back(n);
    real_sizes.push_back(1000);
    real_sizes.push_back(10007);
    std::vector<std::vector<ptrdiff_t>> nd = {
        {1024, 1024}, {4096, 4096}, {64, 64, 64}, {128, 128, 128}, {256, 256, 256}};
    std::vector<std::pair<Kind, std::vector<ptrdiff_t>>> threaded = {
        {Kind::c2c, {4096, 4096}},    {Kind::r2c, {4096, 4096}}, {Kind::c2c, {256, 256, 256}},
        {Kind::r2c, {256, 256, 256}}, {Kind::c2c, {4096, 1024}}, {Kind::c2c, {1 << 22}},
        {Kind::c2c, {1024, 1024}},    {Kind::r2c, {1024, 1024}}, {Kind::c2c, {64, 64, 64}},
        {Kind::r2c, {64, 64, 64}}};
    // The passes along one axis: axis 0 of 4096^2 in and out of place, of
    // 1024^2 out of place, axis 1 of 256^3 out of place.
    struct column_case {
        std::vector<ptrdiff_t> dims;
        int axis;
        bool in_place;
    };
    std::vector<column_case> columns = {{{4096, 4096}, 0, true},
                                        {{4096, 4096}, 0, false},
                                        {{1024, 1024}, 0, true},
                                        {{1024, 1024}, 0, false},
                                        {{256, 256, 256}, 1, false}};
    if (quick) {
        real_sizes = {64, 1024, 65536, 1000, 10007};
        nd = {{256, 256}, {32, 32, 32}};
        threaded = {{Kind::c2c, {1024, 1024}},
                    {Kind::r2c, {64, 64, 64}},
                    {Kind::c2c, {1024, 256}},
                    {Kind::c2c, {1 << 18}}};
        columns = {{{1024, 1024}, 0, true}, {{256, 256, 256}, 1, false}};
    }
    std::vector<Problem> v;
    for (ptrdiff_t n : real_sizes) v.push_back({Section::real1d, Kind::r2c, {n}, {0}});
    for (ptrdiff_t n : real_sizes) v.push_back({Section::real1d, Kind::c2r, {n}, {0}});
    for (ptrdiff_t n : real_sizes) v.push_back({Section::complex1d, Kind::c2c, {n}, {0}});
    for (const auto &d : nd) {
        std::vector<int> axes(d.size());
        std::iota(axes.begin(), axes.end(), 0);
        v.push_back({Section::nd, Kind::c2c, d, axes});
        v.push_back({Section::nd, Kind::r2c, d, axes});
    }
    for (const auto &[kind, d] : threaded) {
        std::vector<int> axes(d.size());
        std::iota(axes.begin(), axes.end(), 0);
        // Two extents of which only the last is transformed: a batch of lines.
        if (d.size() == 2 && d[0] != d[1]) axes = {1};
        v.push_back({Section::threads, kind, d, axes});
    }
    for (const column_case &c : columns)
        v.push_back({Section::columns, Kind::c2c, c.dims, {c.axis}, c.in_place});
    return v;
}

void usage(const char *argv0) {
    std::fprintf(stderr, "usage: %s [--quick] [--only TEXT] [--wisdom FILE] [--csv FILE]\n", argv0);
    std::exit(2);
}

std::string read_file(const std::string &path, bool &found) {
    std::ifstream f(path);
    found = static_cast<bool>(f);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

}  // namespace

int main(int argc, char **argv) {
    bool quick = false;
    std::string wisdom_path, csv_path, only;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--quick")
            quick = true;
        else if (a == "--only" && i + 1 < argc)
            only = argv[++i];
        else if (a == "--wisdom" && i + 1 < argc)
            wisdom_path = argv[++i];
        else if (a == "--csv" && i + 1 < argc)
            csv_path = argv[++i];
        else
            usage(argv[0]);
    }

    std::string wisdom_note = "none (no --wisdom file given)";
    if (!wisdom_path.empty()) {
        bool found = false;
        const std::string text = read_file(wisdom_path, found);
        if (!found)
            wisdom_note = "none yet; written to " + wisdom_path + " after planning";
        else
            wisdom_note = vrex_array_import_wisdom(text.c_str()) == 0
                              ? "imported from " + wisdom_path + " (planning reuses it)"
                              : "could not read " + wisdom_path + "; planning from scratch";
    }

    std::vector<Case> cases;
    unsigned seed = 20241224;
    for (const Problem &p : problems(quick)) {
        if (!only.empty() && (std::string(section_name(p.section)) + " " + p.label()).find(only) ==
                                 std::string::npos)
            continue;
        cases.emplace_back();
        cases.back().problem = p;
        cases.back().seed = seed++;
    }

    // Checks first: nothing is timed unless every output is right. Each case's
    // arrays are made for its check and timing and released after them, so
    // that the large cases do not all hold memory at once.
    bool ok = true;
    const auto start = steady::now();
    for (Case &c : cases) {
        std::fprintf(stderr, "[%6.0f s] checking %s %s ...\n", seconds_since(start),
                     section_name(c.problem.section), c.problem.label().c_str());
        ok = check(c) && ok;
        c.engines.clear();
        c.data = Data();
    }
    if (!wisdom_path.empty()) {
        char *text = vrex_array_export_wisdom();
        std::ofstream f(wisdom_path);
        if (!text || !(f << text))
            std::fprintf(stderr, "vrex_array_compare: cannot write %s: %s\n", wisdom_path.c_str(),
                         std::strerror(errno));
        vrex_free(text);
    }
    if (!ok) {
        std::fprintf(stderr, "vrex_array_compare: wrong outputs; nothing was timed\n");
        return 1;
    }
    const std::string load_before = load_average();
    for (Case &c : cases) {
        std::fprintf(stderr, "[%6.0f s] timing %s %s ...\n", seconds_since(start),
                     section_name(c.problem.section), c.problem.label().c_str());
        make_data(c.problem, c.seed, c.data);
        c.engines = engines_for(c.problem, c.data);
        for (auto &e : c.engines) e->prepare(), e->run();  // plans come from the cache
        time_case(c);
        if (c.problem.section == Section::nd || c.problem.section == Section::columns)
            c.sweep = sweep_seconds(static_cast<size_t>(c.problem.complex_points()) * sizeof(cplx));
        c.engines.clear();
        c.data = Data();
    }
    const std::string load_after = load_average();

    std::printf("The array layer against peer libraries and the core\n");
    std::printf("library: %s\n", vrex_version);
    std::printf("cpu: %s (%u logical cpus, shared with other work)\n", cpu_name().c_str(),
                std::thread::hardware_concurrency());
    std::printf("compiler: %s; build type %s; flags: %s (no -march)\n",
#if defined(__clang__)
                "Clang " __clang_version__,
#elif defined(__GNUC__)
                "GCC " __VERSION__,
#else
                "unknown compiler",
#endif
                VREX_BENCH_BUILD_TYPE, VREX_BENCH_CXX_FLAGS);
#ifndef NDEBUG
    std::printf("WARNING: assertions are enabled; this is not an optimised build\n");
#endif
    std::printf("peers:");
#ifdef VREX_BENCH_HAVE_GSL
    std::printf(
        " GSL %s (gsl_fft_real_transform, gsl_fft_halfcomplex_backward; GSL-r2: the "
        "radix-2 ones);",
        gsl_version);
#endif
#ifdef VREX_BENCH_HAVE_EIGEN
    std::printf(" Eigen %d.%d.%d (Eigen::FFT<double>, HalfSpectrum, Unscaled);",
                EIGEN_WORLD_VERSION, EIGEN_MAJOR_VERSION, EIGEN_MINOR_VERSION);
#endif
#ifdef VREX_BENCH_HAVE_KISSFFT
    std::printf(" KissFFT (kissfft<double>::transform_real, even n only; no real inverse);");
#endif
#ifdef VREX_BENCH_HAVE_KISSFFT_C
    std::printf(
        " kiss-f32 (the distribution's libkissfft-float: kiss_fftr, kiss_fftri, "
        "kiss_fftnd, kiss_fftndr; even n only);");
#endif
    std::printf("\n");
    std::printf(
        "layout: dense row-major, out of place (the layer, the peers; GSL's timed call copies "
        "the input into its work array,\n        and GSL and KissFFT keep their packed "
        "half-complex order); core N-D: in place, input restored outside the timed span\n");
    std::printf(
        "check: before any timing, every output against a long-double reference (rms < %.0e, "
        "kiss-f32 < %.0e) and against\n       the first engine of its case; every thread count "
        "gives the bits of one thread\n",
        kAgreement, kAgreementFloat);
    std::printf(
        "timing: batches of >= %.0f ms, best of %d rounds, libraries in turn; vrex = the layer "
        "with VREX_BY_MEASUREMENT |\n        VREX_CONSULT_WISDOM, vrex-est = by estimate; the "
        "layer's plans are cached by its first call (not timed)\n",
        kMinBatchSeconds * 1e3, kRounds);
    std::printf("wisdom: %s\n", wisdom_note.c_str());
    for (const std::string &n : notes()) std::printf("note: %s\n", n.c_str());
    std::printf("load average (1 min) at the start and at the end of timing: %s, %s\n",
                load_before.c_str(), load_after.c_str());

    real_table(cases, Kind::r2c);
    std::printf(
        "(t/t(c2c): time of vrex's r2c over the layer's c2c of the same n; t/t(core): "
        "over vrex_one's c2c)\n");
    real_table(cases, Kind::c2r);
    std::printf("(t/t(c2c), t/t(core): time of vrex's c2r over the forward c2c of the same n)\n");
    complex1d_table(cases);
    nd_table(cases);
    threads_table(cases);
    columns_table(cases);
    const std::vector<Verdict> v = verdicts(cases);
    targets_table(v);
    accuracy_table(cases);
    std::fflush(stdout);

    if (!csv_path.empty()) write_csv(csv_path, cases);
    // Every plan is gone with the cases and the layer's cache.
    cases.clear();
    vrex_array_forget_plans();
    vrex_check_memory_leaks();
    return 0;
}
