// A value type that counts the arithmetic performed on it, and accessors that
// record every load and store a kernel body makes.
#ifndef VREX_TESTS_OP_COUNT_H
#define VREX_TESTS_OP_COUNT_H

#include <string>
#include <vector>

struct OpTally {
    long adds = 0, muls = 0;
};
inline OpTally &op_tally() {
    static OpTally t;
    return t;
}

struct OpCount {
    OpCount() = default;
    explicit OpCount(double) {}
};
inline OpCount operator+(OpCount, OpCount) {
    ++op_tally().adds;
    return {};
}
inline OpCount operator-(OpCount, OpCount) {
    ++op_tally().adds;
    return {};
}
inline OpCount operator-(OpCount) {  // a negation costs as much as a subtraction
    ++op_tally().adds;
    return {};
}
inline OpCount operator*(OpCount, OpCount) {
    ++op_tally().muls;
    return {};
}
// A fused multiply-add costs one multiplication and one addition.
inline OpCount fused(OpCount, OpCount, OpCount) {
    ++op_tally().muls;
    ++op_tally().adds;
    return {};
}
inline OpCount fmadd(OpCount a, OpCount b, OpCount c) { return fused(a, b, c); }
inline OpCount fmsub(OpCount a, OpCount b, OpCount c) { return fused(a, b, c); }
inline OpCount fnmadd(OpCount a, OpCount b, OpCount c) { return fused(a, b, c); }

// One access of a body: a load ('L') or store ('S') of data, or a load of a
// twiddle factor ('W'), with the element index and the component.
struct Access {
    char what;
    int index;
    bool re;
};

struct RecordingIo {
    std::vector<Access> *log;
    OpCount re(int k) const { return note('L', k, true); }
    OpCount im(int k) const { return note('L', k, false); }
    void set_re(int k, OpCount) const { log->push_back({'S', k, true}); }
    void set_im(int k, OpCount) const { log->push_back({'S', k, false}); }
    OpCount w_re(int j) const { return note('W', j, true); }
    OpCount w_im(int j) const { return note('W', j, false); }

private:
    OpCount note(char what, int k, bool re) const {
        log->push_back({what, k, re});
        return OpCount{};
    }
};

#endif
