// vrex against peer libraries: KissFFT (kissfft<double>), GSL
// (gsl_fft_complex_forward) and Eigen (Eigen::FFT<double>), each through its
// public interface, in one process, on the same input.
//
//   vrex_compare [--quick] [--wisdom FILE] [--csv FILE]
//
// For every case the program first plans vrex (by measurement, then by
// estimate), runs every library once on the same input and checks each output
// against every other one and against a long-double reference; any
// disagreement above 1e-12 (rms, relative) ends the program with status 1
// before a single time is taken. Then every library is timed with the same
// loop: a batch of executions lasting at least 20 ms, five rounds, the
// libraries taken in turn within a round, the best batch kept.
//
// Speed is reported as Gflops-equivalent, 5 N log2(N) / (time of one
// transform in ns), N the number of points of one transform, together with
// the ratio of vrex to the fastest peer. The tables go to standard output,
// progress to standard error; --csv writes every measurement as CSV.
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
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench_common.h"
#include "reference.h"
#include "vrex.h"

#ifdef VREX_BENCH_HAVE_KISSFFT
#include <kissfft.hh>
#endif
#ifdef VREX_BENCH_HAVE_GSL
#include <gsl/gsl_errno.h>
#include <gsl/gsl_fft_complex.h>
#include <gsl/gsl_version.h>
#endif
#ifdef VREX_BENCH_HAVE_EIGEN
#include <unsupported/Eigen/FFT>
#endif

#ifndef VREX_BENCH_BUILD_TYPE
// Fallback for a build that does not pass the macro; the report's compiler line prints it as a
// string, so a definition from the build has to be a string literal.
#define VREX_BENCH_BUILD_TYPE "unknown"
#endif
#ifndef VREX_BENCH_CXX_FLAGS
#define VREX_BENCH_CXX_FLAGS "unknown"
#endif

namespace {

using namespace bench;
// as_vrex reinterprets pointers to whole arrays, so element k must lie at the same offset in both
// types; a size mismatch stops the build here.
static_assert(sizeof(cplx) == sizeof(vrex_complex), "vrex_complex and std::complex differ");

constexpr double kMinBatchSeconds = 0.020;    // every timed batch lasts at least this
// Aiming above the minimum keeps a rescaled batch from landing just short of it and needing
// another try: at 1 ms per execution the goal is 25 executions, not 20.
constexpr double kCalibrationTarget = 0.025;  // what calibration aims at, with a margin
constexpr int kRounds = 5;
// The tests against this bound are strict and written in negated form, !(d < kAgreement), so a NaN
// difference fails them as well.
constexpr double kAgreement = 1e-12;  // rms relative difference allowed between outputs
// The heading of the batch table in main spells out 256, so a change here has to be made there
// too.
constexpr int kBatchCount = 256;      // transforms in one batched call
// Eight complex doubles take 128 bytes, so a gather over strided columns reads 128 adjacent bytes
// at each step down the columns.
constexpr int kLinesPerGroup = 8;     // lines gathered at once by the peers' N-D passes

// Ends the process with status 1 from any depth. std::exit does not unwind the stack, so
// destructors of local objects do not run. Being noreturn, it lets callers use a checked pointer
// right after the test without an else branch.
[[noreturn]] void fail(const std::string &what) {
    std::fprintf(stderr, "vrex_compare: %s\n", what.c_str());
    std::exit(1);
}

// A cast without a copy: the library reads and writes the caller's array directly.
vrex_complex *as_vrex(cplx *p) { return reinterpret_cast<vrex_complex *>(p); }

// A 64-byte aligned array of complex numbers.
class Array {
public:
    // The elements start uninitialised; callers fill or copy before reading.
    explicit Array(size_t n) : n_(n) {
        // aligned_alloc wants a size that is a multiple of the alignment, so the byte count is
        // rounded up: 5 elements are 80 bytes and become 128. The floor of 64 covers n = 0, where
        // a null result for zero bytes would be mistaken for a lack of memory.
        size_t bytes = std::max<size_t>(64, (n * sizeof(cplx) + 63) / 64 * 64);
        p_ = static_cast<cplx *>(std::aligned_alloc(64, bytes));
        if (!p_) fail("out of memory");
    }
    // Memory from aligned_alloc is released with free, not with delete.
    ~Array() { std::free(p_); }
    // The object owns p_, and a member-wise copy would free the same block twice.
    Array(const Array &) = delete;
    Array &operator=(const Array &) = delete;
    cplx *data() { return p_; }
    const cplx *data() const { return p_; }
    size_t size() const { return n_; }
    // The length is taken from this array, so a must hold at least n_ elements, and it must be a
    // different array because memcpy does not allow overlap.
    void copy_from(const Array &a) { std::memcpy(p_, a.p_, n_ * sizeof(cplx)); }
    void fill(cplx v) { std::fill(p_, p_ + n_, v); }

private:
    cplx *p_;
    size_t n_;
};

// ---- What is transformed ---------------------------------------------------

enum class Section { single, batch, nd };

// One benchmark case in outline. The elements of an N-D case are laid out with the last dimension
// contiguous, and the transforms of a batch follow one another without gaps.
struct Shape {
    Section section;
    std::vector<int> dims;  // one entry for one-dimensional transforms
    int howmany;            // transforms per call: kBatchCount for batches, else 1

