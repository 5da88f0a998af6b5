// The slab algorithm. With the complex array seen as (n0, m, R) — m the
// extent of axis 1 of the complex array, R the product of the others, a
// chunk of R values moving as one — a forward transform
//   A transforms every local row over axes 1 ... into (c0, m, R),
//   B exchanges it into the transposed distribution (c1, n0, R): process q
//     gets the rows of m it holds there from every process,
//   C transforms along n0 in place,
//   D exchanges it back into (c0, m, R).
// The transposed output stops after C; a backward transform runs the steps
// the other way round, the real output last. Every array the array layer
// sees is dense; the exchanges' datatypes (or their packing) do the
// reordering.
#include "transform.h"

#include <climits>

#include "buffer.h"
#include "element.h"
#include "slab.h"
#include "vrex_array.h"
#include "vrex_mpi.h"

namespace vrex_mpi {

namespace {

constexpr int kPlanFlags = VREX_BY_MEASUREMENT | VREX_CONSULT_WISDOM;

using Shape = std::vector<std::ptrdiff_t>;

std::vector<int> axes_from(int first, int last) {
    std::vector<int> axes;
    for (int a = first; a <= last; ++a) axes.push_back(a);
    return axes;
}

bool empty(const Shape &shape) {
    for (std::ptrdiff_t e : shape)
        if (e == 0) return true;
    return false;
}

// The array layer's calls, timed, with their status kept; empty arrays are
// skipped.
class Local {
public:
    Local(const Request &req, Timing *timing)
        : flags_(req.flags & kPlanFlags), nthreads_(req.nthreads), timing_(timing) {}

    void c2c(const Shape &shape, const vrex_complex *in, const Shape *is, vrex_complex *out,
             const Shape *os, const std::vector<int> &axes, int dir, double scale) {
        if (empty(shape) || axes.empty()) return;
        const double t = MPI_Wtime();
        if (vrex_array_c2c((int)shape.size(), shape.data(), in, is ? is->data() : nullptr, out,
                           os ? os->data() : nullptr, (int)axes.size(), axes.data(), dir, scale,
                           flags_, nthreads_) != 0)
            status = -1;
        add(t);
    }
    void r2c(const Shape &shape, const real *in, const Shape *is, vrex_complex *out,
             const Shape *os, const std::vector<int> &axes, double scale) {
        if (empty(shape)) return;
        const double t = MPI_Wtime();
        if (vrex_array_r2c((int)shape.size(), shape.data(), in, is ? is->data() : nullptr, out,
                           os ? os->data() : nullptr, (int)axes.size(), axes.data(), scale, flags_,
                           nthreads_) != 0)
            status = -1;
        add(t);
    }
    void c2r(const Shape &shape, const vrex_complex *in, const Shape *is, real *out,
             const Shape *os, const std::vector<int> &axes, double scale) {
        if (empty(shape)) return;
        const double t = MPI_Wtime();
        if (vrex_array_c2r((int)shape.size(), shape.data(), in, is ? is->data() : nullptr, out,
                           os ? os->data() : nullptr, (int)axes.size(), axes.data(), scale, flags_,
                           nthreads_) != 0)
            status = -1;
        add(t);
    }

    int status = 0;

private:
    void add(double t0) {
        if (timing_) timing_->local += MPI_Wtime() - t0;
    }
    int flags_, nthreads_;
    Timing *timing_;
};

class Distributed {
public:
    Distributed(const Request &req, MPI_Comm comm, Method method, Timing *timing)
        : req_(req), comm_(comm), method_(method), timing_(timing), local_(req, timing) {
        MPI_Comm_size(comm, &np_);
        MPI_Comm_rank(comm, &me_);
        real_ = req.shape;
        cplx_ = req.shape;
        if (req.kind != Kind::c2c) cplx_.back() = cplx_.back() / 2 + 1;
        d_ = (int)real_.size();
        n0_ = cplx_[0];
        m_ = cplx_[1];
        chunk_.extents.assign(cplx_.begin() + 2, cplx_.end());
        r_ = chunk_.size();
        for (int q = 0; q < np_; ++q) {
            rows0_.push_back(rows_of(n0_, np_, q));
            rows1_.push_back(rows_of(m_, np_, q));
        }
        c0_ = rows0_[me_].count;
        c1_ = rows1_[me_].count;
        // Alltoallv counts and displacements are ints of chunks.
        const std::ptrdiff_t most = std::max(rows0_[0].count * m_, rows1_[0].count * n0_);
        if (most > INT_MAX) method_ = Method::alltoallw;
    }

