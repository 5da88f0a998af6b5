// One distributed transform of a seeded global array, checked on this
// process against the long-double transform of the whole array.
#ifndef VREX_TESTS_MPI_CASES_H
#define VREX_TESTS_MPI_CASES_H

#include <cmath>
#include <limits>
#include <ostream>
#include <vector>

#include "global.h"
#include "vrex_mpi.h"

namespace mpitest {

// Each process builds the same global array from a shared seed, computes its long-double transform
// as the reference, and hands the library only the slab of rows it owns. The library's result is
// then measured against the matching slab of the reference. run_case carries a case through these
// steps and reaches the library through call. The transforms are collective, so every process of
// the communicator must run the same case with the same seed. Nothing is asserted here; the
// outcome is returned for the test to judge.
enum class Op { c2c_forward, c2c_backward, r2c, c2r };

struct Case {
    Op op;
    Shape shape;  // the real shape for r2c and c2r
    bool transposed;
    bool in_place;
    int planning = 0;  // planning flags besides the transposition
};

inline std::ostream &operator<<(std::ostream &os, const Case &c) {
    // Indexed by the enumerator's value, so the order must follow that of Op.
    const char *names[] = {"c2c forward", "c2c backward", "r2c", "c2r"};
    os << names[(int)c.op] << " (";
    for (size_t k = 0; k < c.shape.size(); ++k) os << (k ? "," : "") << c.shape[k];
    return os << ")" << (c.transposed ? " transposed" : "") << (c.in_place ? " in place" : "")
              << (c.planning ? " measured" : "");
}

// Every complex shape forward and backward and every real one r2c and c2r,
// with the output in either distribution, out of place and in place.
inline std::vector<Case> every_placement(const std::vector<Shape> &complex_shapes,
                                         const std::vector<Shape> &real_shapes) {
    std::vector<Case> cases;
    for (bool transposed : {false, true})
        for (bool in_place : {false, true}) {
            for (const Shape &s : complex_shapes)
                for (Op op : {Op::c2c_forward, Op::c2c_backward})
                    cases.push_back({op, s, transposed, in_place});
            for (const Shape &s : real_shapes)
                for (Op op : {Op::r2c, Op::c2r}) cases.push_back({op, s, transposed, in_place});
        }
    return cases;
}

// R: the real type of the arrays (double, or float for libvrexf_mpi).
template <class R>
struct Outcome_of {
    int status = -1;
    double deviation = 0;    // over this process's output slab
    bool input_kept = true;  // out of place: the input slab unchanged
    std::vector<R> out;      // this process's output slab
};
using Outcome = Outcome_of<double>;

inline int call(Op op, const Shape &shape, const void *in, void *out, double scale, int flags,
                int nthreads, MPI_Comm comm) {
    const int rank = (int)shape.size();
    switch (op) {
        case Op::c2c_forward:
        case Op::c2c_backward:
            return vrex_mpi_c2c(rank, shape.data(), (const vrex_complex *)in, (vrex_complex *)out,
                                op == Op::c2c_forward ? VREX_DIR_FORWARD : VREX_DIR_BACKWARD, scale,
                                flags, nthreads, comm);
        case Op::r2c:
            return vrex_mpi_r2c(rank, shape.data(), (const double *)in, (vrex_complex *)out, scale,
                                flags, nthreads, comm);
        case Op::c2r:
            return vrex_mpi_c2r(rank, shape.data(), (const vrex_complex *)in, (double *)out, scale,
                                flags, nthreads, comm);
    }
    return -1;
}

// Flattens complex values to reals of type R (or keeps the real parts).
template <class R>
std::vector<R> reals(const std::vector<cld> &x, bool real) {
    std::vector<R> d;
    for (const cld &c : x) {
        d.push_back((R)c.real());
        if (!real) d.push_back((R)c.imag());
    }
    return d;
}
inline std::vector<double> doubles(const std::vector<cld> &x, bool real) {
    return reals<double>(x, real);
}

// The case through `call` (a function like call above) on arrays of R: the
// reference is the transform of the input as R holds it.
template <class R, class Call>
Outcome_of<R> run_case_with(const Case &c, MPI_Comm comm, int nthreads, unsigned seed, Call call) {
    const double scale = 0.75;
    const bool real_in = c.op == Op::r2c, real_out = c.op == Op::c2r;
    const bool forward = c.op == Op::c2c_forward || c.op == Op::r2c;
    const Shape cs = (c.op == Op::r2c || c.op == Op::c2r) ? half(c.shape) : c.shape;

    std::vector<cld> x = random_global(volume(c.op == Op::c2r ? cs : c.shape), seed, real_in);
    for (cld &v : x) v = cld((R)v.real(), (R)v.imag());
    std::vector<cld> want;
    switch (c.op) {
        case Op::c2c_forward:
            want = mpitest::c2c(x, c.shape, VREX_DIR_FORWARD);
            break;
        case Op::c2c_backward:
            want = mpitest::c2c(x, c.shape, VREX_DIR_BACKWARD);
            break;
        case Op::r2c:
            want = mpitest::r2c(x, c.shape);
            break;
        case Op::c2r:
            want = mpitest::c2r(x, c.shape);
            break;
    }
    for (cld &w : want) w *= (long double)scale;
    const long double magnitude = largest(want);

    ptrdiff_t in_rows = c.shape[0], out_rows = c.shape[0];
    if (c.transposed && !forward) {
        x = swap01(x, cs);
        in_rows = cs[1];
    }
    if (c.transposed && forward) {
        want = swap01(want, cs);
        out_rows = cs[1];
    }
    const std::vector<R> in = reals<R>(slab(x, in_rows, comm), real_in);
    const std::vector<cld> my_want = slab(want, out_rows, comm);
    const size_t out_size = my_want.size() * (real_out ? 1 : 2);

    const R nan = std::numeric_limits<R>::quiet_NaN();
    const int flags = (c.transposed ? VREX_MPI_TRANSPOSED : 0) | c.planning;
    Outcome_of<R> r;
    // Never empty, so that no pointer is NULL on a process without rows.
    std::vector<R> a(std::max<size_t>({in.size(), out_size, 2}), nan);
    if (c.in_place) {
        std::copy(in.begin(), in.end(), a.begin());
        r.status = call(c.op, c.shape, a.data(), a.data(), scale, flags, nthreads, comm);
    } else {
        std::vector<R> b = in;
        b.resize(std::max<size_t>(b.size(), 2));
        r.status = call(c.op, c.shape, b.data(), a.data(), scale, flags, nthreads, comm);
        r.input_kept = std::equal(in.begin(), in.end(), b.begin());
    }
    r.out.assign(a.begin(), a.begin() + out_size);
    r.deviation = deviation(r.out.data(), !real_out, my_want, magnitude);
    return r;
}

inline Outcome run_case(const Case &c, MPI_Comm comm, int nthreads = 1, unsigned seed = 1) {
    return run_case_with<double>(c, comm, nthreads, seed, call);
}

}  // namespace mpitest

#endif
