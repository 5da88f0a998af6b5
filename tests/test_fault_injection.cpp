// Allocation failures across the public operations. A malloc hook returns
// null on the k-th allocation, for every k that a representative call makes,
// each k in a child process of its own. The call must either complete, give
// its documented refusal (a null plan or string) with nothing left allocated,
// the counters and the wisdom store as they were, or end through the fatal
// path: "vrex: vrex_malloc: out of memory" on standard error and status 1.
// A crash, a hang, a leak or a silently incomplete result fails.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "chain.h"
#include "frame/memory.h"
#include "observe.h"
#include "reference.h"
#include "vrex.h"
#include "wisdom/store.h"

namespace {

using cvec = std::vector<vrex_complex>;

// ------------------------------------------------------------ the hook pair

long calls = 0;    // allocations asked for since arming
long fail_at = 0;  // the allocation (1-based) that gets null; 0 for none
std::set<void *> live;

void *failing_malloc(size_t n) {
    if (++calls == fail_at) return nullptr;
    void *p = std::malloc(n ? n : 1);
    if (p) live.insert(p);
    return p;
}

// Blocks allocated before the hook was installed go back to the runtime
// like all others; they are simply not in the live set.
void tracking_free(void *p) {
    live.erase(p);
    std::free(p);
}

void install(long k) {
    calls = 0;
    fail_at = k;
    live.clear();
    vrex_malloc_hook = failing_malloc;
    vrex_free_hook = tracking_free;
}

void uninstall() {
    vrex_malloc_hook = nullptr;
    vrex_free_hook = nullptr;
}

// ------------------------------------------------------------ observations

// ------------------------------------------------------------ transforms

int product(const std::vector<int> &shape) {
    int n = 1;
    for (int s : shape) n *= s;
    return n;
}

constexpr double kTolerance = 1e-12;

// "" when result holds the transform of input, else what is wrong.
std::string transform_error(const cvec &input, const cvec &result, const std::vector<int> &shape,
                            int dir) {
    const double e = ref::rms_rel_error(
        result.data(), 1, ref::separable(ref::to_ld(input.data(), product(shape)), shape, dir));
    return e < kTolerance ? "" : "wrong transform, error " + std::to_string(e);
}

std::string plan_works(vrex_plan p, int n, int dir) {
    const cvec x = ref::random_signal(n, 5);
    cvec y(n);
    if (p->flags & VREX_SAME_ARRAY) {
        y = x;
        vrex_one(p, y.data(), nullptr);
    } else {
        cvec in = x;
        vrex_one(p, in.data(), y.data());
    }
    return transform_error(x, y, {n}, dir);
}

std::string nd_plan_works(vrexnd_plan p, const std::vector<int> &shape, int dir, bool in_place) {
    const cvec x = ref::random_signal(product(shape), 6);
    cvec in = x, out(x.size());
    vrexnd_one(p, in.data(), out.data());
    return transform_error(x, in_place ? in : out, shape, dir);
}

// ------------------------------------------------------------ operations

// One representative call. prepare and cleanup run without the hook; run
// runs with it and says whether the call completed (false: it gave its
// refusal); check and release run after a completed call, with the hook
// still tracking but no longer failing.
class operation {
public:
    virtual ~operation() = default;
    virtual void prepare() {}
    virtual bool run() = 0;
    virtual std::string check() { return ""; }
    virtual void release() {}
    virtual void cleanup() {}
    virtual bool may_refuse() const { return false; }
};

// A wisdom text of entries for the sizes 1 and 2 in both directions, made
// as the planner makes them, so that a measured request for them is
// rebuilt from the store instead of timed.
std::string tiny_sizes_wisdom() {
    std::string text = "(VREX-2.1.3";
    for (int dir : {VREX_DIR_FORWARD, VREX_DIR_BACKWARD})
        for (int n : {1, 2})
            for (int same : {0, VREX_SAME_ARRAY}) {
                const codelet_info *d = chain::find_codelet(VREX_NOTW, n, dir);
                const int flags =
                    VREX_BY_MEASUREMENT | VREX_CONSULT_WISDOM | VREX_NO_VECTOR_RECURSION | same;
                text += " (" + std::to_string(n) + " " + std::to_string(flags) + " " +
                        std::to_string(dir) + " 0 1 1 0 " + std::to_string(d->signature) + " 0)";
            }
    return text + ")";
}

class create_1d : public operation {
public:
    create_1d(int n, int dir, int flags) : n_(n), dir_(dir), flags_(flags) {}
    bool run() override { return (plan_ = vrex_create_plan(n_, dir_, flags_)) != nullptr; }
    std::string check() override { return plan_works(plan_, n_, dir_); }
    void release() override { vrex_destroy_plan(plan_); }
    // Only a measuring request has a scratch block whose absence it reports.
    bool may_refuse() const override { return (flags_ & VREX_BY_MEASUREMENT) != 0; }

private:
    int n_, dir_, flags_;
    vrex_plan plan_ = nullptr;
};

class create_1d_specific : public operation {
public:
    create_1d_specific(int n, int dir, int flags) : n_(n), dir_(dir), flags_(flags) {}
    bool run() override {
        cvec in(n_), out(n_);
        plan_ = vrex_create_plan_specific(n_, dir_, flags_, in.data(), 1, out.data(), 1);
        return plan_ != nullptr;
    }
    std::string check() override { return plan_works(plan_, n_, dir_); }
    void release() override { vrex_destroy_plan(plan_); }

private:
    int n_, dir_, flags_;
    vrex_plan plan_ = nullptr;
};

class create_nd : public operation {
public:
    create_nd(std::vector<int> shape, int dir, int flags, bool on_arrays = false,
              std::string wisdom = "")
        : shape_(std::move(shape)),
          dir_(dir),
          flags_(flags),
          on_arrays_(on_arrays),
          wisdom_(std::move(wisdom)) {}
    void prepare() override {
        if (!wisdom_.empty()) vrex_import_wisdom_from_string(wisdom_.c_str());
    }
    bool run() override {
        const int rank = static_cast<int>(shape_.size());
        if (on_arrays_) {
            cvec in(product(shape_)), out(product(shape_));
            plan_ = vrexnd_create_plan_specific(rank, shape_.data(), dir_, flags_, in.data(), 1,
                                                out.data(), 1);
        } else if (rank == 2) {
            plan_ = vrex2d_create_plan(shape_[0], shape_[1], dir_, flags_);
        } else if (rank == 3) {
            plan_ = vrex3d_create_plan(shape_[0], shape_[1], shape_[2], dir_, flags_);
        } else {
            plan_ = vrexnd_create_plan(rank, shape_.data(), dir_, flags_);
        }
        return plan_ != nullptr;
    }
    std::string check() override {
        return nd_plan_works(plan_, shape_, dir_, (flags_ & VREX_SAME_ARRAY) != 0);
    }
    void release() override { vrexnd_destroy_plan(plan_); }
    bool may_refuse() const override { return true; }

private:
    std::vector<int> shape_;
    int dir_, flags_;
    bool on_arrays_;
    std::string wisdom_;
    vrexnd_plan plan_ = nullptr;
};

// In-place execution without a scratch array: the executor, the Rader and
// generic codelets allocate per call and cannot report a failure.
class execute_in_place : public operation {
public:
    execute_in_place(int n, int dir, int howmany, const char *chain_text = nullptr)
        : n_(n), dir_(dir), howmany_(howmany), chain_(chain_text) {}
    void prepare() override {
        plan_ = chain_ ? chain::build(chain_, dir_, VREX_SAME_ARRAY)
                       : vrex_create_plan(n_, dir_, VREX_SAME_ARRAY);
        input_ = ref::random_signal(n_ * howmany_, 7);
    }
    bool run() override {
        data_ = input_;
        if (howmany_ == 1) {
            vrex_one(plan_, data_.data(), nullptr);
        } else {
            vrex(plan_, howmany_, data_.data(), 1, n_, nullptr, 1, 0);
        }
        return true;
    }
    std::string check() override {
        for (int t = 0; t < howmany_; ++t) {
            const cvec x(input_.begin() + t * n_, input_.begin() + (t + 1) * n_);
            const cvec y(data_.begin() + t * n_, data_.begin() + (t + 1) * n_);
            const std::string e = transform_error(x, y, {n_}, dir_);
            if (!e.empty()) return e;
        }
        return "";
    }
    void cleanup() override { vrex_destroy_plan(plan_); }

private:
    int n_, dir_, howmany_;
    const char *chain_;
    vrex_plan plan_ = nullptr;
    cvec input_, data_;
};

// A multi-dimensional plan without its own work array allocates one per call.
class execute_nd_work_per_call : public operation {
public:
    execute_nd_work_per_call(std::vector<int> shape, int dir, int flags)
        : shape_(std::move(shape)), dir_(dir), flags_(flags | VREX_WORK_PER_CALL) {}
    void prepare() override {
        plan_ = vrexnd_create_plan(static_cast<int>(shape_.size()), shape_.data(), dir_, flags_);
        input_ = ref::random_signal(product(shape_), 8);
    }
    bool run() override {
        in_ = input_;
        out_.assign(input_.size(), vrex_complex{0, 0});
        vrexnd_one(plan_, in_.data(), out_.data());
        return true;
    }
    std::string check() override {
        return transform_error(input_, (flags_ & VREX_SAME_ARRAY) ? in_ : out_, shape_, dir_);
    }
    void cleanup() override { vrexnd_destroy_plan(plan_); }

private:
    std::vector<int> shape_;
    int dir_, flags_;
    vrexnd_plan plan_ = nullptr;
    cvec input_, in_, out_;
};

const char kThreeEntries[] =
    "(VREX-2.1.3 (64 529 -1 0 1 1 1 45 0) (32 529 -1 0 1 1 0 705 0) (12 537 1 0 2 2 0 276 0))";

class export_to_string : public operation {
public:
    void prepare() override {
        vrex_import_wisdom_from_string(kThreeEntries);
        char *text = vrex_export_wisdom_to_string();
        expected_ = text;
        vrex_free(text);
    }
    bool run() override { return (text_ = vrex_export_wisdom_to_string()) != nullptr; }
    std::string check() override {
        return expected_ == text_ ? "" : std::string("exported \"") + text_ + "\"";
    }
    void release() override { vrex_free(text_); }
    bool may_refuse() const override { return true; }

private:
    std::string expected_;
    char *text_ = nullptr;
};

// Import reports success only when every entry of the text is in the store.
class import_wisdom : public operation {
public:
    explicit import_wisdom(bool from_file) : from_file_(from_file) {}
    void prepare() override {
        vrex_import_wisdom_from_string("(VREX-2.1.3 (8 529 1 0 1 1 0 187 0))");
        vrex_import_wisdom_from_string(kThreeEntries);
        expected_ = store_contents();
        vrex_forget_wisdom();
        vrex_import_wisdom_from_string("(VREX-2.1.3 (8 529 1 0 1 1 0 187 0))");
        file_ = std::tmpfile();
        std::fputs(kThreeEntries, file_);
        std::rewind(file_);
    }
    bool run() override {
        const int r = from_file_ ? vrex_import_wisdom_from_file(file_)
                                 : vrex_import_wisdom_from_string(kThreeEntries);
        return r == 0;
    }
    std::string check() override {
        return store_contents() == expected_ ? "" : "import succeeded but the store lacks entries";
    }
    void cleanup() override { std::fclose(file_); }
    bool may_refuse() const override { return true; }

private:
    bool from_file_;
    FILE *file_ = nullptr;
    std::vector<entry_values> expected_;
};

// Printing takes no memory of the library's, so no allocation can fail it:
// the sweep has no fault point, and the printout must be complete.
class print_plans : public operation {
public:
    void prepare() override {
        one_ = vrex_create_plan(47, VREX_DIR_FORWARD, 0);
        const int shape[2] = {4, 17};
        nd_ = vrexnd_create_plan(2, shape, VREX_DIR_BACKWARD, VREX_SAME_ARRAY);
        expected_ = print();
    }
    bool run() override {
        text_ = print();
        return true;
    }
    std::string check() override {
        if (calls != 0) return std::to_string(calls) + " allocations while printing";
        return text_ == expected_ ? "" : "printout differs: " + text_;
    }
    void cleanup() override {
        vrex_destroy_plan(one_);
        vrexnd_destroy_plan(nd_);
    }

private:
    std::string print() {
        FILE *f = std::tmpfile();
        vrex_fprint_plan(f, one_);
        vrexnd_fprint_plan(f, nd_);
        std::string s;
        std::rewind(f);
        for (int c; (c = std::fgetc(f)) != EOF;) s += static_cast<char>(c);
        std::fclose(f);
        return s;
    }
    vrex_plan one_ = nullptr;
    vrexnd_plan nd_ = nullptr;
    std::string expected_, text_;
};

// ------------------------------------------------------------ one fault point

enum outcome_code { kCompleted = 0, kFatal = 1, kRefused = 4, kBroken = 3 };

// Runs op with allocation k failing (0: none) and returns the outcome with,
// for a broken one, what is wrong. Fatal conditions end the process instead.
std::pair<int, std::string> attempt(operation &op, long k, long *allocations) {
    // Every attempt starts from an empty store, whatever an earlier one recorded.
    vrex_forget_wisdom();
    op.prepare();
    const counters before = now();
    const std::vector<entry_values> store_before = store_contents();
    install(k);
    const bool completed = op.run();
    fail_at = 0;
    *allocations = calls;
    std::string wrong;
    if (completed) {
        wrong = op.check();
        op.release();
    } else if (!op.may_refuse()) {
        wrong = "refused a request it may not refuse";
    }
    const std::vector<entry_values> store_after = store_contents();
    // No operation here removes entries: what is left beyond them is a leak.
    // A completed plan may or may not have recorded its decisions (a
    // decision that could not be stored is only a lost hint).
    const long added =
        static_cast<long>(store_after.size()) - static_cast<long>(store_before.size());
    if (!completed && store_after != store_before) wrong += "; the store changed";
    if (!(now() == before)) wrong += "; the counters changed";
    if (static_cast<long>(live.size()) != (added > 0 ? added : 0))
        wrong += "; " + std::to_string(live.size()) + " blocks left for " + std::to_string(added) +
                 " new wisdom entries";
    uninstall();
    op.cleanup();
    vrex_forget_wisdom();
    if (wrong.rfind("; ", 0) == 0) wrong.erase(0, 2);
    if (!wrong.empty()) return {kBroken, wrong};
    return {completed ? kCompleted : kRefused, ""};
}

struct child_result {
    int status;  // as waitpid gives it
    std::string err;
};

// Runs attempt(op, k) in a child process that must finish within a minute.
child_result in_child(operation &op, long k) {
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) return {-1, "no pipe"};
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0) return {-1, "no fork"};
    if (pid == 0) {
        close(pipe_fds[0]);
        dup2(pipe_fds[1], 2);
        if (!std::freopen("/dev/null", "w", stdout)) _exit(kBroken);
        alarm(60);
        long allocations = 0;
        const auto r = attempt(op, k, &allocations);
        if (r.first == kBroken) std::fprintf(stderr, "%s", r.second.c_str());
        _exit(r.first);
    }
    close(pipe_fds[1]);
    std::string err;
    char buffer[512];
    for (ssize_t got; (got = read(pipe_fds[0], buffer, sizeof buffer)) != 0;) {
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) break;
        err.append(buffer, static_cast<size_t>(got));
    }
    close(pipe_fds[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return {status, err};
}

struct named_operation {
    const char *name;
    std::shared_ptr<operation> (*make)();
};

// Test names and failure messages show the operation's name.
void PrintTo(const named_operation &op, std::ostream *os) { *os << op.name; }

template <class T, class... A>
std::shared_ptr<operation> make(A... a) {
    return std::make_shared<T>(a...);
}

const int kFwd = VREX_DIR_FORWARD, kBwd = VREX_DIR_BACKWARD;
const int kMeasured = VREX_BY_MEASUREMENT | VREX_CONSULT_WISDOM;

const named_operation kOperations[] = {
    // One-dimensional creation by estimate: twiddle chains, nested Rader
    // setups, and the generic and Rader candidates of 286 = 2 * 11 * 13.
    {"create_1000", [] { return make<create_1d>(1000, kFwd, 0); }},
    {"create_47_in_place_wisdom",
     [] { return make<create_1d>(47, kBwd, VREX_SAME_ARRAY | VREX_CONSULT_WISDOM); }},
    {"create_286", [] { return make<create_1d>(286, kBwd, 0); }},
    // By measurement, on the planner's scratch block and on the caller's arrays.
    {"create_2_measured", [] { return make<create_1d>(2, kFwd, kMeasured); }},
    {"create_specific_1_measured_in_place",
     [] { return make<create_1d_specific>(1, kBwd, kMeasured | VREX_SAME_ARRAY); }},
    // Multi-dimensional creation by estimate, and by measurement with the
    // one-dimensional decisions in the store, so that only the two schemes
    // are timed.
    {"create_nd_4x17x6_in_place_buffered",
     [] {
         return make<create_nd>(std::vector<int>{4, 17, 6}, kFwd,
                                VREX_SAME_ARRAY | VREX_ND_BUFFERED);
     }},
    {"create_2d_12x10_work_per_call",
     [] {
         return make<create_nd>(std::vector<int>{12, 10}, kBwd, VREX_WORK_PER_CALL);
     }},
    {"create_nd_2x1_measured_on_arrays",
     [] {
         return make<create_nd>(std::vector<int>{2, 1}, kFwd, kMeasured, true, tiny_sizes_wisdom());
     }},
    // Without decisions in the store: dimension 0's plan is measured and
    // recorded before dimension 1's can fail; a refusal must not keep it.
    {"create_nd_2x1_measured_recording",
     [] {
         return make<create_nd>(std::vector<int>{2, 1}, kFwd, kMeasured);
     }},
    {"create_3d_2x1x2_measured",
     [] {
         return make<create_nd>(std::vector<int>{2, 1, 2}, kBwd, kMeasured | VREX_SAME_ARRAY, false,
                                tiny_sizes_wisdom());
     }},
    // In-place execution without a scratch array.
    {"execute_1000_in_place_twice", [] { return make<execute_in_place>(1000, kFwd, 2); }},
    {"execute_47_in_place", [] { return make<execute_in_place>(47, kBwd, 1); }},
    {"execute_generic_in_place",
     [] { return make<execute_in_place>(63, kFwd, 1, "radix 3, generic 7, leaf 3"); }},
    {"execute_nd_8x17_in_place",
     [] {
         return make<execute_nd_work_per_call>(std::vector<int>{8, 17}, kBwd, VREX_SAME_ARRAY);
     }},
    {"execute_nd_6x5x4_buffered",
     [] {
         return make<execute_nd_work_per_call>(std::vector<int>{6, 5, 4}, kFwd, VREX_ND_BUFFERED);
     }},
    // Wisdom text.
    {"export_to_string", [] { return make<export_to_string>(); }},
    {"import_from_string", [] { return make<import_wisdom>(false); }},
    {"import_from_file", [] { return make<import_wisdom>(true); }},
    // Printing.
    {"print_plans", [] { return make<print_plans>(); }},
};

const char kOutOfMemory[] = "vrex: vrex_malloc: out of memory\n";

class FaultInjection : public testing::TestWithParam<named_operation> {};

TEST_P(FaultInjection, EveryAllocationFailureIsSurvivedOrFatal) {
    std::shared_ptr<operation> op = GetParam().make();
    // The fault-free call, in this process: it completes, and tells how many
    // allocations there are to fail.
    long total = 0;
    const auto clean = attempt(*op, 0, &total);
    ASSERT_EQ(clean.first, kCompleted) << clean.second;

    // The fault-free call above counts as one completion: with measured
    // plans the allocation count depends on the timing, so even the sweep's
    // last point may find a different number of allocations.
    int fatal = 0, refused = 0, completed = 1;
    // One past the last allocation nothing fails: the call must complete,
    // or (measured plans, whose allocations can depend on the timing) refuse.
    for (long k = 1; k <= total + 1; ++k) {
        const child_result r = in_child(*op, k);
        const std::string where =
            "allocation " + std::to_string(k) + " of " + std::to_string(total) + ": ";
        ASSERT_TRUE(WIFEXITED(r.status))
            << where << "the child "
            << (WIFSIGNALED(r.status) ? "died of signal " + std::to_string(WTERMSIG(r.status))
                                      : std::string("vanished"))
            << (WIFSIGNALED(r.status) && WTERMSIG(r.status) == SIGALRM ? " (a hang)" : "")
            << "; standard error: " << r.err;
        const int code = WEXITSTATUS(r.status);
        if (code == kFatal) {
            EXPECT_EQ(r.err, kOutOfMemory) << where << "fatal, but not through vrex_die";
            ++fatal;
        } else if (code == kCompleted || code == kRefused) {
            EXPECT_EQ(r.err, "") << where;
            ++(code == kCompleted ? completed : refused);
        } else {
            ADD_FAILURE() << where << "exit status " << code << ": " << r.err;
        }
    }
    EXPECT_GT(completed, 0) << "no fault point let the call complete";
    std::printf("%s: %ld fault points: %d fatal, %d refused, %d completed (1 past the last)\n",
                GetParam().name, total, fatal, refused, completed);
}

INSTANTIATE_TEST_SUITE_P(Operations, FaultInjection, testing::ValuesIn(kOperations),
                         [](const testing::TestParamInfo<named_operation> &info) {
                             return std::string(info.param.name);
                         });

}  // namespace