    // The start value 1LL makes the running product 64 bits wide; with a plain 1 it would be
    // narrowed to int after every step.
    long long points() const {
        return std::accumulate(dims.begin(), dims.end(), 1LL, std::multiplies<long long>());
    }
    // The length of the arrays a case needs: 256 transforms of 1000 points give 256000 elements.
    long long elements() const { return points() * howmany; }
    // Joins the dimensions with x, so {64, 64, 64} becomes 64x64x64 and a single dimension stays a
    // bare number.
    std::string size_label() const {
        std::string s;
        for (size_t i = 0; i < dims.size(); ++i) s += (i ? "x" : "") + std::to_string(dims[i]);
        return s;
    }
    // Names the case in tables, messages and the CSV file, for example "n=1024", "256 x n=1024" or
    // "3-D 64x64x64". It contains no comma, which the CSV rows rely on because they do not quote
    // fields.
    std::string label() const {
        switch (section) {
            case Section::single:
                return "n=" + size_label();
            case Section::batch:
                return std::to_string(howmany) + " x n=" + size_label();
            case Section::nd:
                return std::to_string(dims.size()) + "-D " + size_label();
        }
        // Not reached for the three enumerators; it gives the function a result on the path after
        // the switch.
        return "";
    }
    // Decides where check and Timer send the output. It has to agree with prepare, which plans the
    // N-D cases with VREX_SAME_ARRAY and the others for two distinct arrays.
    bool in_place() const { return section == Section::nd; }
};

const char *section_name(Section s) {
    switch (s) {
        case Section::single:
            return "single";
        case Section::batch:
            return "batch";
        case Section::nd:
            return "nd";
    }
    return "";
}

// ---- Libraries ---------------------------------------------------------------

// One library prepared for one case. execute transforms a whole case: from in
// to out (which never overlap), or in place when in == out.
class Engine {
public:
    explicit Engine(std::string name, bool is_peer) : name_(std::move(name)), peer_(is_peer) {}
    // Engines are destroyed through pointers to this base, so the destructor must be virtual for
    // the derived classes to release their plans and buffers.
    virtual ~Engine() = default;
    // The input is not const because in-place cases overwrite it; check verifies that out-of-place
    // engines leave it alone.
    virtual void execute(cplx *in, cplx *out) = 0;
    const std::string &name() const { return name_; }
    // Separates the peers, among which best_peer looks for the fastest, from the two vrex engines,
    // whose CSV rows carry planning times instead.
    bool is_peer() const { return peer_; }

private:
    std::string name_;
    bool peer_;
};

class VrexEngine : public Engine {
public:
    // Takes over the plan, which the destructor destroys; the caller must not destroy it or hand
    // it to a second engine.
    VrexEngine(std::string name, vrex_plan plan, int n, int howmany)
        : Engine(std::move(name), false), plan_(plan), n_(n), howmany_(howmany) {}
    ~VrexEngine() override { vrex_destroy_plan(plan_); }
    void execute(cplx *in, cplx *out) override {
        // A single transform goes through the short call. A batch passes stride 1 and distance n_
        // on both sides, so transform t starts at element t * n_: with n_ = 64 the third one
        // starts at 128.
        if (howmany_ == 1)
            vrex_one(plan_, as_vrex(in), as_vrex(out));
        else
            vrex(plan_, howmany_, as_vrex(in), 1, n_, as_vrex(out), 1, n_);
    }

private:
    vrex_plan plan_;
    int n_, howmany_;
};

class VrexNdEngine : public Engine {
public:
    // Takes over the plan like VrexEngine. There is no count, since N-D shapes have one transform
    // per call.
    VrexNdEngine(std::string name, vrexnd_plan plan)
        : Engine(std::move(name), false), plan_(plan) {}
    ~VrexNdEngine() override { vrexnd_destroy_plan(plan_); }
    void execute(cplx *in, cplx *out) override { vrexnd_one(plan_, as_vrex(in), as_vrex(out)); }

private:
    vrexnd_plan plan_;
};

// A peer's forward transform of one size. Peers that transform in place only
// (in_place() true) are called with src == dst by the N-D passes; when given
// distinct arrays they copy src to dst first. The others need distinct arrays.
class Peer {
public:
    virtual ~Peer() = default;
    // Tells PeerNdEngine whether one buffer is enough. For a peer that returns false, source and
    // destination must not be the same array.
    virtual bool in_place() const = 0;
    virtual void transform(const cplx *src, cplx *dst) = 0;
};

#ifdef VREX_BENCH_HAVE_KISSFFT
class KissPeer : public Peer {
public:
    // The second constructor argument of kissfft selects the inverse transform, so false means
    // forward.
    explicit KissPeer(int n) : fft_(static_cast<size_t>(n), false) {}
    bool in_place() const override { return false; }
    void transform(const cplx *src, cplx *dst) override { fft_.transform(src, dst); }

private:
    kissfft<double> fft_;
};
#endif

#ifdef VREX_BENCH_HAVE_GSL
class GslPeer : public Peer {
public:
    // table_ and work_ are built from n_, which works because members are initialised in the order
    // of their declaration and n_ is declared first.
    explicit GslPeer(int n)
        : n_(static_cast<size_t>(n)),
          table_(gsl_fft_complex_wavetable_alloc(n_)),
          work_(gsl_fft_complex_workspace_alloc(n_)) {
        if (!table_ || !work_) fail("GSL: cannot allocate wavetable or workspace");
    }
    // Both blocks belong to this object alone: the class is created behind a unique_ptr and is not
    // copied.
    ~GslPeer() override {
        gsl_fft_complex_workspace_free(work_);
        gsl_fft_complex_wavetable_free(table_);
    }
    bool in_place() const override { return true; }
    void transform(const cplx *src, cplx *dst) override {
        // With equal pointers the copy would be wasted, and memcpy on overlapping memory is
        // undefined. In one-dimensional cases the arrays differ, so the copy falls inside the
        // timed span.
        if (src != dst) std::memcpy(dst, src, n_ * sizeof(cplx));
        // GSL expects interleaved real and imaginary doubles, which is the layout the standard
        // guarantees for std::complex<double>. The 1 is the stride between elements.
        if (gsl_fft_complex_forward(reinterpret_cast<double *>(dst), 1, n_, table_, work_) !=
            GSL_SUCCESS)
            fail("GSL: gsl_fft_complex_forward failed");
    }

private:
    size_t n_;
    gsl_fft_complex_wavetable *table_;
    gsl_fft_complex_workspace *work_;
};
#endif

#ifdef VREX_BENCH_HAVE_EIGEN
class EigenPeer : public Peer {
public:
    explicit EigenPeer(int n) : n_(n) {}
    bool in_place() const override { return false; }
    // Eigen takes the destination first, the reverse of the order used by transform. Its default
    // back end builds its tables on first use of a size, which happens in check, before any
    // timing.
    void transform(const cplx *src, cplx *dst) override { fft_.fwd(dst, src, n_); }

private:
    Eigen::Index n_;
    Eigen::FFT<double> fft_;
};
#endif

// A peer as the report sees it. The name doubles as the key that links a table column to an
// engine, so it has to be unique in the list.
struct PeerKind {
    std::string name;
    std::string description;
    std::function<std::unique_ptr<Peer>(int)> make;  // null when not built in
};

// Returns the peers in column order. One that was not built in stays in the list with a null make,
// so its column still appears and reads "skipped", and main can list it among the skipped ones.
std::vector<PeerKind> peer_kinds() {
    std::vector<PeerKind> kinds;
#ifdef VREX_BENCH_HAVE_KISSFFT
#ifdef VREX_BENCH_KISSFFT_VERSION
    // Joined at compile time from adjacent literals, so the macro must be a string literal. The
    // leading space separates it from the name; without a version nothing is added.
    const std::string kiss_version = " " VREX_BENCH_KISSFFT_VERSION;
#else
    const std::string kiss_version;
#endif
    kinds.push_back({"KissFFT", "KissFFT" + kiss_version + " (kissfft<double>, header only)",
                     [](int n) { return std::unique_ptr<Peer>(new KissPeer(n)); }});
#else
    kinds.push_back({"KissFFT", "KissFFT", nullptr});
#endif
#ifdef VREX_BENCH_HAVE_GSL
    // The description starts as a std::string because gsl_version is a plain C string, and two of
    // those cannot be joined with +.
    kinds.push_back({"GSL",
                     std::string("GSL ") + gsl_version +
                         " (gsl_fft_complex_forward with wavetable and workspace)",
                     [](int n) { return std::unique_ptr<Peer>(new GslPeer(n)); }});
#else
    kinds.push_back({"GSL", "GSL", nullptr});
#endif
#ifdef VREX_BENCH_HAVE_EIGEN
    kinds.push_back({"Eigen",
                     "Eigen " + std::to_string(EIGEN_WORLD_VERSION) + "." +
                         std::to_string(EIGEN_MAJOR_VERSION) + "." +
                         std::to_string(EIGEN_MINOR_VERSION) +
                         " (Eigen::FFT<double>, default back end)",
                     [](int n) { return std::unique_ptr<Peer>(new EigenPeer(n)); }});
#else
    kinds.push_back({"Eigen", "Eigen", nullptr});
#endif
    return kinds;
}

// A peer on one-dimensional cases: one transform after another.
class PeerEngine : public Engine {
public:
    // kind.make must not be null, since calling an empty std::function throws; prepare tests it
    // first. The base class receives kind.name, by which the tables find this engine.
    PeerEngine(const PeerKind &kind, int n, int howmany)
        : Engine(kind.name, true), peer_(kind.make(n)), n_(n), howmany_(howmany) {}
    // The offset is computed in ptrdiff_t, so t * n_ is not limited to the range of int.
    void execute(cplx *in, cplx *out) override {
        for (int t = 0; t < howmany_; ++t)
            peer_->transform(in + static_cast<ptrdiff_t>(t) * n_,
                             out + static_cast<ptrdiff_t>(t) * n_);
    }

private:
    std::unique_ptr<Peer> peer_;
    int n_, howmany_;
};

// A peer on an in-place N-D case: the dimensions one after another, the last
// first. The lines of a dimension are gathered kLinesPerGroup at a time into a
// contiguous buffer, transformed with the peer's 1-D transform and scattered
// back. Every peer is driven by this same code.
class PeerNdEngine : public Engine {
public:
    // Builds one peer for each distinct length and lets equal dimensions share it. For {32, 64,
    // 32} the third dimension finds the first, so peers_ holds transforms for 32 and 64 and
    // peer_of_dim_ is {0, 1, 0}.
    PeerNdEngine(const PeerKind &kind, const std::vector<int> &dims)
        : Engine(kind.name, true), dims_(dims) {
        int maxn = 0;
        for (size_t d = 0; d < dims.size(); ++d) {
            size_t same = 0;
            while (same < d && dims[same] != dims[d]) ++same;
            if (same < d) {
                peer_of_dim_.push_back(peer_of_dim_[same]);
            } else {
                peer_of_dim_.push_back(peers_.size());
                peers_.push_back(kind.make(dims[d]));
            }
            maxn = std::max(maxn, dims[d]);
        }
        // Both buffers are sized for a full group of the longest lines, so they serve every
        // dimension: 8 * 4096 elements for a 4096x4096 case. Allocating here keeps it out of the
        // timed calls.
        gathered_.reset(new Array(static_cast<size_t>(kLinesPerGroup) * maxn));
        transformed_.reset(new Array(static_cast<size_t>(kLinesPerGroup) * maxn));
    }
    void execute(cplx *in, cplx *out) override {
        if (in != out) fail("N-D peers transform in place only");
        // A multidimensional transform separates into passes along its axes, so the order of the
        // passes changes nothing beyond rounding.
        for (int d = static_cast<int>(dims_.size()) - 1; d >= 0; --d) pass(in, d);
    }

private:
    // Transforms all lines along dimension d in place. stride is the product of the dimensions
    // after d, and outer counts the blocks of n * stride elements. For {4, 3, 2} and d = 1 that
    // gives stride 2 and outer 24 / (3 * 2) = 4, so there are 4 * 2 = 8 lines of length 3.
    void pass(cplx *a, int d) {
        const ptrdiff_t n = dims_[d];
        ptrdiff_t stride = 1, total = 1;
        for (size_t k = 0; k < dims_.size(); ++k) {
            total *= dims_[k];
            if (static_cast<int>(k) > d) stride *= dims_[k];
        }
        const ptrdiff_t outer = total / (n * stride);
        Peer &peer = *peers_[peer_of_dim_[d]];
        cplx *g = gathered_->data();
        cplx *res = transformed_->data();
        // An in-place peer then gets equal source and destination and skips its own copy; the
        // scatter below reads from res in both cases.
        if (peer.in_place()) res = g;
        if (stride == 1) {
            // Contiguous lines: groups of consecutive rows.
            for (ptrdiff_t o = 0; o < outer; o += kLinesPerGroup) {
                // The last group may be short: 10 rows are handled as 8 and then 2.
                const ptrdiff_t lines = std::min<ptrdiff_t>(kLinesPerGroup, outer - o);
                cplx *first = a + o * n;
                // Contiguous rows pass through the buffer too, because a peer that needs distinct
                // arrays could not write straight back over its input.
                std::memcpy(g, first, lines * n * sizeof(cplx));
                for (ptrdiff_t q = 0; q < lines; ++q) peer.transform(g + q * n, res + q * n);
                std::memcpy(first, res, lines * n * sizeof(cplx));
            }
            return;
        }
        // Strided lines: groups of adjacent columns, gathered element by element.
        for (ptrdiff_t o = 0; o < outer; ++o) {
            // i is the first column of a group within the block. A block narrower than a full
            // group, or its remainder, gives a shorter group through the minimum below.
            for (ptrdiff_t i = 0; i < stride; i += kLinesPerGroup) {
                const ptrdiff_t lines = std::min<ptrdiff_t>(kLinesPerGroup, stride - i);
                // The columns of a group start at adjacent elements. For {4, 3, 2}, d = 1, block o
                // = 1 and i = 0, first is a + 6, and element j = 2 of column q = 1 is at 6 + 2 * 2
                // + 1 = 11.
                cplx *first = a + o * n * stride + i;
                // The row index j is the outer loop, so memory is read in runs of adjacent
                // elements while the buffer receives each column as a contiguous line of n.
                for (ptrdiff_t j = 0; j < n; ++j)
                    for (ptrdiff_t q = 0; q < lines; ++q) g[q * n + j] = first[j * stride + q];
                for (ptrdiff_t q = 0; q < lines; ++q) peer.transform(g + q * n, res + q * n);
                // The exact mirror of the gather. The index formulas of both must stay the same,
                // or results would land in other columns.
                for (ptrdiff_t j = 0; j < n; ++j)
                    for (ptrdiff_t q = 0; q < lines; ++q) first[j * stride + q] = res[q * n + j];
            }
        }
    }

