/**
 * @file vrex.hpp
 * @brief The C++17 interface of vrex: plans that release themselves, data as
 *        `std::complex<double>`, exceptions instead of null handles.
 *
 * Header-only, over the C interface of vrex.h; it adds no symbol to the
 * library. A plan is made from a size (vrexpp::plan) or a shape
 * (vrexpp::nd_plan), a direction and the planning flags of vrex.h, and is
 * executed on arrays of `std::complex<double>` given as a pointer and an
 * element count or as a contiguous container (`std::vector`, `std::array`,
 * a built-in array). Unlike the C functions, every call checks its arguments
 * and throws vrexpp::error with a message that names the argument at fault;
 * execution checks that the arrays hold every element that the strides,
 * distances and count of transforms reach. The namespace is vrexpp: the name
 * vrex belongs to the C function that executes a plan.
 *
 * @code
 * #include <vector>
 * #include "vrex.hpp"
 *
 * std::vector<std::complex<double>> x(1024), y(1024);
 * vrexpp::plan forward(1024, vrexpp::direction::forward);
 * forward.execute(x, y);  // y = DFT of x, unnormalised
 * @endcode
 *
 * Thread safety is that of the C interface: planning, destroying plans and
 * every wisdom function must be serialised by the caller.
 */
#ifndef VREX_HPP
#define VREX_HPP

#if !defined(_MSVC_LANG) && __cplusplus < 201703L
#error "vrex.hpp needs C++17 or later"
#endif

#include <algorithm>
#include <cerrno>
#include <climits>
#include <complex>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#if defined(__unix__) || defined(__APPLE__)
#include <unistd.h>
#endif

#include "vrex.h"