    int run() {
        const bool transposed = (req_.flags & VREX_MPI_TRANSPOSED) != 0;
        // The array layer transforms complex data in place, real data only in
        // its padded layout, not in the dense slabs here.
        if (np_ == 1 && !transposed && (req_.in != req_.out || req_.kind == Kind::c2c))
            return alone();

        const std::ptrdiff_t normal = c0_ * m_ * r_, swapped = c1_ * n0_ * r_;
        const bool forward =
            req_.kind == Kind::r2c || (req_.kind == Kind::c2c && (!transposed || req_.dir < 0));
        // S takes the rows' local result (or the columns' one on its way
        // back), W the columns.
        std::ptrdiff_t need_w = 0;
        if ((forward && !transposed) || req_.kind == Kind::c2r) need_w = swapped;
        int ok = s_.reserve(std::max(normal, swapped)) && w_.reserve(need_w);
        MPI_Allreduce(MPI_IN_PLACE, &ok, 1, MPI_INT, MPI_MIN, comm_);
        if (!ok) return -1;

        if (forward)
            run_forward(transposed);
        else if (req_.kind == Kind::c2c)
            run_backward_c2c();
        else
            run_c2r(transposed);

        int status = local_.status;
        MPI_Allreduce(MPI_IN_PLACE, &status, 1, MPI_INT, MPI_MIN, comm_);
        return status;
    }

private:
    // One process, the normal distribution: one call of the array layer. (The transposed one runs
    // the steps: the array layer's dense passes and the exchange's reordering copy were measured
    // faster than one call writing or reading the transposed layout.)
    int alone() {
        const std::vector<int> all = axes_from(0, d_ - 1);
        switch (req_.kind) {
            case Kind::c2c:
                local_.c2c(cplx_, in_c(), nullptr, out_c(), nullptr, all, req_.dir, req_.scale);
                break;
            case Kind::r2c:
                local_.r2c(real_, static_cast<const real *>(req_.in), nullptr, out_c(), nullptr,
                           all, req_.scale);
                break;
            case Kind::c2r:
                local_.c2r(real_, in_c(), nullptr, static_cast<real *>(req_.out), nullptr, all,
                           req_.scale);
                break;
        }
        return local_.status;
    }

    void run_forward(bool transposed) {
        const int dir = req_.kind == Kind::c2c ? req_.dir : VREX_DIR_FORWARD;
        const std::vector<int> rest = axes_from(1, d_ - 1);
        if (req_.kind == Kind::c2c) {
            local_.c2c(with_rows(c0_), in_c(), nullptr, s_.get(), nullptr, rest, dir, req_.scale);
        } else {
            Shape real_slab = real_;
            real_slab[0] = c0_;
            local_.r2c(real_slab, static_cast<const real *>(req_.in), nullptr, s_.get(), nullptr,
                       rest, req_.scale);
        }
        vrex_complex *t = transposed ? out_c() : w_.get();
        rows_to_columns(s_.get(), t);
        local_.c2c(transposed_slab(), t, nullptr, t, nullptr, {1}, dir, 1.0);
        if (!transposed) columns_to_rows(t, out_c());
    }

    // Transposed input: along n0, back to rows, then the other axes in place.
    void run_backward_c2c() {
        local_.c2c(transposed_slab(), in_c(), nullptr, s_.get(), nullptr, {1}, req_.dir,
                   req_.scale);
        columns_to_rows(s_.get(), out_c());
        local_.c2c(with_rows(c0_), out_c(), nullptr, out_c(), nullptr, axes_from(1, d_ - 1),
                   req_.dir, 1.0);
    }