    std::vector<int> dims_;
    // Holds one entry per distinct length; peer_of_dim_ maps a dimension to its index in here.
    std::vector<std::unique_ptr<Peer>> peers_;
    std::vector<size_t> peer_of_dim_;
    // Scratch space overwritten by each group of every pass, so one engine must not run in two
    // threads at once.
    std::unique_ptr<Array> gathered_, transformed_;
};

// ---- Plans -------------------------------------------------------------------

// The text vrex prints for a plan.
template <typename Print>
std::string printed(Print print) {
    // open_memstream allocates and grows this buffer itself. Pointer and length are valid only
    // after a flush or close, which is why the stream is closed before the string is built; the
    // buffer is then the caller's to free.
    char *buf = nullptr;
    size_t len = 0;
    FILE *f = open_memstream(&buf, &len);
    if (!f) fail("open_memstream failed");
    print(f);
    std::fclose(f);
    std::string s(buf, len);
    std::free(buf);
    return s;
}

// A one-line form of a plan printout: tR a twiddle step of radix R, gR a
// generic step, nN a codelet of size N, RP[...] a Rader step for the prime P
// with the plan of its convolution in brackets; N-D plans say whether they are
// buffered and give the plan of each dimension.
std::string plan_summary(const std::string &text) {
    std::string out;
    // The indents of the open brackets, innermost last. The bottom entry 0 stands for the top
    // level and is not popped, so back() is valid throughout.
    std::vector<size_t> levels{0};
    std::istringstream lines(text);
    std::string line;
    // Puts a space before a token unless it is the first one or follows an opening bracket or a
    // space, so "[" and "t4" join to "[t4".
    auto token = [&](const std::string &t) {
        if (!out.empty() && out.back() != '[' && out.back() != ' ') out += ' ';
        out += t;
    };
    // Closes brackets until the innermost open level is no deeper than indent. A line at the same
    // depth closes nothing and continues the list.
    auto close_to = [&](size_t indent) {
        while (levels.size() > 1 && indent < levels.back()) {
            out += ']';
            levels.pop_back();
        }
    };
    while (std::getline(lines, line)) {
        const size_t indent = line.find_first_not_of(' ');
        // A line that is empty or all blanks has no first character to look at, and substr would
        // throw on npos.
        if (indent == std::string::npos) continue;
        std::string text_part = line.substr(indent);
        int value = 0;
        char word[32];
        // rfind with position 0 can match at the start alone, so these are prefix tests. Heading
        // lines add nothing to the summary.
        if (text_part.rfind("plan for size", 0) == 0 || text_part.rfind("plan: ", 0) == 0) continue;
        if (text_part.rfind("plan for ", 0) == 0) continue;  // N-D heading
        if (text_part.rfind("-- using buffered", 0) == 0) {
            token("buffered;");
            continue;
        }
        if (text_part.rfind("-- using unbuffered", 0) == 0) {
            token("unbuffered;");
            continue;
        }
        int dim = 0, size = 0, same = 0;
        // sscanf returns the number of values it stored, so 2 marks any dimension line. The longer
        // pattern below reaches 3 when the line goes on to name an earlier dimension with the same
        // plan.
        if (std::sscanf(text_part.c_str(), "* dimension %d (size %d)", &dim, &size) == 2) {
            // Brackets still open from the previous dimension belong to it and are closed before
            // the separator. With plan lines at indent 0 the result reads like "buffered; d0: t4
            // n16; d1=d0"; the semicolon after "buffered" is not doubled.
            close_to(0);
            if (!out.empty() && out.back() != ';') out += ';';
            if (std::sscanf(text_part.c_str(),
                            "* dimension %d (size %d) plan is same as dimension %d", &dim, &size,
                            &same) == 3)
                token("d" + std::to_string(dim) + "=d" + std::to_string(same));
            else
                token("d" + std::to_string(dim) + ":");
            continue;
        }
        // The width 31 leaves room for the terminating null in word[32]. Lines of any other form
        // are dropped.
        if (std::sscanf(text_part.c_str(), "VREX_%31s %d", word, &value) != 2) continue;
        close_to(indent);
        // A step kind not listed here keeps its full word, so an unknown line "VREX_ABC 5" would
        // show up as ABC5 instead of vanishing.
        const char *abbrev = std::strcmp(word, "NOTW") == 0      ? "n"
                             : std::strcmp(word, "TWIDDLE") == 0 ? "t"
                             : std::strcmp(word, "GENERIC") == 0 ? "g"
                             : std::strcmp(word, "RADER") == 0   ? "R"
                                                                 : word;
        // A deeper line opens a bracket behind the step above it. "VREX_RADER 17" at indent 0,
        // then "VREX_TWIDDLE 4" and "VREX_NOTW 4" both at indent 4, give "R17[t4 n4]", the last
        // bracket coming from close_to(0) after the loop.
        if (indent > levels.back()) {
            out += '[';
            levels.push_back(indent);
        }
        token(abbrev + std::to_string(value));
    }
    close_to(0);
    return out;
}

// ---- Cases -------------------------------------------------------------------

struct Measurement {
    double seconds = 0;  // best time of one call of execute
    int reps = 0;        // executions per timed batch
};

// Everything known about one case, filled in stages: main sets shape and seed, prepare adds the
// engines and planning data, check the errors, time_case the timings. error and timing run
// parallel to engines. The engine pointers make a Case movable but not copyable.
struct Case {
    Shape shape;
    unsigned seed;
    // The order is relied on: the ratio columns read index 0 as the measured plan and index 1 as
    // the estimated one, and write_csv picks the planning time by index.
    std::vector<std::unique_ptr<Engine>> engines;  // vrex, vrex-est, then the peers built in
    double plan_measured = 0, plan_estimate = 0;   // seconds
    std::string plan_text_measured, plan_text_estimate;
    std::vector<double> error;  // rms relative error against the reference, per engine
    double max_difference = 0;  // largest rms relative difference between two engines
    std::string difference_pair;
    std::vector<Measurement> timing;
};

// check and Timer both call this with the same length and seed, so the data that is timed is the
// data that was checked.
void fill_input(const Case &c, Array &a) {
    std::vector<vrex_complex> x = ref::random_signal(static_cast<int>(a.size()), c.seed);
    for (size_t k = 0; k < a.size(); ++k) a.data()[k] = cplx(x[k].re, x[k].im);
}

// Plans vrex twice, by measurement on the case's arrays (consulting and
// recording wisdom) and by estimate, and prepares every peer that was built in.
void prepare(Case &c, const std::vector<PeerKind> &kinds, Array &in, Array &out) {
    const Shape &s = c.shape;
    if (s.section == Section::nd) {
        const int rank = static_cast<int>(s.dims.size());
        // The clock spans the one planning call; printing the plan and building the engines stay
        // outside it.
        auto t0 = steady::now();
        // Both array arguments are the same pointer, matching VREX_SAME_ARRAY and the way execute
        // is called later.
        vrexnd_plan m =
            vrexnd_create_plan_specific(rank, s.dims.data(), VREX_DIR_FORWARD,
                                        VREX_BY_MEASUREMENT | VREX_CONSULT_WISDOM | VREX_SAME_ARRAY,
                                        as_vrex(in.data()), 1, as_vrex(in.data()), 1);
        c.plan_measured = seconds_since(t0);
        t0 = steady::now();
        vrexnd_plan e = vrexnd_create_plan(rank, s.dims.data(), VREX_DIR_FORWARD, VREX_SAME_ARRAY);
        c.plan_estimate = seconds_since(t0);
        // Both plans are tested before anything uses them, so the printing and the engines below
        // can rely on valid ones.
        if (!m || !e) fail("vrex could not plan " + s.label());
        // The summaries are taken now as text, so the tables do not depend on the plans any more.
        c.plan_text_measured = plan_summary(printed([&](FILE *f) { vrexnd_fprint_plan(f, m); }));
        c.plan_text_estimate = plan_summary(printed([&](FILE *f) { vrexnd_fprint_plan(f, e); }));
        c.engines.emplace_back(new VrexNdEngine("vrex", m));
        c.engines.emplace_back(new VrexNdEngine("vrex-est", e));
        // A null make marks a peer that was not built in; it gets no engine, and engine_index
        // later reports it as -1.
        for (const PeerKind &k : kinds)
            if (k.make) c.engines.emplace_back(new PeerNdEngine(k, s.dims));
        return;
    }
    // Single and batched cases share this path. The plan covers one transform of n points with
    // stride 1, and the count goes to the engine, so a batch asks for the same plan as the single
    // case of its size.
    const int n = s.dims[0];
    auto t0 = steady::now();
    vrex_plan m =
        vrex_create_plan_specific(n, VREX_DIR_FORWARD, VREX_BY_MEASUREMENT | VREX_CONSULT_WISDOM,
                                  as_vrex(in.data()), 1, as_vrex(out.data()), 1);
    c.plan_measured = seconds_since(t0);
    t0 = steady::now();
    vrex_plan e = vrex_create_plan(n, VREX_DIR_FORWARD, VREX_BY_ESTIMATE);
    c.plan_estimate = seconds_since(t0);
    if (!m || !e) fail("vrex could not plan " + s.label());
    c.plan_text_measured = plan_summary(printed([&](FILE *f) { vrex_fprint_plan(f, m); }));
    c.plan_text_estimate = plan_summary(printed([&](FILE *f) { vrex_fprint_plan(f, e); }));
    c.engines.emplace_back(new VrexEngine("vrex", m, n, s.howmany));
    c.engines.emplace_back(new VrexEngine("vrex-est", e, n, s.howmany));
    for (const PeerKind &k : kinds)
        if (k.make) c.engines.emplace_back(new PeerEngine(k, n, s.howmany));
}

// The forward transform of the whole case in long double.
std::vector<ref::cld> reference(const Shape &s, const Array &input) {
    // Works on its own widened copy, so the caller's input stays as it was for the engines.
    std::vector<ref::cld> a(input.size());
    for (size_t k = 0; k < a.size(); ++k)
        a[k] = ref::cld(input.data()[k].real(), input.data()[k].imag());
    const long long points = s.points();
    for (int t = 0; t < s.howmany; ++t) {
        ref::cld *x = a.data() + t * points;
        ptrdiff_t stride = 1;
        // Goes from the last dimension to the first while stride grows: for {64, 64, 64} it is 1,
        // then 64, then 4096. A one-dimensional case is one round of the loop with outer = 1.
        for (int d = static_cast<int>(s.dims.size()) - 1; d >= 0; --d) {
            const ptrdiff_t n = s.dims[d];
            const ptrdiff_t outer = points / (n * stride);
            std::vector<ref::cld> line(n);
            for (ptrdiff_t o = 0; o < outer; ++o)
                for (ptrdiff_t i = 0; i < stride; ++i) {
                    ref::cld *first = x + o * n * stride + i;
                    // The line is gathered because ref::fft takes a contiguous vector; it returns
                    // a new one, which is scattered back to the same places.
                    for (ptrdiff_t j = 0; j < n; ++j) line[j] = first[j * stride];
                    std::vector<ref::cld> y = ref::fft(line, VREX_DIR_FORWARD);
                    for (ptrdiff_t j = 0; j < n; ++j) first[j * stride] = y[j];
                }
            // Must follow the pass, since the pass needs the product of the later dimensions
            // without its own.
            stride *= n;
        }
    }
    return a;
}

// Runs every engine once on the case's input and checks the outputs against
// each other and against the reference; returns false on any disagreement.
bool check(Case &c, const std::vector<PeerKind> &kinds) {
    const Shape &s = c.shape;
    const size_t len = static_cast<size_t>(s.elements());
    // in and out are handed to the planner and the engines; input keeps the untouched original
    // that both are compared with and restored from.
    Array in(len), out(len), input(len);
    // Planning gets in and out before they hold any data; the loop below loads in afresh for each
    // engine, so nothing planning leaves there reaches a result.
    prepare(c, kinds, in, out);
    fill_input(c, input);
    const std::vector<ref::cld> want = reference(s, input);
    std::vector<std::vector<cplx>> results;
    bool ok = true;
    for (auto &e : c.engines) {
        // Each engine starts from the same data, even after an in-place predecessor has
        // overwritten the array.
        in.copy_from(input);
        out.fill(cplx(std::nan(""), std::nan("")));  // what is not written shows up
        cplx *dst = s.in_place() ? in.data() : out.data();
        e->execute(in.data(), dst);
        // A byte comparison, so even a change that compares equal as a number, such as 0.0 turned
        // into -0.0, counts. In-place cases are exempt because their input is meant to be
        // replaced.
        if (!s.in_place() && std::memcmp(in.data(), input.data(), len * sizeof(cplx)) != 0) {
            std::fprintf(stderr, "vrex_compare: %s changed its input on %s\n", e->name().c_str(),
                         s.label().c_str());
            ok = false;
        }
        // The output is copied out because the next engine reuses the same arrays, and the
        // pairwise comparison below needs all results together.
        results.emplace_back(dst, dst + len);
        c.error.push_back(rms_relative(results.back(), want));
        // Negated so that NaN fails: one element left at the NaN fill makes the whole rms NaN, and
        // NaN < kAgreement is false.
        if (!(c.error.back() < kAgreement)) {
            std::fprintf(stderr, "vrex_compare: %s differs from the reference on %s: %.3g\n",
                         e->name().c_str(), s.label().c_str(), c.error.back());
            ok = false;
        }
    }
    for (size_t i = 0; i < results.size(); ++i)
        for (size_t j = i + 1; j < results.size(); ++j) {
            // Compares each pair once, so 5 engines give 10 comparisons. Two engines can both be
            // within the bound of the reference and still differ from each other by more than it.
            const double d = rms_difference(results[i], results[j]);
            if (!(d <= c.max_difference)) {
                c.max_difference = d;
                c.difference_pair = c.engines[i]->name() + "/" + c.engines[j]->name();
            }
            if (!(d < kAgreement)) {
                std::fprintf(stderr, "vrex_compare: %s and %s differ on %s: %.3g\n",
                             c.engines[i]->name().c_str(), c.engines[j]->name().c_str(),
                             s.label().c_str(), d);
                ok = false;
            }
        }
    return ok;
}

// The same timing loop for every library. One-dimensional cases execute from
// the input to the output reps times in a row. In-place cases restore the
// input before every execution, outside the timed span, so that each one
// transforms the same data.
class Timer {
public:
    // Keeps a reference to the shape, so the Case must outlive the Timer and stay where it is in
    // memory. len_ is declared before the arrays because they are sized from it.
    Timer(const Case &c)
        : shape_(c.shape),
          len_(static_cast<size_t>(c.shape.elements())),
          input_(len_),
          in_(len_),
          out_(len_) {
        fill_input(c, input_);
        in_.copy_from(input_);
        // Writing the output once touches its memory before the clock runs, so the first library
        // timed does not pay for that alone.
        out_.fill(0);
    }
    // Returns the summed time of reps executions, not the time of one. Out of place, one pair of
    // clock readings encloses the whole loop; in place, there is a pair around each execution,
    // which keeps the restoring copy out of the sum.
    double batch(Engine &e, int reps) {
        if (!shape_.in_place()) {
            auto t0 = steady::now();
            for (int r = 0; r < reps; ++r) e.execute(in_.data(), out_.data());
            return seconds_since(t0);
        }
        double total = 0;
        for (int r = 0; r < reps; ++r) {
            in_.copy_from(input_);
            auto t0 = steady::now();
            e.execute(in_.data(), in_.data());
            total += seconds_since(t0);
        }
        return total;
    }
    // A batch of at least kMinBatchSeconds: runs batches of reps executions,
    // raising reps until one lasts long enough, and returns its duration.
    double long_batch(Engine &e, int &reps) {
        for (;;) {
            // reps is the caller's variable, so a count found once carries over, and later rounds
            // usually pass at the first try.
            const double t = batch(e, reps);
            if (t >= kMinBatchSeconds) return t;
            // A time of zero gives no rate to scale by, so the largest step is taken instead.
            const double scale = t > 0 ? kCalibrationTarget / t : 100.0;
            // The factor is held between 1.1 and 100 and the product rounded up, so reps grows by
            // at least one until the cap of 1e9, which still fits an int. One execution of 4 us
            // asks for 6250 but gets 100; that batch of 400 us asks for 62.5, giving 6250
            // executions and about 25 ms.
            reps = static_cast<int>(
                std::min(1e9, std::ceil(reps * std::min(100.0, std::max(1.1, scale)))));
        }
    }

private:
    const Shape &shape_;
    size_t len_;
    Array input_, in_, out_;
};

void time_case(Case &c) {
    // One Timer serves all engines of the case, so they run on the same memory with the same
    // input.
    Timer timer(c);
    const size_t count = c.engines.size();
    c.timing.assign(count, Measurement());
    // Calibration: the first long batch of each library, not counted.
    for (size_t i = 0; i < count; ++i) {
        // long_batch multiplies this count, so it has to start above zero.
        c.timing[i].reps = 1;
        timer.long_batch(*c.engines[i], c.timing[i].reps);
    }
    std::vector<double> best(count, INFINITY);
    for (int round = 0; round < kRounds; ++round)
        for (size_t k = 0; k < count; ++k) {
            // With 5 engines round 0 runs 0 1 2 3 4 and round 1 runs 1 2 3 4 0, so slow drifts of
            // the machine do not always hit the same library.
            const size_t i = (k + round) % count;  // a different library starts each round
            const double t = timer.long_batch(*c.engines[i], c.timing[i].reps);
            // long_batch may have raised the count during this call, so the division uses its
            // value afterwards, which belongs to the returned time.
            best[i] = std::min(best[i], t / c.timing[i].reps);
        }
    // seconds is the minimum over the rounds, whereas reps keeps the count of the last batch,
    // which may be larger than that of the best one.
    for (size_t i = 0; i < count; ++i) c.timing[i].seconds = best[i];
}

// ---- Output --------------------------------------------------------------------

double gflops(const Case &c, size_t engine) {
    const double n = static_cast<double>(c.shape.points());
    // A timed call runs howmany transforms, so its time is divided among them. For 256 transforms
    // of 1024 points in 512 us this is 2000 ns, and the result is 5 * 1024 * 10 / 2000 = 25.6.
    // Operations per nanosecond are already units of 10^9 per second.
    const double ns_per_transform = c.timing[engine].seconds * 1e9 / c.shape.howmany;
    return 5.0 * n * std::log2(n) / ns_per_transform;
}

// Index of the fastest peer, or -1 without peers.
int best_peer(const Case &c) {
    // The test best < 0 comes first, so timing is not indexed with -1. On equal times the earlier
    // engine stays.
    int best = -1;
    for (size_t i = 0; i < c.engines.size(); ++i)
        if (c.engines[i]->is_peer() && (best < 0 || c.timing[i].seconds < c.timing[best].seconds))
            best = static_cast<int>(i);
    return best;
}

std::vector<std::string> column_names(const std::vector<PeerKind> &kinds) {
    // These two must match the names prepare gives the vrex engines, or their columns would read
    // "skipped".
    std::vector<std::string> names{"vrex", "vrex-est"};
    for (const PeerKind &k : kinds) names.push_back(k.name);
    return names;
}

// The engine of case c with the given name, or -1 when the peer was not built.
int engine_index(const Case &c, const std::string &name) {
    for (size_t i = 0; i < c.engines.size(); ++i)
        if (c.engines[i]->name() == name) return static_cast<int>(i);
    return -1;
}

void speed_table(const char *title, const std::vector<Case> &cases, Section section,
                 const std::vector<PeerKind> &kinds) {
    const auto names = column_names(kinds);
    std::printf("\n%s\n", title);
    std::string head = pad_right("case", 18);
    for (const auto &n : names) head += pad(n, 10);
    head += pad("best peer", 11) + pad("vrex/best", 11) + pad("est/best", 10);
    std::printf("%s\n%s\n", head.c_str(), std::string(head.size(), '-').c_str());
    for (const Case &c : cases) {
        // The caller passes the full list each time and the table picks its own section, so the
        // order of the cases carries over to the rows.
        if (c.shape.section != section) continue;
        std::string row = pad_right(c.shape.label(), 18);
        for (const auto &n : names) {
            const int i = engine_index(c, n);
            row += pad(i < 0 ? "skipped" : speed(gflops(c, i)), 10);
        }
        // Without a peer there is nothing to divide by, and the three comparison columns show
        // dashes of the same widths.
        const int b = best_peer(c);
        if (b < 0) {
            row += pad("-", 11) + pad("-", 11) + pad("-", 10);
        } else {
            row += pad(c.engines[b]->name(), 11);
            // Peer time over vrex time, so a value above 1 means vrex is faster: 30 us against 10
            // us prints 3.00x. Index 0 is the measured plan, index 1 in the next line the
            // estimated one.
            row += pad(fmt("%.2fx", c.timing[b].seconds / c.timing[0].seconds), 11);
            row += pad(fmt("%.2fx", c.timing[b].seconds / c.timing[1].seconds), 10);
        }
        std::printf("%s\n", row.c_str());
    }
}

// Reads errors and differences but no timings, because main also calls it after a failed check,
// when no case has been timed.
void accuracy_table(const std::vector<Case> &cases, const std::vector<PeerKind> &kinds) {
    const auto names = column_names(kinds);
    std::printf(
        "\nAccuracy: rms relative error against a long-double reference transform of the same "
        "input;\nlast column: the largest rms relative difference between two libraries\n");
    std::string head = pad_right("case", 18);
    for (const auto &n : names) head += pad(n, 10);
    head += "  max difference (pair)";
    std::printf("%s\n%s\n", head.c_str(), std::string(head.size(), '-').c_str());
    for (const Case &c : cases) {
        std::string row = pad_right(c.shape.label(), 18);
        for (const auto &n : names) {
            const int i = engine_index(c, n);
            row += pad(i < 0 || static_cast<size_t>(i) >= c.error.size() ? "skipped"
                                                                         : fmt("%.2e", c.error[i]),
                       10);
        }
        row += "  " + fmt("%.2e", c.max_difference) + " (" + c.difference_pair + ")";
        std::printf("%s\n", row.c_str());
    }
}

void planning_table(const std::vector<Case> &cases) {
    std::printf(
        "\nvrex planning: wall-clock seconds by measurement (VREX_CONSULT_WISDOM) and by estimate, "
        "and "
        "the plans chosen\n(tR twiddle step of radix R, gR generic step, nN codelet of size N, "
        "RP[...] Rader step for the prime P\nwith the plan of its convolution; N-D: the plan of "
        "every dimension d). A batched case plans the same\nproblem as the single transform of "
        "its n (same size and strides): when that ran first, its measured plan comes from the\n"
        "wisdom recorded then.\n");
    std::string head = pad_right("case", 18) + pad("measured", 10) + pad("estimate", 10) +
                       "  plan by measurement | plan by estimate";
    std::printf("%s\n%s\n", head.c_str(), std::string(head.size(), '-').c_str());
    // Adds up the measured plans alone. Batches whose plan comes from wisdom contribute little,
    // and an imported wisdom file lowers the whole sum.
    double total = 0;
    for (const Case &c : cases) {
        total += c.plan_measured;
        std::printf("%s%s%s  %s | %s\n", pad_right(c.shape.label(), 18).c_str(),
                    pad(fmt("%.3f", c.plan_measured), 10).c_str(),
                    pad(fmt("%.4f", c.plan_estimate), 10).c_str(), c.plan_text_measured.c_str(),
                    c.plan_text_estimate.c_str());
    }
    std::printf("total planning by measurement: %.1f s\n", total);
}

// One in-place pass of vrex over a whole N-D array along its last
// (contiguous) axis and along its first (most strided) axis, with plans by
// estimate, the input restored before every pass outside the timed span;
// and the pass along the first axis out of place, into a second array of
// the same layout.
struct AxisPasses {
    std::string label;
    double contiguous = 0, strided = 0, strided_out = 0;  // seconds, best of kRounds
};

AxisPasses time_axis_passes(const Shape &s) {
    const int first = s.dims.front(), last = s.dims.back();
    const long long total = s.points();
    // The number of lines along an axis is the element count divided by its length. For the first
    // axis that is also the stride between neighbouring elements of a line: {64, 64, 64} has 4096
    // lines with stride 4096.
    const long long others_last = total / last, others_first = total / first;
    AxisPasses r;
    r.label = s.label();
    Array input(static_cast<size_t>(total)), data(static_cast<size_t>(total)),
        out(static_cast<size_t>(total));
    for (long long i = 0; i < total; ++i)
        input.data()[i] =
            cplx(std::sin(0.37 * static_cast<double>(i)), std::cos(0.91 * static_cast<double>(i)));
    // Two plans work within one array and the third between two, in line with how the lambdas
    // below call them.
    vrex_plan p_last = vrex_create_plan(last, VREX_DIR_FORWARD, VREX_SAME_ARRAY);
    vrex_plan p_first = vrex_create_plan(first, VREX_DIR_FORWARD, VREX_SAME_ARRAY);
    vrex_plan p_first_out = vrex_create_plan(first, VREX_DIR_FORWARD, VREX_BY_ESTIMATE);
    if (!p_last || !p_first || !p_first_out) fail("cannot plan the axis passes of " + r.label);
    // Times single passes and keeps the fastest, without the minimum batch length used for the
    // engines.
    auto best = [&](const std::function<void()> &pass) {
        double b = INFINITY;
        for (int round = 0; round < kRounds; ++round) {
            data.copy_from(input);
            auto t0 = steady::now();
            pass();
            b = std::min(b, seconds_since(t0));
        }
        return b;
    };
    // Lines lie one after another: stride 1 within a line, distance last between lines. The plan
    // works in place, so no output array is given.
    r.contiguous = best([&] {
        vrex(p_last, static_cast<int>(others_last), as_vrex(data.data()), 1, last, nullptr, 1, 0);
    });
    // Here the roles are swapped: neighbouring lines start one element apart and the elements of a
    // line are others_first apart. This holds for any rank, since all later dimensions count as
    // one block.
    r.strided = best([&] {
        vrex(p_first, static_cast<int>(others_first), as_vrex(data.data()),
             static_cast<int>(others_first), 1, nullptr, 1, 0);
    });
    // The output uses the same stride and distance as the input. out is first written in round
    // one, and any cost of that drops out when the best round is kept.
    r.strided_out = best([&] {
        vrex(p_first_out, static_cast<int>(others_first), as_vrex(data.data()),
             static_cast<int>(others_first), 1, as_vrex(out.data()), static_cast<int>(others_first),
             1);
    });
    // These plans are not owned by an engine, so they are destroyed here by hand, ahead of the
    // leak check at the end of main.
    vrex_destroy_plan(p_last);
    vrex_destroy_plan(p_first);
    vrex_destroy_plan(p_first_out);
    return r;
}

void axis_table(const std::vector<AxisPasses> &passes) {
    // Without N-D cases there is no row, so heading and rule are left out too.
    if (passes.empty()) return;
    std::printf(
        "\nvrex axis passes in place: one pass over the whole array along the last (contiguous) "
        "axis and along the first\n(strided) axis, plans by estimate, ms, best of %d; out of "
        "place: the strided pass into a second array\n",
        kRounds);
    std::string head = pad_right("case", 18) + pad("contiguous", 12) + pad("strided", 10) +
                       pad("strided/contiguous", 20) + pad("out of place", 14) +
                       pad("out/in place", 14);
    std::printf("%s\n%s\n", head.c_str(), std::string(head.size(), '-').c_str());
    for (const AxisPasses &a : passes)
        std::printf("%s%s%s%s%s%s\n", pad_right(a.label, 18).c_str(),
                    pad(fmt("%.2f", a.contiguous * 1e3), 12).c_str(),
                    pad(fmt("%.2f", a.strided * 1e3), 10).c_str(),
                    pad(fmt("%.2fx", a.strided / a.contiguous), 20).c_str(),
                    pad(fmt("%.2f", a.strided_out * 1e3), 14).c_str(),
                    pad(fmt("%.2fx", a.strided_out / a.strided), 14).c_str());
}

void write_csv(const std::string &path, const std::vector<Case> &cases) {
    std::ofstream f(path);
    if (!f) fail("cannot write " + path);
    // The twelve names stand in the order in which the loop writes its fields; a new column has to
    // be added in both places.
    f << "section,case,n,points,howmany,library,seconds_per_call,reps_per_batch,gflops_eq,"
         "ratio_to_best_peer,rms_error,plan_seconds\n";
    for (const Case &c : cases) {
        // Found once per case. The ratio is peer time over the row's own time, so the fastest peer
        // has 1.0000; without peers the field stays empty but its comma remains.
        const int b = best_peer(c);
        for (size_t i = 0; i < c.engines.size(); ++i) {
            // Planning time exists for the vrex engines alone; peer rows end with an empty field.
            const bool vrex_row = !c.engines[i]->is_peer();
            f << section_name(c.shape.section) << ',' << c.shape.label() << ','
              << c.shape.size_label() << ',' << c.shape.points() << ',' << c.shape.howmany << ','
              << c.engines[i]->name() << ',' << fmt("%.6e", c.timing[i].seconds) << ','
              << c.timing[i].reps << ',' << fmt("%.4f", gflops(c, i)) << ','
              << (b >= 0 ? fmt("%.4f", c.timing[b].seconds / c.timing[i].seconds) : "") << ','
              << fmt("%.3e", c.error[i]) << ','
              << (vrex_row ? fmt("%.4f", i == 0 ? c.plan_measured : c.plan_estimate) : "") << '\n';
        }
    }
    if (!f) fail("cannot write " + path);
}

std::vector<Shape> shapes(bool quick) {
    // Powers of two come first, then products of small primes (1000 = 2^3 5^3, 2187 = 3^7, 15625 =
    // 5^6, 2310 = 2 3 5 7 11), then the primes 17, 101, 1009, 10007 and 65537.
    std::vector<int> single = {16,   64,    256,  1024, 4096, 65536, 1 << 20, 1000,
                               2187, 15625, 2310, 17,   101,  1009,  10007,   65537};
    // Each of these sizes is also in the single list, in the quick set too, so its measured plan
    // can come from wisdom recorded earlier in the run.
    std::vector<int> batched = {16, 64, 256, 1024, 1000};
    // Mind the memory when adding sizes: 4096x4096 is 16777216 points or 256 MiB per array, and
    // check holds three such arrays, one result per engine and the long-double reference at the
    // same time.
    std::vector<std::vector<int>> nd = {
        {1024, 1024}, {4096, 4096}, {64, 64, 64}, {128, 128, 128}, {256, 256, 256}};
    if (quick) {
        // Replaces the full lists instead of trimming them, so a size added above does not appear
        // in the quick run by itself.
        single = {16, 64, 1024, 65536, 1000, 2310, 1009, 10007};
        batched = {64, 1000};
        nd = {{256, 256}, {32, 32, 32}, {64, 64, 64}};
    }
    std::vector<Shape> v;
    // Singles go first so that their planning, and the wisdom it records, precedes the batches of
    // the same size.
    for (int n : single) v.push_back({Section::single, {n}, 1});
    for (int n : batched) v.push_back({Section::batch, {n}, kBatchCount});
    for (const auto &d : nd) v.push_back({Section::nd, d, 1});
    return v;
}

void usage(const char *argv0) {
    std::fprintf(stderr, "usage: %s [--quick] [--wisdom FILE] [--csv FILE]\n", argv0);
    // Status 2 sets a wrong command line apart from status 1, which stands for a failed run.
    std::exit(2);
}

}  // namespace