/** The C++ interface of vrex. */
namespace vrexpp {

/** The element type of every array: layout-compatible with vrex_complex. */
using complex = std::complex<double>;

static_assert(sizeof(vrex_real) == sizeof(double), "vrex_real is a double");
static_assert(std::is_standard_layout_v<vrex_complex>, "vrex_complex is a plain record");
static_assert(sizeof(complex) == sizeof(vrex_complex) && alignof(complex) == alignof(vrex_complex),
              "std::complex<double> has the size and alignment of vrex_complex");
static_assert(offsetof(vrex_complex, re) == 0 && offsetof(vrex_complex, im) == sizeof(double),
              "vrex_complex holds the real part, then the imaginary part, like std::complex");

/** What every function of this interface throws: a refused argument, a plan
 *  that could not be made, or wisdom text that could not be read. The message
 *  starts with the name of the function and names the argument at fault. */
class error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/** The direction of a transform: the sign of the exponent. Neither direction
 *  scales its result. */
enum class direction : int {
    forward = VREX_DIR_FORWARD,   ///< Y[k] = sum of X[j] exp(-2 pi i j k / n)
    backward = VREX_DIR_BACKWARD  ///< Y[k] = sum of X[j] exp(+2 pi i j k / n)
};

/** Where the transforms of one execution lie in their arrays. Strides and
 *  distances count elements, not bytes: element k of transform t is read
 *  from `in[t * idist + k * istride]` and written to
 *  `out[t * odist + k * ostride]`. For a multi-dimensional plan k is the
 *  row-major index of the element (the last dimension varies fastest). An
 *  in-place execution uses `istride` and `idist` only. The defaults describe
 *  one contiguous transform; `vrexpp::batch{howmany, istride, idist, ostride,
 *  odist}` gives all five. */
struct batch {
    int howmany = 1;  ///< number of transforms, at least 0
    int istride = 1;  ///< distance between consecutive elements of one input
    int idist = 0;    ///< distance between the first elements of consecutive inputs
    int ostride = 1;  ///< distance between consecutive elements of one output
    int odist = 0;    ///< distance between the first elements of consecutive outputs
};

/** Implementation details; only plan_base, the part that plan and nd_plan
 *  share, belongs to the interface. */
namespace detail {

/// @cond internal
inline vrex_complex *c_array(const complex *p) {
    // The C library reads, and for an out-of-place plan never writes, its input.
    return reinterpret_cast<vrex_complex *>(const_cast<complex *>(p));
}

// Contiguous ranges of complex numbers: std::data and std::size apply, and
// the data converts to P (complex * for arrays that are written).
template <class C, class P, class = void>
struct holds : std::false_type {};
template <class C, class P>
struct holds<C, P,
             std::void_t<decltype(std::size(std::declval<C &>())),
                         std::enable_if_t<
                             std::is_convertible_v<decltype(std::data(std::declval<C &>())), P>>>>
    : std::true_type {};

// The first and last offset from an array's start that `howmany` transforms
// of `elements` elements at `stride` and `dist` reach (howmany >= 1).
struct reach {
    long long lo, hi;
};
inline reach reach_of(long long elements, int howmany, int stride, int dist) {
    const long long along = (elements - 1) * stride;
    const long long across = static_cast<long long>(howmany - 1) * dist;
    return {std::min(along, 0LL) + std::min(across, 0LL),
            std::max(along, 0LL) + std::max(across, 0LL)};
}

inline void check_array(const std::string &where, const char *name, const complex *p,
                        std::size_t size, reach r) {
    if (!p) throw error(where + ": " + name + " is null");
    if (r.lo < 0)
        throw error(where + ": " + name + ": the strides and distances reach " +
                    std::to_string(-r.lo) + " elements before its start");
    if (static_cast<unsigned long long>(r.hi) >= size)
        throw error(where + ": " + name + " holds " + std::to_string(size) +
                    " elements; the transforms reach element " + std::to_string(r.hi));
}

inline void check_direction(const std::string &where, direction dir) {
    const int d = static_cast<int>(dir);
    if (d != VREX_DIR_FORWARD && d != VREX_DIR_BACKWARD)
        throw error(where + ": direction must be forward (-1) or backward (+1), got " +
                    std::to_string(d));
}

// Everything that a plan writes through vrex_fprint_plan or vrexnd_fprint_plan.
template <class Handle>
std::string print_to_string(const std::string &where, void (*print)(FILE *, Handle), Handle h) {
#if defined(_POSIX_VERSION) && _POSIX_VERSION >= 200809L
    struct release {
        void operator()(char *p) const noexcept { std::free(p); }
    };
    char *buffer = nullptr;
    std::size_t length = 0;
    FILE *f = open_memstream(&buffer, &length);
    if (!f) throw error(where + ": cannot open a memory stream: " + std::strerror(errno));
    print(f, h);
    std::fclose(f);  // buffer and length are final once the stream is closed
    std::unique_ptr<char, release> owned(buffer);
    return std::string(buffer, length);
#else
    struct closer {
        void operator()(FILE *f) const noexcept { std::fclose(f); }
    };
    std::unique_ptr<FILE, closer> f(std::tmpfile());
    if (!f) throw error(where + ": cannot open a temporary file: " + std::strerror(errno));
    print(f.get(), h);
    std::rewind(f.get());
    std::string text;
    char chunk[4096];
    for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, f.get())) > 0;)
        text.append(chunk, got);
    return text;
#endif
}

struct one_dimensional {
    using handle = vrex_plan;
    static constexpr const char *name = "vrexpp::plan";
    static void destroy(handle h) noexcept { vrex_destroy_plan(h); }
    static void run(handle h, int howmany, vrex_complex *in, int is, int id, vrex_complex *out,
                    int os, int od) {
        vrex(h, howmany, in, is, id, out, os, od);
    }
    static void print(FILE *f, handle h) { vrex_fprint_plan(f, h); }
};

