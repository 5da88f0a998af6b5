// The complex-pair form of a no-twiddle body: the statements of the scalar
// program, two at a time, in vectors whose two lanes hold the real and the
// imaginary part of one complex value of the transform.
//
// The real and imaginary computations of a transform are copies of one
// another up to the signs and the exchanges of multiplications by +-i, so
// almost every statement has a partner: the statement that computes the
// other part of the same complex value. Each pair runs as one vector
// operation whose two lanes compute exactly what the two scalar statements
// compute, with the same fused operations (lanes that differ in sign become
// one fused operation with signed constants: a + b is 1 * b + a, a - b is
// -1 * b + a, c * a is c * a + (-0), all exact but for the one rounding the
// scalar statement makes), so the bits are those of the scalar program.
// Operands whose lanes sit elsewhere are brought together by one two-lane
// shuffle each.
#ifndef VREX_GENCODELETS_PAIRS_H
#define VREX_GENCODELETS_PAIRS_H

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace gen {

// One statement of the scalar program, as the emitter writes it.
struct Statement {
    enum Kind { Add, Sub, Neg, MulConst, FmAdd, FmSub, FnmAdd } kind;
    int node;  // the value it defines
    int a, b;  // operands: a, b of Add and Sub (a + b, a - b); a of Neg and
               // MulConst; the factor a and the addend b of the fused ones
    double k;  // the constant of MulConst and of the fused operations
};

// An operand or a result: a loaded element (re/im of element index), a
// constant, or the value of a statement.
struct Value {
    enum Kind { Load, Const, Stmt } kind;
    int index;     // element index of a load; statement index
    bool re;       // which part of a load
    double value;  // a constant
};

class PairProgram {
public:
    // values: how each node id is defined; stmts in an order that respects
    // their dependencies; outputs: node ids of (re, im) of each element.
    PairProgram(std::map<int, Value> values, std::vector<Statement> stmts,
                std::vector<std::pair<int, int>> outputs)
        : values_(std::move(values)), stmts_(std::move(stmts)), outs_(std::move(outputs)) {
        for (int s = 0; s < (int)stmts_.size(); ++s) stmt_of_[stmts_[s].node] = s;
        pair_up();
    }

    // The body, a template over the vector type V (V::reg) and the exchange
    // of real and imaginary parts (Swap).
    std::string body(int &vector_ops, int &shuffles) {
        std::ostringstream os;
        vector_ops = shuffles = 0;
        std::set<int> loaded;
        std::map<std::string, std::string> consts;  // "c0,c1" -> name
        std::ostringstream code;
        auto constant = [&](double c0, double c1) {
            std::string key = lit(c0) + ", " + lit(c1);
            auto it = consts.find(key);
            if (it != consts.end()) return it->second;
            std::string name = "k" + std::to_string(consts.size());
            consts[key] = name;
            os << "    const R " << name << " = V::template constant<Swap>(" << key << ");\n";
            return name;
        };
        auto load = [&](int index) {
            if (loaded.insert(index).second)
                code << "    const R x" << index << " = io.load(" << index << ");\n";
            return "x" + std::to_string(index);
        };
        int temp = 0;
        std::map<std::string, std::string> shuffled;
        // The vector whose lane 0 is v0 and lane 1 is v1 (v1 < 0: any).
        auto operand = [&](int v0, int v1) -> std::string {
            const Place p0 = place(v0);
            if (v1 < 0) v1 = -1;
            const Place p1 = v1 >= 0 ? place(v1) : Place{p0.is_const, p0.vec, 1 - p0.lane, 0};
            if (p0.is_const && p1.is_const) return constant(p0.value, p1.value);
            std::string s0 = p0.is_const ? constant(p0.value, p0.value) : vec_name(p0.vec, load);
            std::string s1 = p1.is_const ? constant(p1.value, p1.value) : vec_name(p1.vec, load);
            const int l0 = p0.is_const ? 0 : p0.lane, l1 = p1.is_const ? 1 : p1.lane;
            if (!p0.is_const && !p1.is_const && p0.vec == p1.vec && l0 == 0 && l1 == 1) return s0;
            if (v1 < 0 && l0 == 0) return s0;
            // One shuffle for every distinct vector formed.
            const std::string key =
                s0 + "," + std::to_string(l0) + "," + s1 + "," + std::to_string(v1 < 0 ? l0 : l1);
            auto found = shuffled.find(key);
            if (found != shuffled.end()) return found->second;
            ++shuffles;
            std::string name = "s" + std::to_string(temp++);
            shuffled[key] = name;
            code << "    const R " << name << " = V::template shuffle<Swap, " << l0 << ", " << l1
                 << ">(" << s0 << ", " << s1 << ");\n";
            return name;
        };
        for (int p = 0; p < (int)packs_.size(); ++p) {
            const Pack &pk = packs_[order_[p]];
            const Statement &s0 = stmts_[pk.s[0]];
            const Statement *s1 = pk.s[1] >= 0 ? &stmts_[pk.s[1]] : nullptr;
            std::string name = vec_name(vecs_of_pack_[order_[p]], load);
            std::string rhs;
            ++vector_ops;
            auto same = [&](Statement::Kind k) { return s0.kind == k && (!s1 || s1->kind == k); };
            if (same(Statement::Add) || same(Statement::Sub)) {
                const char *f = s0.kind == Statement::Add ? "add" : "sub";
                // Additions may take their operands either way round.
                int a1 = s1 ? s1->a : -1, b1 = s1 ? s1->b : -1;
                if (s1 && s0.kind == Statement::Add &&
                    cost(s0.a, s1->b) + cost(s0.b, s1->a) < cost(s0.a, a1) + cost(s0.b, b1))
                    std::swap(a1, b1);
                const std::string x = operand(s0.a, a1), y = operand(s0.b, b1);
                rhs = std::string("V::") + f + "(" + x + ", " + y + ")";
            } else if (same(Statement::Neg)) {
                rhs = "V::neg(" + operand(s0.a, s1 ? s1->a : -1) + ")";
            } else if (same(Statement::MulConst)) {
                const std::string k = constant(s0.k, s1 ? s1->k : s0.k);
                rhs = "V::mul(" + k + ", " + operand(s0.a, s1 ? s1->a : -1) + ")";
            } else {
                // An addition's lane may take either operand as the factor.
                Lane f0 = lane_form(s0), f1 = s1 ? lane_form(*s1) : f0;
                auto lane_cost = [&](const Lane &a, const Lane &b) {
                    return s1 ? cost(a.factor, b.factor) + cost(a.addend, b.addend)
                              : cost(a.factor, -1) + cost(a.addend, -1);
                };
                auto turned = [](Lane f) {
                    std::swap(f.factor, f.addend);
                    return f;
                };
                Lane best0 = f0, best1 = f1;
                for (int t0 = 0; t0 < (s0.kind == Statement::Add ? 2 : 1); ++t0)
                    for (int t1 = 0; t1 < (s1 && s1->kind == Statement::Add ? 2 : 1); ++t1) {
                        const Lane g0 = t0 ? turned(f0) : f0, g1 = t1 ? turned(f1) : f1;
                        if (lane_cost(g0, s1 ? g1 : g0) < lane_cost(best0, s1 ? best1 : best0)) {
                            best0 = g0;
                            best1 = g1;
                        }
                    }
                f0 = best0;
                f1 = s1 ? best1 : best0;
                const std::string k = constant(f0.k, f1.k);
                const std::string x = operand(f0.factor, s1 ? f1.factor : -1);
                const std::string c = operand(f0.addend, s1 ? f1.addend : -1);
                const char *f = !f0.minus && !f1.minus ? "fmadd"
                                : f0.minus && f1.minus ? "fmsub"
                                : f0.minus             ? "fmsub_fmadd"
                                                       : "fmadd_fmsub";
                rhs = std::string("V::template ") + f + "<Swap>(" + k + ", " + x + ", " + c + ")";
            }
            code << "    const R " << name << " = " << rhs << ";\n";
        }
        for (int k = 0; k < (int)outs_.size(); ++k)
            code << "    io.store(" << k << ", " << operand(outs_[k].first, outs_[k].second)
                 << ");\n";
        os << code.str();
        return os.str();
    }

private:
    std::map<int, Value> values_;
    std::vector<Statement> stmts_;
    std::vector<std::pair<int, int>> outs_;
    std::map<int, int> stmt_of_;  // node -> statement

    struct Pack {
        int s[2];  // statements in lane 0 and lane 1 (-1: none)
    };
    std::vector<Pack> packs_;
    std::vector<int> order_;                    // packs in the order they are computed
    std::vector<int> vecs_of_pack_;             // vector id of each pack
    std::map<int, std::pair<int, int>> where_;  // statement -> (pack, lane)

    // A lane as k * factor + addend (minus: k * factor - addend).
    struct Lane {
        double k;
        int factor, addend;
        bool minus;
    };

    int negative_zero() {
        auto it = values_.find(-1);
        if (it == values_.end()) values_[-1] = Value{Value::Const, 0, false, -0.0};
        return -1;
    }

    Lane lane_form(const Statement &s) {
        switch (s.kind) {
            case Statement::Add:
                return {1.0, s.b, s.a, false};
            case Statement::Sub:
                return {-1.0, s.b, s.a, false};
            case Statement::Neg:
                return {-1.0, s.a, negative_zero(), false};
            case Statement::MulConst:
                return {s.k, s.a, negative_zero(), false};
            case Statement::FmAdd:
                return {s.k, s.a, s.b, false};
            case Statement::FnmAdd:
                return {-s.k, s.a, s.b, false};
            case Statement::FmSub:
                return {s.k, s.a, s.b, true};
        }
        throw std::logic_error("unknown statement");
    }

    struct Place {
        bool is_const;
        int vec, lane;
        double value;
    };
    // Loads are vectors -1 - index (both parts of the element); statement
    // values live in the vector of their pack.
    Place place(int node) {
        const Value &v = values_.at(node);
        if (v.kind == Value::Const) return {true, 0, 0, v.value};
        if (v.kind == Value::Load) return {false, -1 - v.index, v.re ? 0 : 1, 0};
        const auto &w = where_.at(stmt_of_.at(node));
        return {false, vecs_of_pack_[w.first], w.second, 0};
    }
    template <class F>
    std::string vec_name(int vec, F &load) {
        if (vec < 0) return load(-1 - vec);
        return "t" + std::to_string(vec);
    }
    // Shuffles to form the vector (v0, v1) once everything is placed.
    int cost(int v0, int v1) {
        const Place p0 = place(v0);
        if (v1 < 0) return p0.is_const || p0.lane == 0 ? 0 : 1;
        const Place p1 = place(v1);
        if (p0.is_const && p1.is_const) return 0;
        if (!p0.is_const && !p1.is_const && p0.vec == p1.vec && p0.lane == 0 && p1.lane == 1)
            return 0;
        return 1;
    }

    static std::string lit(double v) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.17g", v);
        std::string s = buf;
        if (s.find_first_of(".en") == std::string::npos) s += ".0";
        return s;
    }

    // The shape of a value with the real and imaginary parts of every
    // element taken alike: the two parts of one complex value have one shape.
    uint64_t shape(int node, std::map<int, uint64_t> &memo) {
        auto it = memo.find(node);
        if (it != memo.end()) return it->second;
        const Value &v = values_.at(node);
        uint64_t h;
        auto mix = [](uint64_t a, uint64_t b) {
            a ^= b + 0x9e3779b97f4a7c15ull + (a << 6) + (a >> 2);
            return a * 0xff51afd7ed558ccdull;
        };
        auto mag = [](double d) {
            d = d < 0 ? -d : d;
            uint64_t u;
            std::memcpy(&u, &d, sizeof u);
            return u;
        };
        if (v.kind == Value::Load) {
            h = mix(1, (uint64_t)v.index);
        } else if (v.kind == Value::Const) {
            h = mix(2, mag(v.value));
        } else {
            const Statement &s = stmts_[v.index];
            switch (s.kind) {
                case Statement::Add:
                case Statement::Sub: {
                    uint64_t x = shape(s.a, memo), y = shape(s.b, memo);
                    if (x > y) std::swap(x, y);
                    h = mix(mix(3, x), y);
                    break;
                }
                case Statement::Neg:
                    h = mix(4, shape(s.a, memo));
                    break;
                case Statement::MulConst:
                    h = mix(mix(5, mag(s.k)), shape(s.a, memo));
                    break;
                default:
                    h = mix(mix(mix(6, mag(s.k)), shape(s.a, memo)), shape(s.b, memo));
            }
        }
        memo[node] = h;
        return h;
    }

    // Statements of one shape become pairs, in the order of the program;
    // the lane-0 statement of a pair is the one computed first. Pairs that
    // would wait for one another are split again.
    void pair_up() {
        std::map<int, uint64_t> memo;
        std::map<uint64_t, std::vector<int>> by_shape;
        for (int s = 0; s < (int)stmts_.size(); ++s) {
            values_[stmts_[s].node] = Value{Value::Stmt, s, false, 0};
        }
        for (int s = 0; s < (int)stmts_.size(); ++s)
            by_shape[shape(stmts_[s].node, memo)].push_back(s);
        std::vector<int> partner(stmts_.size(), -1);
        for (auto &kv : by_shape)
            for (size_t i = 0; i + 1 < kv.second.size(); i += 2) {
                partner[kv.second[i]] = kv.second[i + 1];
                partner[kv.second[i + 1]] = kv.second[i];
            }
        for (;;) {
            packs_.clear();
            where_.clear();
            for (int s = 0; s < (int)stmts_.size(); ++s) {
                if (partner[s] >= 0 && partner[s] < s) continue;
                packs_.push_back({{s, partner[s]}});
                where_[s] = {(int)packs_.size() - 1, 0};
                if (partner[s] >= 0) where_[partner[s]] = {(int)packs_.size() - 1, 1};
            }
            // Order the packs by their dependencies; a cycle splits a pair.
            const int np = (int)packs_.size();
            std::vector<std::set<int>> deps(np);
            for (int p = 0; p < np; ++p)
                for (int s : packs_[p].s) {
                    if (s < 0) continue;
                    for (int o : operands(stmts_[s]))
                        if (values_.at(o).kind == Value::Stmt) {
                            int q = where_.at(values_.at(o).index).first;
                            if (q != p) deps[p].insert(q);
                        }
                }
            std::vector<int> state(np, 0);
            order_.clear();
            int broken = -1;
            // Depth-first, packs in program order: the order stays close to the
            // scalar program's, which keeps the live values few.
            std::vector<std::pair<int, std::set<int>::iterator>> stack;
            for (int root = 0; root < np && broken < 0; ++root) {
                if (state[root]) continue;
                state[root] = 1;
                stack.push_back({root, deps[root].begin()});
                while (!stack.empty() && broken < 0) {
                    auto &[p, it] = stack.back();
                    if (it == deps[p].end()) {
                        state[p] = 2;
                        order_.push_back(p);
                        stack.pop_back();
                        continue;
                    }
                    const int q = *it++;
                    if (state[q] == 1) {
                        broken = q;
                    } else if (state[q] == 0) {
                        state[q] = 1;
                        stack.push_back({q, deps[q].begin()});
                    }
                }
            }
            if (broken < 0) break;
            const int s = packs_[broken].s[0];
            partner[partner[s]] = -1;
            partner[s] = -1;
        }
        vecs_of_pack_.assign(packs_.size(), 0);
        for (int i = 0; i < (int)order_.size(); ++i) vecs_of_pack_[order_[i]] = i;
        orient();
    }

    std::vector<int> operands(const Statement &s) {
        if (s.kind == Statement::Neg || s.kind == Statement::MulConst) return {s.a};
        return {s.a, s.b};
    }

    // Each pair takes the lane order that needs fewer shuffles of its
    // operands, in the order the packs are computed (several sweeps).
    void orient() {
        users_.clear();
        for (int q = 0; q < (int)packs_.size(); ++q)
            for (int t : packs_[q].s)
                if (t >= 0)
                    for (int o : operands(stmts_[t])) {
                        auto &u = users_[o];
                        if (u.empty() || u.back() != q) u.push_back(q);
                    }
        for (int sweep = 0; sweep < 3; ++sweep)
            for (int i : order_) {
                Pack &pk = packs_[i];
                if (pk.s[1] < 0) continue;
                int here = pack_cost(i);
                std::swap(pk.s[0], pk.s[1]);
                where_[pk.s[0]] = {i, 0};
                where_[pk.s[1]] = {i, 1};
                int there = pack_cost(i);
                if (there >= here) {
                    std::swap(pk.s[0], pk.s[1]);
                    where_[pk.s[0]] = {i, 0};
                    where_[pk.s[1]] = {i, 1};
                }
            }
    }

    // The distinct shuffles that a pack's operands and the uses of its value
    // need (a shuffled vector is formed once for all its uses).
    using Key = std::array<double, 4>;
    void need(int v0, int v1, std::set<Key> &keys) {
        if (cost(v0, v1) == 0) return;
        const Place p0 = place(v0), p1 = place(v1);
        keys.insert({p0.is_const ? 1e300 : (double)p0.vec, p0.is_const ? p0.value : p0.lane,
                     p1.is_const ? 1e300 : (double)p1.vec, p1.is_const ? p1.value : p1.lane});
    }
    void pack_needs(int q, std::set<Key> &keys) {
        const Pack &pk = packs_[q];
        if (pk.s[1] < 0) return;
        const Statement &a = stmts_[pk.s[0]], &b = stmts_[pk.s[1]];
        Lane fa = lane_form(a), fb = lane_form(b);
        std::set<Key> straight, crossed;
        need(fa.factor, fb.factor, straight);
        need(fa.addend, fb.addend, straight);
        need(fa.factor, fb.addend, crossed);
        need(fa.addend, fb.factor, crossed);
        const bool may_cross = a.kind == Statement::Add || b.kind == Statement::Add;
        const std::set<Key> &pick =
            may_cross && crossed.size() < straight.size() ? crossed : straight;
        keys.insert(pick.begin(), pick.end());
    }
    int pack_cost(int p) {
        std::set<Key> keys;
        pack_needs(p, keys);
        for (int s : packs_[p].s) {
            if (s < 0) continue;
            const int node = stmts_[s].node;
            for (int q : users_[node])
                if (q != p) pack_needs(q, keys);
            for (auto &o : outs_)
                if (o.first == node || o.second == node) need(o.first, o.second, keys);
        }
        return (int)keys.size();
    }
    std::map<int, std::vector<int>> users_;  // node -> the packs that use it
};

}  // namespace gen

#endif