int main(int argc, char **argv) {
    bool quick = false;
    std::string wisdom_path, csv_path;
    for (int i = 1; i < argc; ++i) {
        // An option that lacks its value, such as a final --csv, fails the i + 1 < argc test and
        // falls through to usage like an unknown word.
        const std::string a = argv[i];
        if (a == "--quick")
            quick = true;
        else if (a == "--wisdom" && i + 1 < argc)
            wisdom_path = argv[++i];
        else if (a == "--csv" && i + 1 < argc)
            csv_path = argv[++i];
        else
            usage(argv[0]);
    }

    std::string wisdom_note = "none (no --wisdom file given)";
    if (!wisdom_path.empty()) {
        FILE *f = std::fopen(wisdom_path.c_str(), "r");
        if (!f) {
            // A file that cannot be opened is not an error: the first run with a new name starts
            // without wisdom and creates the file after planning.
            wisdom_note = "none yet; written to " + wisdom_path + " after planning";
        } else {
            const int r = vrex_import_wisdom_from_file(f);
            std::fclose(f);
            wisdom_note = r == 0 ? "imported from " + wisdom_path + " (planning reuses it)"
                                 : "could not read " + wisdom_path + "; planning from scratch";
        }
    }

    const std::vector<PeerKind> kinds = peer_kinds();
    std::vector<Case> cases;
    // Cases get consecutive seeds in list order, so inserting a size shifts the seeds of all cases
    // after it.
    unsigned seed = 20240601;
    for (const Shape &s : shapes(quick)) {
        cases.emplace_back();
        // The vector is complete before engines or timers exist, so no Case moves while something
        // refers to its shape.
        cases.back().shape = s;
        cases.back().seed = seed++;
    }

    // Plans and checks first: no time is taken unless every output agrees.
    bool ok = true;
    for (Case &c : cases) {
        std::fprintf(stderr, "planning and checking %s ...\n", c.shape.label().c_str());
        // check stands on the left of && so that it runs for every case even after a failure; the
        // other way round, the first disagreement would hide all later ones.
        ok = check(c, kinds) && ok;
    }
    // Saved before the result of the checks is looked at, so the time spent on measuring plans is
    // kept even when the run stops below.
    if (!wisdom_path.empty()) {
        FILE *f = std::fopen(wisdom_path.c_str(), "w");
        if (f) {
            vrex_export_wisdom_to_file(f);
            std::fclose(f);
        } else {
            // Losing the wisdom costs planning time in a later run but does not affect this one,
            // so it is reported and the program goes on.
            std::fprintf(stderr, "vrex_compare: cannot write %s: %s\n", wisdom_path.c_str(),
                         std::strerror(errno));
        }
    }
    if (!ok) {
        // The table shows which library and size are off; only then does the program leave with
        // status 1.
        accuracy_table(cases, kinds);
        std::fprintf(stderr, "vrex_compare: outputs disagree; nothing was timed\n");
        return 1;
    }
    // Read directly before and after the timing, so the pair brackets the measurements and leaves
    // out the load of planning and checking.
    const std::string load_before = load_average();
    for (Case &c : cases) {
        std::fprintf(stderr, "timing %s ...\n", c.shape.label().c_str());
        time_case(c);
    }
    // Runs after all library timings and allocates its own arrays and plans, so it leaves the
    // cases unchanged.
    std::vector<AxisPasses> axis_passes;
    for (const Case &c : cases)
        if (c.shape.section == Section::nd) {
            std::fprintf(stderr, "timing the axis passes of %s ...\n", c.shape.label().c_str());
            axis_passes.push_back(time_axis_passes(c.shape));
        }
    const std::string load_after = load_average();

    std::string peers_built, peers_skipped;
    for (const PeerKind &k : kinds) {
        // Picks the list by reference, so one append serves both; built peers are given with their
        // description, skipped ones by name.
        std::string &list = k.make ? peers_built : peers_skipped;
        list += (list.empty() ? "" : "; ") + (k.make ? k.description : k.name);
    }
    std::printf("vrex against peer libraries: forward transforms of complex doubles\n");
    std::printf("library: %s\n", vrex_version);
    std::printf("cpu: %s (%u logical cpus); one thread\n", cpu_name().c_str(),
                std::thread::hardware_concurrency());
    std::printf(
        "compiler: %s; build type %s; flags: %s (no -march: vrex and the header-only "
        "peers are compiled here for generic x86-64; GSL is the distribution's library)\n",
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
    std::printf("peers: %s\n", peers_built.empty() ? "none" : peers_built.c_str());
    std::printf("skipped (not found at build time): %s\n",
                peers_skipped.empty() ? "none" : peers_skipped.c_str());
    std::printf("input: uniform random re, im in [-1, 1), the same for every library\n");
    std::printf(
        "check: before any timing, every output against every other and against a long-double "
        "reference, rms relative difference < %.0e\n",
        kAgreement);
    std::printf(
        "timing: batches of >= %.0f ms, best of %d rounds, libraries in turn within each round;\n"
        "        Gflops-eq = 5 N log2(N) / (ns per transform), N the points of one transform;\n"
        "        vrex = planned by measurement (VREX_BY_MEASUREMENT | VREX_CONSULT_WISDOM on the "
        "benchmark's arrays), vrex-est = planned by estimate\n",
        kMinBatchSeconds * 1e3, kRounds);
    std::printf(
        "single and batched: out of place; GSL transforms in place only, so its timed call "
        "copies the input to the output first;\n"
        "        batches: vrex(plan, %d, in, 1, n, out, 1, n), the peers one transform after "
        "another\n",
        kBatchCount);
    std::printf(
        "N-D: in place, the input restored before every execution outside the timed span; vrex: "
        "vrexnd_one;\n"
        "        peers (no comparable N-D interface in all three): every dimension in turn, the "
        "last first, lines gathered\n"
        "        %d at a time into a contiguous buffer, the peer's 1-D transform on each, "
        "scattered back (the same code for every peer)\n",
        kLinesPerGroup);
    std::printf("wisdom: %s\n", wisdom_note.c_str());
    std::printf("load average (1 min) at the start and at the end of timing: %s, %s\n",
                load_before.c_str(), load_after.c_str());

    // All tables are printed after the last measurement, so writing the report does not disturb
    // the timing.
    speed_table("Single transforms: Gflops-eq (higher is faster)", cases, Section::single, kinds);
    speed_table("Batches of 256 contiguous transforms: Gflops-eq per transform", cases,
                Section::batch, kinds);
    speed_table("N-D transforms in place: Gflops-eq, N = all points", cases, Section::nd, kinds);
    axis_table(axis_passes);
    accuracy_table(cases, kinds);
    planning_table(cases);

    // Written after the tables, so a path that cannot be opened ends the program with status 1 but
    // does not cost the printed results.
    if (!csv_path.empty()) write_csv(csv_path, cases);
    // Every plan is gone with the cases; the library must hold nothing more.
    cases.clear();
    vrex_check_memory_leaks();
    return 0;
}
