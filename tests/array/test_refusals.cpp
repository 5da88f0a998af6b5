// Refused calls return -1, write nothing, leave the input alone and go on;
// calls with nothing to do return 0 and touch nothing.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "array_case.h"
#include "vrex_array.h"

namespace {

// A valid call of each kind over a 4 x 6 array along both axes, whose
// arguments a case then spoils.
struct call {
    int rank = 2;
    std::vector<std::ptrdiff_t> shape = {4, 6};
    // Strides count elements of the array's own type, so one row of six is 6 further on. The tests
    // replace the complex side by {4, 1} for r2c and c2r.
    std::vector<std::ptrdiff_t> istrides = {6, 1}, ostrides = {6, 1};
    bool null_istrides = false, null_ostrides = false, null_shape = false, null_axes = false;
    int naxes = 2;
    std::vector<int> axes = {0, 1};
    int dir = VREX_DIR_FORWARD, flags = 0, nthreads = 1;
    // Where the arrays start in the buffers (in doubles); `same` puts the
    // output in the input's buffer at `out_at`.
    std::ptrdiff_t in_at = 64, out_at = 64;
    bool same = false, null_in = false, null_out = false;
};

// The failure messages print these as numbers: 0 is c2c, 1 is r2c, 2 is c2r.
enum class fn { c2c, r2c, c2r };

int invoke(fn f, const call &c, double *inbuf, double *outbuf) {
    // The offset is added in doubles, before any cast to complex, so an out_at 2 higher is one
    // complex element or two reals. With `same` set, outbuf is not used and may be null.
    double *o = (c.same ? inbuf : outbuf) + c.out_at;
    double *i = inbuf + c.in_at;
    const ptrdiff_t *shape = c.null_shape ? nullptr : c.shape.data();
    const ptrdiff_t *is = c.null_istrides ? nullptr : c.istrides.data();
    const ptrdiff_t *os = c.null_ostrides ? nullptr : c.ostrides.data();
    const int *axes = c.null_axes ? nullptr : c.axes.data();
    switch (f) {
        case fn::c2c:
            return vrex_array_c2c(c.rank, shape, c.null_in ? nullptr : (vrex_complex *)i, is,
                                  c.null_out ? nullptr : (vrex_complex *)o, os, c.naxes, axes,
                                  c.dir, 1.0, c.flags, c.nthreads);
        case fn::r2c:
            return vrex_array_r2c(c.rank, shape, c.null_in ? nullptr : i, is,
                                  c.null_out ? nullptr : (vrex_complex *)o, os, c.naxes, axes, 1.0,
                                  c.flags, c.nthreads);
        case fn::c2r:
            return vrex_array_c2r(c.rank, shape, c.null_in ? nullptr : (vrex_complex *)i, is,
                                  c.null_out ? nullptr : o, os, c.naxes, axes, 1.0, c.flags,
                                  c.nthreads);
    }
    return 0;
}

// One way to spoil the base call. `applies` lists the functions it is tried on, and `spoil` edits
// a fresh call for each of them; `what` names the case in failure messages.
struct refusal {
    const char *what;
    std::vector<fn> applies;
    std::function<void(call &)> spoil;
};

// Small enough that 3 * big, the offset of the last of four rows, still fits in ptrdiff_t, but too
// large once that is multiplied by the 8 or 16 bytes of an element.
const std::ptrdiff_t big = PTRDIFF_MAX / 4;
// Must stay above `refusals`, whose initializer copies it: globals of one file are initialized in
// the order they are defined.
const std::vector<fn> all = {fn::c2c, fn::r2c, fn::c2r};

// One dense line of 8 points with NULL strides: the common small call, which
// is checked on a short path of its own.
void dense_line(call &c) {
    c.rank = 1;
    c.shape = {8};
    c.naxes = 1;
    c.axes = {0};
    // The stride vectors keep their old values; invoke passes NULL in their place.
    c.null_istrides = c.null_ostrides = true;
}

const std::vector<refusal> refusals = {
    {"rank 0", all, [](call &c) { c.rank = 0; }},
    {"rank -1", all, [](call &c) { c.rank = -1; }},
    {"shape NULL", all, [](call &c) { c.null_shape = true; }},
    {"negative extent on a batch axis", all,
     [](call &c) {
         c.shape[0] = -1;
         // Listing only axis 1 leaves axis 0, the negative one, as a batch axis.
         c.naxes = 1;
         c.axes = {1};
     }},
    {"naxes 0", all, [](call &c) { c.naxes = 0; }},
    {"naxes above rank", all,
     [](call &c) {
         c.naxes = 3;
         // Three entries, so that reading naxes of them stays inside the vector. With rank 2, a
         // third valid axis has to repeat one.
         c.axes = {0, 1, 0};
     }},
    {"axes NULL", all, [](call &c) { c.null_axes = true; }},
    {"axis -1", all,
     [](call &c) {
         c.axes = {-1, 1};
     }},
    {"axis equal to rank", all,
     [](call &c) {
         c.axes = {0, 2};
     }},
    {"repeated axis", all,
     [](call &c) {
         c.axes = {1, 1};
     }},
    {"extent 0 on a listed axis", all, [](call &c) { c.shape[1] = 0; }},
    {"listed extent above INT_MAX", all,
     [](call &c) {
         // The cast comes before the addition, which would overflow in int. Zero strides keep
         // every offset at 0 however long the axis is.
         c.shape = {1, static_cast<std::ptrdiff_t>(INT_MAX) + 1};
         c.istrides = c.ostrides = {0, 0};
     }},
    {"direction 0", {fn::c2c}, [](call &c) { c.dir = 0; }},
    {"direction 2", {fn::c2c}, [](call &c) { c.dir = 2; }},
    {"flag VREX_SAME_ARRAY", all, [](call &c) { c.flags = VREX_SAME_ARRAY; }},
    {"unknown flag bit", all, [](call &c) { c.flags = VREX_BY_MEASUREMENT | 4; }},
    {"flag bit 31", all, [](call &c) { c.flags = INT_MIN; }},
    {"nthreads -1", all, [](call &c) { c.nthreads = -1; }},
    {"input NULL", all, [](call &c) { c.null_in = true; }},
    {"output NULL", all, [](call &c) { c.null_out = true; }},
    {"element count overflows", all,
     [](call &c) {
         c.rank = 3;
         c.shape = {big, big, 2};
         c.istrides = c.ostrides = {0, 0, 1};
         // Only the axis of 2 points is listed, so the huge extents are batch extents and the
         // INT_MAX limit on listed ones does not come into play.
         c.naxes = 1;
         c.axes = {2};
     }},
    {"byte offset overflows", all,
     [](call &c) {
         c.istrides = {big, 1};
         c.ostrides = {big, 1};
     }},
    {"output overlaps the input", all,
     [](call &c) {
         c.same = true;
         c.out_at = c.in_at + 2;
     }},
    {"output ends inside the input", all,
     [](call &c) {
         c.same = true;
         // The shortest output here is the 24 doubles of c2r: it runs from 48 to 71 and so reaches
         // the input at 64.
         c.out_at = c.in_at - 16;
     }},
    {"in place with other strides",
     {fn::c2c},
     [](call &c) {
         c.same = true;
         // A transposed layout: row + 4 * column gives the 24 elements distinct places in the same
         // memory as the input, so the output does not overlap itself and only the differing
         // strides are at issue.
         c.ostrides = {1, 4};
     }},
    {"in place, not padded: dense real strides",
     {fn::r2c, fn::c2r},
     [](call &c) {
         c.same = true;
         // A real row is 6 doubles apart, but its 6 / 2 + 1 = 4 complex bins need 8.
         c.istrides = c.ostrides = {6, 1};
     }},
    {"in place, NULL strides and the real axis not last",
     {fn::r2c, fn::c2r},
     [](call &c) {
         c.same = true;
         c.null_istrides = c.null_ostrides = true;
         // The last listed axis is the halved one, so this halves axis 0, from 4 to 3, while the
         // contiguous axis is axis 1.
         c.axes = {1, 0};
     }},
    {"in place, complex stride 2 along the real axis",
     {fn::r2c, fn::c2r},
     [](call &c) {
         c.same = true;
         c.istrides = {16, 1};
         // For r2c the rows do line up, 16 doubles being 8 complex elements, which leaves the
         // stride of 2 between bins as the mismatch.
         c.ostrides = {8, 2};
     }},
    // Outputs that overlap themselves: two output elements at one address.
    {"output stride 0 on a transformed axis", all, [](call &c) { c.ostrides[1] = 0; }},
    {"output stride 0 on a batch axis", all,
     [](call &c) {
         c.naxes = 1;
         c.axes = {1};
         c.ostrides[0] = 0;
     }},
    {"output strides {1, 1}", all,
     [](call &c) {
         // Elements (0, 1) and (1, 0) both land at offset 1.
         c.ostrides = {1, 1};
     }},
    {"output rows shorter than their lines", all, [](call &c) { c.ostrides[0] = 3; }},
    {"output axes interleaved", all,
     [](call &c) {
         // Elements (3, 0) and (0, 2) both land at offset 6, though neither stride is 0 and they
         // differ.
         c.ostrides = {2, 3};
     }},
    {"one dense line, input NULL", all,
     [](call &c) {
         dense_line(c);
         c.null_in = true;
     }},
    {"one dense line, output NULL", all,
     [](call &c) {
         dense_line(c);
         c.null_out = true;
     }},
    {"one dense line, output overlaps the input", all,
     [](call &c) {
         dense_line(c);
         c.same = true;
         c.out_at = c.in_at + 2;
     }},
    {"one dense line, output ends inside the input", all,
     [](call &c) {
         dense_line(c);
         c.same = true;
         // Only 4 back, because a line is short: the 8 doubles of a c2r output run from 60 to 67
         // and reach the input at 64, where 16 back would end before it.
         c.out_at = c.in_at - 4;
     }},
    {"one-dimensional output stride 0", all,
     [](call &c) {
         // Spelled out instead of calling dense_line, whose NULL strides would hide the 0.
         c.rank = 1;
         c.shape = {8};
         c.naxes = 1;
         c.axes = {0};
         c.istrides = {1};
         c.ostrides = {0};
     }},
};

TEST(Refusals, ReturnMinusOneAndTouchNothing) {
    const std::size_t size = 1024;
    for (const refusal &r : refusals)
        for (fn f : r.applies) {
            call c;
            if (f == fn::r2c) c.ostrides = {4, 1};  // the complex array is 4 x 4
            if (f == fn::c2r) c.istrides = {4, 1};
            // Runs after the strides are fitted to the function, so a case that sets strides
            // itself has the last word.
            r.spoil(c);
            std::vector<double> in(size), out(size, arr::sentinel());
            for (std::size_t k = 0; k < size; ++k) in[k] = static_cast<double>(k % 97) - 48.5;
            const std::vector<double> in_before = in;
            EXPECT_EQ(invoke(f, c, in.data(), out.data()), -1)
                << r.what << " (function " << static_cast<int>(f) << ")";
            EXPECT_EQ(vrex_array_last_error(), VREX_ARRAY_ERROR_ARGUMENTS) << r.what;
            // For the cases with `same` set, the output lies in this buffer too, so this
            // comparison is what catches a write there.
            EXPECT_EQ(std::memcmp(in.data(), in_before.data(), size * sizeof(double)), 0)
                << r.what << ": input changed";
            // ASSERT stops at the first changed element instead of reporting up to 1024 of them,
            // and ends the whole test.
            for (double d : out) ASSERT_TRUE(arr::is_sentinel(d)) << r.what << ": wrote output";
        }
}

// The valid calls that the refusals start from are accepted (so each refusal
// is due to its own change).
TEST(Refusals, BaseCallsAreAccepted) {
    for (fn f : all) {
        call c;
        if (f == fn::r2c) c.ostrides = {4, 1};
        if (f == fn::c2r) c.istrides = {4, 1};
        std::vector<double> in(1024, 0.5), out(1024, 0);
        EXPECT_EQ(invoke(f, c, in.data(), out.data()), 0) << static_cast<int>(f);
        // A successful call leaves the last error at 0.
        EXPECT_EQ(vrex_array_last_error(), 0);
        dense_line(c);
        EXPECT_EQ(invoke(f, c, in.data(), out.data()), 0) << static_cast<int>(f) << " one line";
    }
    // The padded in-place layout that the in-place refusals spoil.
    call c;
    c.same = true;
    // Real rows of 8 doubles hold 6 values and 2 of padding, exactly the room of 4 complex bins,
    // so both views of a row start at the same address.
    c.istrides = {8, 1};
    c.ostrides = {4, 1};
    std::vector<double> buf(1024, 0.25);
    EXPECT_EQ(invoke(fn::r2c, c, buf.data(), nullptr), 0);
    // c2r reads the complex side and writes the real one, so the two layouts trade places.
    std::swap(c.istrides, c.ostrides);
    EXPECT_EQ(invoke(fn::c2r, c, buf.data(), nullptr), 0);
}

TEST(Refusals, ExtentZeroOnABatchAxisIsNothingToDo) {
    // With no rows there is no element to read or write, which is why NULL arrays are accepted
    // below.
    const std::ptrdiff_t shape[] = {0, 5};
    const int axes[] = {1};
    EXPECT_EQ(vrex_array_c2c(2, shape, nullptr, nullptr, nullptr, nullptr, 1, axes,
                             VREX_DIR_FORWARD, 1.0, 0, 1),
              0);
    EXPECT_EQ(vrex_array_r2c(2, shape, nullptr, nullptr, nullptr, nullptr, 1, axes, 1.0, 0, 1), 0);
    EXPECT_EQ(vrex_array_c2r(2, shape, nullptr, nullptr, nullptr, nullptr, 1, axes, 1.0, 0, 0), 0);
    // Arguments that are wrong whatever the extents stay refused.
    EXPECT_EQ(vrex_array_c2c(2, shape, nullptr, nullptr, nullptr, nullptr, 1, axes, 3, 1.0, 0, 1),
              -1);
    const int repeated[] = {1, 1};
    EXPECT_EQ(vrex_array_r2c(2, shape, nullptr, nullptr, nullptr, nullptr, 2, repeated, 1.0, 0, 1),
              -1);
}

TEST(Refusals, WisdomTextNullOrMalformed) {
    EXPECT_EQ(vrex_array_import_wisdom(nullptr), -1);
    EXPECT_EQ(vrex_array_import_wisdom("not wisdom"), -1);
    char *text = vrex_array_export_wisdom();
    ASSERT_NE(text, nullptr);
    // Exported text has to be accepted back by the import. The caller owns it and releases it with
    // vrex_free.
    EXPECT_EQ(vrex_array_import_wisdom(text), 0);
    vrex_free(text);
}

}  // namespace