struct multi_dimensional {
    using handle = vrexnd_plan;
    static constexpr const char *name = "vrexpp::nd_plan";
    static void destroy(handle h) noexcept { vrexnd_destroy_plan(h); }
    static void run(handle h, int howmany, vrex_complex *in, int is, int id, vrex_complex *out,
                    int os, int od) {
        vrexnd(h, howmany, in, is, id, out, os, od);
    }
    static void print(FILE *f, handle h) { vrexnd_fprint_plan(f, h); }
};
/// @endcond

/** What vrexpp::plan and vrexpp::nd_plan share: ownership of the C handle,
 *  execution and printing. A plan is move-only; a moved-from or
 *  default-constructed plan is empty, and every member function that needs
 *  a plan throws vrexpp::error on it. */
template <class Kind>
class plan_base {
public:
    using handle = typename Kind::handle;  ///< the C handle type

    plan_base(const plan_base &) = delete;
    plan_base &operator=(const plan_base &) = delete;

    /** @return false for an empty plan (default-constructed or moved from) */
    explicit operator bool() const noexcept { return handle_ != nullptr; }
    /** @return the C handle, still owned by this object; null when empty */
    handle get() const noexcept { return handle_; }
    /** @return the direction the plan was made for */
    vrexpp::direction direction() const noexcept { return dir_; }
    /** @return the flags the plan was made with, as given */
    int flags() const noexcept { return flags_; }
    /** @return whether the plan was made with VREX_SAME_ARRAY */
    bool in_place() const noexcept { return (flags_ & VREX_SAME_ARRAY) != 0; }
    /** @return the number of elements of one transform: the size, or the
     *          product of the shape; 0 for an empty plan */
    std::size_t elements() const noexcept { return static_cast<std::size_t>(elements_); }

    /** Out-of-place execution on arrays given by pointer and element count.
     *  @param in       the input, only read
     *  @param in_size  number of elements at `in`
     *  @param out      the output; must not overlap the input
     *  @param out_size number of elements at `out`
     *  @param layout   number of transforms, strides and distances
     *  @throws vrexpp::error for an empty or in-place plan, a negative count,
     *          arrays too short for the layout, or overlapping arrays. */
    void execute(const complex *in, std::size_t in_size, complex *out, std::size_t out_size,
                 const batch &layout = batch{}) const {
        const std::string where = std::string(Kind::name) + "::execute";
        require(where);
        if (in_place())
            throw error(where + ": the plan transforms in place; pass one array (data)");
        if (check_count(where, layout)) {
            const reach ri = reach_of(elements_, layout.howmany, layout.istride, layout.idist);
            const reach ro = reach_of(elements_, layout.howmany, layout.ostride, layout.odist);
            check_array(where, "in", in, in_size, ri);
            check_array(where, "out", out, out_size, ro);
            const std::less<const complex *> before;
            if (!before(in + ri.hi, out + ro.lo) && !before(out + ro.hi, in + ri.lo))
                throw error(where +
                            ": in and out overlap; an out-of-place plan needs separate arrays "
                            "(make the plan with VREX_SAME_ARRAY to transform in place)");
        }
        Kind::run(handle_, layout.howmany, c_array(in), layout.istride, layout.idist, c_array(out),
                  layout.ostride, layout.odist);
    }

    /** In-place execution on an array given by pointer and element count.
     *  @param data   the input, replaced by the result
     *  @param size   number of elements at `data`
     *  @param layout number of transforms, `istride` and `idist`
     *  @throws vrexpp::error for an empty or out-of-place plan, a negative
     *          count, or an array too short for the layout. */
    void execute(complex *data, std::size_t size, const batch &layout = batch{}) const {
        const std::string where = std::string(Kind::name) + "::execute";
        require(where);
        if (!in_place())
            throw error(where +
                        ": the plan is out of place; pass an input and an output array (in, out)");
        if (check_count(where, layout))
            check_array(where, "data", data, size,
                        reach_of(elements_, layout.howmany, layout.istride, layout.idist));
        Kind::run(handle_, layout.howmany, c_array(data), layout.istride, layout.idist, nullptr, 1,
                  0);
    }