    void run_c2r(bool transposed) {
        const int dir = VREX_DIR_BACKWARD;
        double scale = req_.scale;
        if (transposed) {
            local_.c2c(transposed_slab(), in_c(), nullptr, w_.get(), nullptr, {1}, dir, scale);
        } else {
            // Axes 1 ... d-2 while the rows are here (none in rank 2: the
            // exchange then reads the input as it is).
            const vrex_complex *rows = in_c();
            if (d_ > 2) {
                local_.c2c(with_rows(c0_), in_c(), nullptr, s_.get(), nullptr, axes_from(1, d_ - 2),
                           dir, scale);
                rows = s_.get();
                scale = 1.0;
            }
            rows_to_columns(rows, w_.get());
            local_.c2c(transposed_slab(), w_.get(), nullptr, w_.get(), nullptr, {1}, dir, scale);
        }
        columns_to_rows(w_.get(), s_.get());
        Shape real_slab = real_;
        real_slab[0] = c0_;
        local_.c2r(real_slab, s_.get(), nullptr, static_cast<real *>(req_.out), nullptr,
                   transposed ? axes_from(1, d_ - 1) : std::vector<int>{d_ - 1}, 1.0);
    }

    // From rows of n0 to rows of m: src holds (c0, m, R), dst receives
    // (c1, n0, R). Both sides take the chunks row of n0 by row.
    void rows_to_columns(const vrex_complex *src, vrex_complex *dst) {
        std::vector<Block> send(np_), recv(np_);
        for (int q = 0; q < np_; ++q) {
            const Rows b = rows1_[q], a = rows0_[q];
            send[q] = {b.start, c0_, m_, b.count, 1};
            recv[q] = {a.start, a.count, 1, c1_, n0_};
        }
        run_exchange(src, send, dst, recv);
    }

    // From rows of m to rows of n0: src holds (c1, n0, R), dst receives
    // (c0, m, R). Both sides take the chunks row of m by row.
    void columns_to_rows(const vrex_complex *src, vrex_complex *dst) {
        std::vector<Block> send(np_), recv(np_);
        for (int q = 0; q < np_; ++q) {
            const Rows b = rows1_[q], a = rows0_[q];
            send[q] = {a.start, c1_, n0_, a.count, 1};
            recv[q] = {b.start, b.count, 1, c0_, m_};
        }
        run_exchange(src, send, dst, recv);
    }

    void run_exchange(const vrex_complex *src, const std::vector<Block> &send, vrex_complex *dst,
                      const std::vector<Block> &recv) {
        if (!timing_) {
            exchange(src, send, dst, recv, chunk_, comm_, method_);
            return;
        }
        // Timed, the processes first wait for each other, so that the
        // exchange's time is not that of the slowest local step.
        const double t0 = MPI_Wtime();
        MPI_Barrier(comm_);
        const double t1 = MPI_Wtime();
        exchange(src, send, dst, recv, chunk_, comm_, method_);
        timing_->wait += t1 - t0;
        timing_->exchange += MPI_Wtime() - t1;
        ++timing_->exchanges;
    }

    Shape with_rows(std::ptrdiff_t c) const {
        Shape s = cplx_;
        s[0] = c;
        return s;
    }
    // The local part of the transposed complex array: (c1, n0, rest).
    Shape transposed_slab() const {
        Shape s = cplx_;
        s[0] = c1_;
        s[1] = n0_;
        return s;
    }
    const vrex_complex *in_c() const { return static_cast<const vrex_complex *>(req_.in); }
    vrex_complex *out_c() const { return static_cast<vrex_complex *>(req_.out); }

    const Request &req_;
    MPI_Comm comm_;
    Method method_;
    Timing *timing_;
    Local local_;
    int np_ = 1, me_ = 0, d_ = 0;
    Shape real_, cplx_;
    std::ptrdiff_t n0_ = 0, m_ = 0, r_ = 1, c0_ = 0, c1_ = 0;
    std::vector<Rows> rows0_, rows1_;
    Chunk chunk_;
    Buffer s_, w_;
};

}  // namespace

int transform(const Request &req, MPI_Comm comm, Method method, Timing *timing) {
    return Distributed(req, comm, method, timing).run();
}

}  // namespace vrex_mpi
