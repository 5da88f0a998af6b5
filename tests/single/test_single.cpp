// The single-precision library, libvrexf, through its public header: its
// transforms against the long-double reference with a float tolerance, its
// printouts and refusals, its own wisdom store and text, and both libraries
// loaded in one process. The program links the two shared libraries only.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "exported_names.h"
#include "plan_text.h"
#include "reference.h"
#include "vrex.h"
#include "vrexf.h"

namespace {

using cvec = std::vector<vrexf_complex>;

cvec random_floats(size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    cvec v(n);
    for (auto &c : v) {
        c.re = u(gen);
        c.im = u(gen);
    }
    return v;
}

// The accuracy a float transform of size n must reach: rms relative error
// about 1e-7 log2 n (the rounding of float is 6e-8).
double tolerance(size_t n) { return 1e-7 * std::max(1.0, std::log2(static_cast<double>(n))); }

std::string take(char *s) {
    std::string t = s ? s : "<null>";
    if (s) vrexf_free(s);
    return t;
}

std::string take_double(char *s) {
    std::string t = s ? s : "<null>";
    if (s) vrex_free(s);
    return t;
}

// The entries of a wisdom text, sorted: an import puts the entries it reads
// at the head of the list one by one, so it reverses their order.
std::vector<std::string> entries(const std::string &text) {
    std::vector<std::string> e;
    for (size_t at = text.find(" ("); at != std::string::npos; at = text.find(" (", at + 1))
        e.push_back(text.substr(at + 1, text.find(')', at) - at));
    std::sort(e.begin(), e.end());
    return e;
}

// A printout without its first line (the cost: a plan from wisdom is not
// timed).
std::string chain(const std::string &printout) { return printout.substr(printout.find('\n')); }

// Every codelet size, generic radices (11, 13 and the prime 17 in a
// composite), Rader primes (small, and 47 and 1009 through a padded
// convolution), mixed radices and powers of two up to the memory-bound ones.
const int kSizes[] = {1,    2,    3,    4,    5,    6,     7,     8,     9,      10,
                      11,   12,   13,   14,   15,   16,    17,    32,    34,     47,
                      64,   97,   100,  128,  210,  243,   256,   360,   512,    1000,
                      1009, 1024, 2048, 4096, 6561, 10000, 16384, 65536, 1 << 20};

TEST(SingleTransforms, OneTransformOfEverySizeMatchesTheReference) {
    for (int n : kSizes) {
        const cvec x = random_floats(n, 100u + n);
        const std::vector<ref::cld> input = ref::to_ld(x.data(), n);
        for (int dir : {VREXF_DIR_FORWARD, VREXF_DIR_BACKWARD}) {
            const std::vector<ref::cld> want = ref::fft(input, dir);
            vrexf_plan p = vrexf_create_plan(n, dir, VREXF_BY_ESTIMATE);
            ASSERT_NE(p, nullptr) << n;
            cvec in = x, out(n);
            vrexf_one(p, in.data(), out.data());
            EXPECT_LE(ref::rms_rel_error(out.data(), 1, want), tolerance(n))
                << "n=" << n << " dir=" << dir;
            vrexf_destroy_plan(p);

            // In place, with and without a scratch array.
            vrexf_plan q = vrexf_create_plan(n, dir, VREXF_SAME_ARRAY);
            ASSERT_NE(q, nullptr) << n;
            cvec a = x, scratch(n);
            vrexf_one(q, a.data(), nullptr);
            EXPECT_LE(ref::rms_rel_error(a.data(), 1, want), tolerance(n))
                << "in place n=" << n << " dir=" << dir;
            a = x;
            vrexf_one(q, a.data(), scratch.data());
            EXPECT_LE(ref::rms_rel_error(a.data(), 1, want), tolerance(n))
                << "in place, scratch, n=" << n << " dir=" << dir;
            vrexf_destroy_plan(q);
        }
    }
    vrexf_check_memory_leaks();
}

// Batches wide enough for every vector width (sixteen lanes with AVX-512),
// with a remainder for the narrower kernels and the scalar codelets: the
// transforms side by side (stride 1, padded distance), interleaved (distance
// 1, adjacent lanes) and with both strides other than 1.
TEST(SingleTransforms, BatchesInEveryLayoutMatchTheReference) {
    struct layout {
        int istride, idist, ostride, odist;  // in units of n and howmany below
    };
    const int howmany = 37;
    for (int n : {2, 3, 4, 5, 7, 8, 12, 13, 16, 17, 32, 47, 60, 64, 128, 243, 256, 1000, 1024}) {
        const layout layouts[] = {
            {1, n + 3, 1, n},              // separate transforms
            {howmany, 1, howmany, 1},      // interleaved, in and out
            {howmany, 1, 1, n},            // interleaved in, separate out
            {2, 2 * n + 1, 3, 3 * n + 5},  // strided both sides
        };
        for (const layout &l : layouts) {
            const size_t in_len = static_cast<size_t>(l.idist) * (howmany - 1) +
                                  static_cast<size_t>(l.istride) * (n - 1) + 1;
            const size_t out_len = static_cast<size_t>(l.odist) * (howmany - 1) +
                                   static_cast<size_t>(l.ostride) * (n - 1) + 1;
            const cvec x = random_floats(in_len, 7u * n + l.istride);
            for (int dir : {VREXF_DIR_FORWARD, VREXF_DIR_BACKWARD}) {
                vrexf_plan p = vrexf_create_plan(n, dir, VREXF_BY_ESTIMATE);
                ASSERT_NE(p, nullptr);
                cvec in = x, out(out_len);
                vrexf(p, howmany, in.data(), l.istride, l.idist, out.data(), l.ostride, l.odist);
                double worst = 0;
                for (int t = 0; t < howmany; ++t) {
                    const auto want =
                        ref::fft(ref::to_ld(x.data() + t * l.idist, n, l.istride), dir);
                    worst = std::max(worst,
                                     ref::rms_rel_error(out.data() + t * l.odist, l.ostride, want));
                }
                EXPECT_LE(worst, tolerance(n))
                    << "n=" << n << " dir=" << dir << " layout " << l.istride << "/" << l.idist
                    << " -> " << l.ostride << "/" << l.odist;
                vrexf_destroy_plan(p);
            }
        }
    }
    vrexf_check_memory_leaks();
}

// In place, the transforms the columns of a wide row-major matrix (the
// passes of N-D transforms along a strided axis): blocks of columns are
// copied row by row into a padded array and transformed there.
TEST(SingleTransforms, ColumnsOfAWideMatrixInPlaceMatchTheReference) {
    const int howmany = 37, row = 600;  // 4800-byte rows
    for (int n : {12, 128, 256, 1000}) {
        const cvec x = random_floats(static_cast<size_t>(n) * row, n);
        for (int dir : {VREXF_DIR_FORWARD, VREXF_DIR_BACKWARD}) {
            vrexf_plan p = vrexf_create_plan(n, dir, VREXF_SAME_ARRAY);
            ASSERT_NE(p, nullptr);
            cvec a = x;
            vrexf(p, howmany, a.data(), row, 1, nullptr, 0, 0);
            double worst = 0;
            for (int t = 0; t < howmany; ++t) {
                const auto want = ref::fft(ref::to_ld(x.data() + t, n, row), dir);
                worst = std::max(worst, ref::rms_rel_error(a.data() + t, row, want));
            }
            EXPECT_LE(worst, tolerance(n)) << "n=" << n << " dir=" << dir;
            // The columns beyond the batch are left alone.
            for (int k = 0; k < n; ++k)
                for (int c = howmany; c < row; c += 97)
                    ASSERT_EQ(a[static_cast<size_t>(k) * row + c].re,
                              x[static_cast<size_t>(k) * row + c].re);
            vrexf_destroy_plan(p);
        }
    }
    vrexf_check_memory_leaks();
}

TEST(SingleTransforms, MultiDimensionalPlansMatchTheReference) {
    const std::vector<std::vector<int>> shapes = {{12, 20},     {64, 64}, {4, 6, 10},
                                                  {2, 3, 4, 5}, {1, 17},  {32, 32, 32}};
    const int howmany = 3;
    for (const auto &shape : shapes) {
        int total = 1;
        for (int s : shape) total *= s;
        const cvec x = random_floats(static_cast<size_t>(total) * howmany, total);
        for (int flags : {VREXF_BY_ESTIMATE, VREXF_ND_BUFFERED, VREXF_WORK_PER_CALL})
            for (int dir : {VREXF_DIR_FORWARD, VREXF_DIR_BACKWARD}) {
                const int rank = static_cast<int>(shape.size());
                vrexfnd_plan p = rank == 2 ? vrexf2d_create_plan(shape[0], shape[1], dir, flags)
                                 : rank == 3
                                     ? vrexf3d_create_plan(shape[0], shape[1], shape[2], dir, flags)
                                     : vrexfnd_create_plan(rank, shape.data(), dir, flags);
                ASSERT_NE(p, nullptr);
                // Interleaved: element k of transform t at t + k * howmany.
                cvec in = x, out(x.size());
                vrexfnd(p, howmany, in.data(), howmany, 1, out.data(), howmany, 1);
                double worst = 0;
                for (int t = 0; t < howmany; ++t) {
                    const auto want =
                        ref::separable(ref::to_ld(x.data() + t, total, howmany), shape, dir);
                    worst = std::max(worst, ref::rms_rel_error(out.data() + t, howmany, want));
                }
                EXPECT_LE(worst, tolerance(total)) << "rank " << rank << " total " << total;
                vrexfnd_destroy_plan(p);
            }
    }
    vrexf_check_memory_leaks();
}

// The twin's plans by estimate are the double library's plans: the same
// printouts, byte for byte.
TEST(SinglePrintouts, EstimatedPlansPrintAsTheDoubleOnes) {
    for (int n : {1, 16, 47, 97, 360, 1000, 4096, 65536}) {
        vrexf_plan f = vrexf_create_plan(n, VREXF_DIR_FORWARD, VREXF_BY_ESTIMATE);
        vrex_plan d = vrex_create_plan(n, VREX_DIR_FORWARD, VREX_BY_ESTIMATE);
        const std::string ft = capture([&](FILE *s) { vrexf_fprint_plan(s, f); });
        EXPECT_EQ(ft, capture([&](FILE *s) { vrex_fprint_plan(s, d); })) << n;
        EXPECT_EQ(ft.rfind("plan: (cost = ", 0), 0u) << ft;
        vrexf_destroy_plan(f);
        vrex_destroy_plan(d);
    }
    vrexf_plan f16 = vrexf_create_plan(16, VREXF_DIR_FORWARD, 0);
    EXPECT_EQ(capture([&](FILE *s) { vrexf_fprint_plan(s, f16); }),
              "plan: (cost = 4.256000e+02)\nVREX_NOTW 16\n");
    vrexf_fprint_plan(nullptr, f16);  // prints nothing, must not crash
    EXPECT_EQ(capture([&](FILE *s) { vrexf_fprint_plan(s, nullptr); }), "");
    vrexf_destroy_plan(f16);

    vrexfnd_plan f = vrexf3d_create_plan(4, 6, 10, VREXF_DIR_BACKWARD, VREXF_ND_BUFFERED);
    vrexnd_plan d = vrex3d_create_plan(4, 6, 10, VREX_DIR_BACKWARD, VREX_ND_BUFFERED);
    EXPECT_EQ(capture([&](FILE *s) { vrexfnd_fprint_plan(s, f); }),
              capture([&](FILE *s) { vrexnd_fprint_plan(s, d); }));
    EXPECT_EQ(capture([&](FILE *s) { vrexfnd_fprint_plan(s, nullptr); }), "");
    vrexfnd_destroy_plan(f);
    vrexnd_destroy_plan(d);
    vrexf_check_memory_leaks();
}

TEST(SingleRefusals, BadArgumentsGiveNullOrMinusOne) {
    EXPECT_EQ(vrexf_create_plan(0, VREXF_DIR_FORWARD, 0), nullptr);
    EXPECT_EQ(vrexf_create_plan(-5, VREXF_DIR_FORWARD, 0), nullptr);
    EXPECT_EQ(vrexf_create_plan(8, 0, 0), nullptr);
    EXPECT_EQ(vrexf_create_plan(8, 2, 0), nullptr);
    EXPECT_EQ(vrexf_create_plan_specific(8, 3, 0, nullptr, 1, nullptr, 1), nullptr);
    const int sizes[] = {4, 0, 3};
    EXPECT_EQ(vrexfnd_create_plan(3, sizes, VREXF_DIR_FORWARD, 0), nullptr);
    EXPECT_EQ(vrexfnd_create_plan(0, sizes, VREXF_DIR_FORWARD, 0), nullptr);
    EXPECT_EQ(vrexf2d_create_plan(4, 4, 7, 0), nullptr);
    EXPECT_EQ(vrexf3d_create_plan(4, -1, 4, VREXF_DIR_FORWARD, 0), nullptr);
    EXPECT_EQ(vrexf_import_wisdom_from_string(nullptr), -1);
    EXPECT_EQ(vrexf_import_wisdom_from_file(nullptr), -1);
    EXPECT_EQ(vrexf_import_wisdom(nullptr, nullptr), -1);
    EXPECT_EQ(vrexf_import_wisdom_from_string("(VREX-2.1.3-single (1 2 3))"), -1);
    vrexf_destroy_plan(nullptr);
    vrexfnd_destroy_plan(nullptr);
    vrexf_check_memory_leaks();
}

TEST(SingleWisdom, RoundTripsAndNamesItsPrecision) {
    vrexf_forget_wisdom();
    EXPECT_EQ(take(vrexf_export_wisdom_to_string()), "(VREX-2.1.3-single)");
    const int flags = VREXF_BY_MEASUREMENT | VREXF_CONSULT_WISDOM;
    vrexf_plan p = vrexf_create_plan(32, VREXF_DIR_FORWARD, flags);
    ASSERT_NE(p, nullptr);
    const std::string plan = capture([&](FILE *s) { vrexf_fprint_plan(s, p); });
    vrexf_destroy_plan(p);
    const std::string text = take(vrexf_export_wisdom_to_string());
    ASSERT_EQ(text.rfind("(VREX-2.1.3-single (", 0), 0u) << text;

    ASSERT_FALSE(entries(text).empty());

    // Forgotten and read back, the store is the same and plans from it.
    vrexf_forget_wisdom();
    EXPECT_EQ(take(vrexf_export_wisdom_to_string()), "(VREX-2.1.3-single)");
    ASSERT_EQ(vrexf_import_wisdom_from_string(text.c_str()), 0);
    EXPECT_EQ(entries(take(vrexf_export_wisdom_to_string())), entries(text));
    vrexf_plan q = vrexf_create_plan(32, VREXF_DIR_FORWARD, flags);
    EXPECT_EQ(chain(capture([&](FILE *s) { vrexf_fprint_plan(s, q); })), chain(plan));
    vrexf_destroy_plan(q);

    // Through a file as well.
    FILE *f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    vrexf_export_wisdom_to_file(f);
    std::rewind(f);
    vrexf_forget_wisdom();
    EXPECT_EQ(vrexf_import_wisdom_from_file(f), 0);
    std::fclose(f);
    EXPECT_EQ(entries(take(vrexf_export_wisdom_to_string())), entries(text));
    vrexf_forget_wisdom();
    vrexf_check_memory_leaks();
}

// Each library refuses the other's text as malformed, whatever it holds, and
// neither store sees the other's decisions.
TEST(SingleWisdom, EachPrecisionRefusesTheOthersText) {
    vrexf_forget_wisdom();
    vrex_forget_wisdom();
    vrex_plan d = vrex_create_plan(4, VREX_DIR_FORWARD, VREX_BY_MEASUREMENT | VREX_CONSULT_WISDOM);
    vrex_destroy_plan(d);
    vrexf_plan f =
        vrexf_create_plan(4, VREXF_DIR_FORWARD, VREXF_BY_MEASUREMENT | VREXF_CONSULT_WISDOM);
    vrexf_destroy_plan(f);
    const std::string double_text = take_double(vrex_export_wisdom_to_string());
    const std::string single_text = take(vrexf_export_wisdom_to_string());
    ASSERT_EQ(double_text.rfind("(VREX-2.1.3 (", 0), 0u) << double_text;
    ASSERT_EQ(single_text.rfind("(VREX-2.1.3-single (", 0), 0u) << single_text;

    for (const char *foreign : {double_text.c_str(), "(VREX-2.1.3)", "( VREX-2.1.3 )"})
        EXPECT_EQ(vrexf_import_wisdom_from_string(foreign), -1) << foreign;
    for (const char *foreign : {single_text.c_str(), "(VREX-2.1.3-single)"})
        EXPECT_EQ(vrex_import_wisdom_from_string(foreign), -1) << foreign;
    EXPECT_EQ(take(vrexf_export_wisdom_to_string()), single_text);
    EXPECT_EQ(take_double(vrex_export_wisdom_to_string()), double_text);

    vrexf_forget_wisdom();
    EXPECT_EQ(take_double(vrex_export_wisdom_to_string()), double_text);
    vrex_forget_wisdom();
}

size_t single_allocations = 0;
void *counting_malloc(size_t n) {
    ++single_allocations;
    return std::malloc(n);
}

TEST(BothPrecisions, LiveSideBySideWithTheirOwnState) {
    EXPECT_EQ(vrexf_sizeof_vrexf_real(), 4);
    EXPECT_EQ(vrex_sizeof_vrex_real(), 8);
    EXPECT_EQ(sizeof(vrexf_complex), 8u);
    EXPECT_STREQ(vrexf_version, vrex_version);

    // The hooks of one library are not the other's.
    vrexf_malloc_hook = counting_malloc;
    vrex_plan d = vrex_create_plan(360, VREX_DIR_FORWARD, 0);
    EXPECT_EQ(single_allocations, 0u);
    vrexf_plan f = vrexf_create_plan(360, VREXF_DIR_FORWARD, 0);
    EXPECT_GT(single_allocations, 0u);
    vrexf_malloc_hook = nullptr;

    // The same signal through both: each within its own precision's accuracy
    // of the reference, the double one far closer.
    const cvec x = random_floats(360, 3);
    std::vector<vrex_complex> xd(360), yd(360);
    for (int k = 0; k < 360; ++k) xd[k] = vrex_complex{x[k].re, x[k].im};
    cvec in = x, y(360);
    vrexf_one(f, in.data(), y.data());
    vrex_one(d, xd.data(), yd.data());
    const auto want = ref::fft(ref::to_ld(x.data(), 360), -1);
    const double ef = ref::rms_rel_error(y.data(), 1, want);
    const double ed = ref::rms_rel_error(yd.data(), 1, want);
    EXPECT_LE(ef, tolerance(360));
    EXPECT_GT(ef, 1e-9);  // computed in float, not in double
    EXPECT_LE(ed, 1e-15);

    // A live plan of one is not a leak of the other.
    vrex_destroy_plan(d);
    vrex_check_memory_leaks();
    vrexf_destroy_plan(f);
    vrexf_check_memory_leaks();

    // The timer of its own.
    const unsigned t0 = vrexf_GetPerfTime();
    EXPECT_GE(vrexf_GetPerfSec(static_cast<double>(vrexf_GetPerfTime() - t0)), 0.0);
}

// The shared library exports exactly the names its header declares.
TEST(SingleExports, SharedLibraryExportsTheHeadersNames) {
    std::set<std::string> declared;
    FILE *h = std::fopen(VREXF_HEADER, "r");
    ASSERT_NE(h, nullptr);
    std::string text;
    for (int c; (c = std::fgetc(h)) != EOF;) text += static_cast<char>(c);
    std::fclose(h);
    // Each exported declaration: "VREXF_API ... name(" or "VREXF_API ... (*name)(" or
    // "VREXF_API extern ... name;".
    for (size_t at = text.find("\nVREXF_API "); at != std::string::npos;
         at = text.find("\nVREXF_API ", at + 1)) {
        const size_t end = text.find_first_of("(;", at + 11);
        size_t stop = end;
        if (text.compare(end, 2, "(*") == 0) {
            const size_t name_at = end + 2;
            declared.insert(text.substr(name_at, text.find(')', name_at) - name_at));
            continue;
        }
        while (stop > at &&
               (std::isalnum(static_cast<unsigned char>(text[stop - 1])) || text[stop - 1] == '_'))
            --stop;
        declared.insert(text.substr(stop, end - stop));
    }
    EXPECT_EQ(declared.size(), 38u);
    for (const std::string &name : declared) EXPECT_TRUE(name.rfind("vrexf", 0) == 0) << name;

    std::set<std::string> exported;
    ASSERT_TRUE(exported_names(VREXF_SHARED_LIBRARY, &exported)) << VREXF_SHARED_LIBRARY;
    EXPECT_EQ(exported, declared);
}

}  // namespace