    /** Out-of-place execution on contiguous containers of vrexpp::complex
     *  (`std::vector`, `std::array`, built-in arrays, ...).
     *  @param in     the input, only read
     *  @param out    the output; must not overlap the input
     *  @param layout number of transforms, strides and distances
     *  @throws vrexpp::error as the pointer form does. */
    template <class In, class Out,
              std::enable_if_t<
                  holds<const In, const complex *>::value && holds<Out, complex *>::value, int> = 0>
    void execute(const In &in, Out &out, const batch &layout = batch{}) const {
        execute(std::data(in), std::size(in), std::data(out), std::size(out), layout);
    }

    /** In-place execution on a contiguous container of vrexpp::complex.
     *  @param data   the input, replaced by the result
     *  @param layout number of transforms, `istride` and `idist`
     *  @throws vrexpp::error as the pointer form does. */
    template <class Data, std::enable_if_t<holds<Data, complex *>::value, int> = 0>
    void execute(Data &data, const batch &layout = batch{}) const {
        execute(std::data(data), std::size(data), layout);
    }

    /** @return the plan's printout: what vrex_fprint_plan or vrexnd_fprint_plan write
     *  @throws vrexpp::error for an empty plan. */
    std::string to_string() const {
        const std::string where = std::string(Kind::name) + "::to_string";
        require(where);
        return print_to_string(where, &Kind::print, handle_);
    }

    /// @cond internal
protected:
    // A handle fresh from a C creation function, and the elements of one transform.
    struct made {
        handle h;
        long long elements;
    };
    plan_base() noexcept = default;
    plan_base(made m, vrexpp::direction dir, int flags) noexcept
        : handle_(m.h), dir_(dir), flags_(flags), elements_(m.elements) {}
    ~plan_base() { Kind::destroy(handle_); }
    plan_base(plan_base &&other) noexcept
        : handle_(std::exchange(other.handle_, nullptr)),
          dir_(other.dir_),
          flags_(other.flags_),
          elements_(std::exchange(other.elements_, 0)) {}
    plan_base &operator=(plan_base &&other) noexcept {
        if (this != &other) {
            Kind::destroy(handle_);
            handle_ = std::exchange(other.handle_, nullptr);
            dir_ = other.dir_;
            flags_ = other.flags_;
            elements_ = std::exchange(other.elements_, 0);
        }
        return *this;
    }

private:
    void require(const std::string &where) const {
        if (!handle_)
            throw error(where + ": the plan is empty (default-constructed or moved from)");
    }
    // True when the layout has transforms to check.
    static bool check_count(const std::string &where, const batch &layout) {
        if (layout.howmany < 0)
            throw error(where + ": howmany must not be negative, got " +
                        std::to_string(layout.howmany));
        return layout.howmany > 0;
    }

    handle handle_ = nullptr;
    vrexpp::direction dir_ = vrexpp::direction::forward;
    int flags_ = 0;
    long long elements_ = 0;
    /// @endcond
};

}  // namespace detail

/** A one-dimensional plan: transforms of one size and direction.
 *
 *  @code
 *  vrexpp::plan p(1000, vrexpp::direction::forward, VREX_BY_MEASUREMENT | VREX_CONSULT_WISDOM);
 *  p.execute(x, y);                                 // one transform
 *  p.execute(x, y, vrexpp::batch{8, 1, 1000, 1, 1000});  // eight, one after another
 *  @endcode
 *
 *  A finished plan may be executed by several threads at once on separate
 *  arrays. */
class plan : public detail::plan_base<detail::one_dimensional> {
public:
    /** An empty plan, to be assigned later. */
    plan() noexcept = default;

    /** Plans transforms of size `n`.
     *  @param n     the size, at least 1
     *  @param dir   the direction
     *  @param flags planning flags of vrex.h (VREX_BY_MEASUREMENT,
     *               VREX_SAME_ARRAY, VREX_CONSULT_WISDOM, ...)
     *  @throws vrexpp::error naming `n` or `dir` when it is out of range, or
     *          when planning fails (an allocation hook refused memory). */
    plan(int n, vrexpp::direction dir, int flags = VREX_BY_ESTIMATE)
        : plan_base(make(n, dir, flags), dir, flags) {}

    /** @return the size of one transform; 0 for an empty plan */
    int size() const noexcept { return static_cast<int>(elements()); }

private:
    static made make(int n, vrexpp::direction dir, int flags) {
        const std::string where = "vrexpp::plan";
        if (n < 1) throw error(where + ": size must be at least 1, got " + std::to_string(n));
        detail::check_direction(where, dir);
        vrex_plan h = vrex_create_plan(n, static_cast<int>(dir), flags);
        if (!h) throw error(where + ": could not plan size " + std::to_string(n));
        return {h, n};
    }
};

/** A multi-dimensional plan over a row-major array (the last dimension
 *  varies fastest).
 *
 *  @code
 *  vrexpp::nd_plan p({64, 64, 64}, vrexpp::direction::forward);
 *  p.execute(x, y);  // x and y hold 64 * 64 * 64 elements
 *  @endcode
 *
 *  A plan owns a work array that every execution uses: only a plan made
 *  with VREX_WORK_PER_CALL may be executed by several threads at once. */
class nd_plan : public detail::plan_base<detail::multi_dimensional> {
public:
    /** An empty plan, to be assigned later. */
    nd_plan() noexcept = default;

    /** Plans transforms of the given shape.
     *  @param shape the size of every dimension, slowest first; at least one
     *               dimension, every size at least 1, and a product that
     *               fits in an int
     *  @param dir   the direction
     *  @param flags planning flags of vrex.h, including VREX_ND_BUFFERED and
     *               VREX_WORK_PER_CALL
     *  @throws vrexpp::error naming `shape` (or the dimension `shape[i]`) or
     *          `dir` when it is out of range, or when planning fails. */
    nd_plan(std::vector<int> shape, vrexpp::direction dir, int flags = VREX_BY_ESTIMATE)
        : plan_base(make(shape, dir, flags), dir, flags), shape_(std::move(shape)) {}

    /** @return the size of every dimension, slowest first; empty for an empty plan */
    const std::vector<int> &shape() const noexcept { return shape_; }
    /** @return the number of dimensions; 0 for an empty plan */
    int rank() const noexcept { return static_cast<int>(shape_.size()); }

private:
    static made make(const std::vector<int> &shape, vrexpp::direction dir, int flags) {
        const std::string where = "vrexpp::nd_plan";
        if (shape.empty()) throw error(where + ": shape must have at least one dimension");
        if (shape.size() > static_cast<std::size_t>(INT_MAX))
            throw error(where + ": shape has too many dimensions");
        long long product = 1;
        for (std::size_t i = 0; i < shape.size(); ++i) {
            if (shape[i] < 1)
                throw error(where + ": shape[" + std::to_string(i) + "] must be at least 1, got " +
                            std::to_string(shape[i]));
            product *= shape[i];
            if (product > INT_MAX)
                throw error(where + ": shape: the product of the sizes exceeds " +
                            std::to_string(INT_MAX));
        }
        detail::check_direction(where, dir);
        vrexnd_plan h = vrexnd_create_plan(static_cast<int>(shape.size()), shape.data(),
                                           static_cast<int>(dir), flags);
        if (!h) throw error(where + ": could not plan the shape");
        return {h, product};
    }
    std::vector<int> shape_;
};

/** Writes the plan's printout.
 *  @param os the stream
 *  @param p  the plan
 *  @return os */
inline std::ostream &operator<<(std::ostream &os, const plan &p) { return os << p.to_string(); }
/** Writes the plan's printout.
 *  @param os the stream
 *  @param p  the plan
 *  @return os */
inline std::ostream &operator<<(std::ostream &os, const nd_plan &p) { return os << p.to_string(); }

// ---- Wisdom ---------------------------------------------------------------

/** @return the wisdom text: every remembered planner decision, one line
 *  @throws vrexpp::error when the allocation hook refuses the string. */
inline std::string export_wisdom() {
    struct release {
        void operator()(char *p) const noexcept { vrex_free(p); }
    };
    std::unique_ptr<char, release> text(vrex_export_wisdom_to_string());
    if (!text) throw error("vrexpp::export_wisdom: the allocation hook refused memory");
    return std::string(text.get());
}

namespace detail {
/// @cond internal

// Reads a whole wisdom text; returns what is wrong with it, or "" when it
// was read completely. Counting the characters that the reader took tells
// where it stopped.
inline std::string import_text(const std::string &text) {
    struct cursor {
        const std::string *text;
        std::size_t taken;  // characters handed to the reader
        bool exhausted;     // the reader asked for more than the text holds
    } at{&text, 0, false};
    auto next = [](void *data) -> int {
        auto *c = static_cast<cursor *>(data);
        if (c->taken == c->text->size()) {
            c->exhausted = true;
            return 0;
        }
        return static_cast<unsigned char>((*c->text)[c->taken++]);
    };
    const char *const space = " \t\n\v\f\r";
    const auto unexpected = [&text](std::size_t offset) {
        const unsigned char c = static_cast<unsigned char>(text[offset]);
        char shown[8];
        std::snprintf(shown, sizeof shown, c >= 32 && c < 127 ? "'%c'" : "\\x%02x", c);
        return "unexpected " + std::string(shown) + " at offset " + std::to_string(offset);
    };
    if (vrex_import_wisdom(next, &at) != 0) {
        if (at.exhausted) {
            if (text.find_first_not_of(space) == std::string::npos) return "the text is empty";
            return "the text ends before its closing ')'";
        }
        const std::size_t start = text.find_first_not_of(space);
        if (text.compare(start, 6, "(VREX-") == 0 && text.compare(start, 11, "(VREX-2.1.3") != 0)
            return "wisdom of another version (this library reads VREX-2.1.3)";
        // The reader stopped at the last character it took.
        return "malformed wisdom text: " + unexpected(at.taken - 1);
    }
    const std::size_t rest = text.find_first_not_of(space, at.taken);
    if (rest != std::string::npos) return "text after the closing ')': " + unexpected(rest);
    return "";
}

/// @endcond
}  // namespace detail

/** Adds the decisions of a wisdom text (as written by export_wisdom) to the
 *  remembered ones; a decision for a request already remembered replaces it.
 *  White space may follow the text; nothing else may.
 *  @param text the wisdom text
 *  @throws vrexpp::error saying where the text is malformed. The decisions
 *          read before that point stay remembered. */
inline void import_wisdom(const std::string &text) {
    const std::string problem = detail::import_text(text);
    if (!problem.empty()) throw error("vrexpp::import_wisdom: " + problem);
}

/** import_wisdom on the contents of a file.
 *  @param path the file
 *  @throws vrexpp::error naming the file when it cannot be read or does not
 *          hold a wisdom text. */
inline void import_wisdom_file(const std::string &path) {
    const std::string where = "vrexpp::import_wisdom_file: " + path;
    struct closer {
        void operator()(FILE *f) const noexcept { std::fclose(f); }
    };
    std::unique_ptr<FILE, closer> f(std::fopen(path.c_str(), "rb"));
    if (!f) throw error(where + ": " + std::strerror(errno));
    std::string text;
    char chunk[4096];
    for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, f.get())) > 0;)
        text.append(chunk, got);
    if (std::ferror(f.get())) throw error(where + ": read error");
    const std::string problem = detail::import_text(text);
    if (!problem.empty()) throw error(where + ": " + problem);
}

/** Forgets every remembered planner decision. */
inline void forget_wisdom() noexcept { vrex_forget_wisdom(); }

}  // namespace vrexpp

#endif  // VREX_HPP
