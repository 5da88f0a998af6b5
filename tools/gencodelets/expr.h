// Straight-line programs over real values, recorded as a graph.
//
// Algorithms are written over the symbolic real `E`; every operation on it
// appends a node to the current graph, folding the trivial cases (additions of
// zero, multiplications by 0 and +-1, negations absorbed by additions and
// subtractions) and sharing equal subexpressions. The emitter then writes the
// nodes that the outputs reach as C++ statements.
#ifndef VREX_GENCODELETS_EXPR_H
#define VREX_GENCODELETS_EXPR_H

#include <cstdint>
#include <cstring>
#include <map>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

namespace gen {

enum class Op { Load, Const, Add, Sub, Mul, MulConst, Neg };

struct Node {
    Op op = Op::Load;
    int a = -1, b = -1;  // operands (node ids)
    double value = 0;    // constant of Const and MulConst
    std::string name;    // name of a loaded value
};

class Graph {
public:
    std::vector<Node> nodes;

    int load(const std::string &name) {
        Node n;
        n.op = Op::Load;
        n.name = name;
        nodes.push_back(n);
        return (int)nodes.size() - 1;
    }
    int constant(double v) {
        auto key = std::make_tuple((int)Op::Const, -1, -1, bits(v));
        return intern(key, [&] {
            Node n;
            n.op = Op::Const;
            n.value = v;
            return n;
        });
    }
    bool is_const(int x, double v) const { return nodes[x].op == Op::Const && nodes[x].value == v; }
    bool is_neg(int x) const { return nodes[x].op == Op::Neg; }

    int add(int x, int y) {
        if (is_const(x, 0)) return y;
        if (is_const(y, 0)) return x;
        if (is_neg(y)) return sub(x, nodes[y].a);
        if (is_neg(x)) return sub(y, nodes[x].a);
        if (x > y) std::swap(x, y);  // commutative: one node for x + y and y + x
        return binary(Op::Add, x, y);
    }
    int sub(int x, int y) {
        if (is_const(y, 0)) return x;
        if (is_const(x, 0)) return neg(y);
        if (x == y) return constant(0);
        if (is_neg(y)) return add(x, nodes[y].a);
        if (is_neg(x)) return neg(add(nodes[x].a, y));
        return binary(Op::Sub, x, y);
    }
    int neg(int x) {
        if (is_neg(x)) return nodes[x].a;
        if (nodes[x].op == Op::Const) return constant(-nodes[x].value);
        auto key = std::make_tuple((int)Op::Neg, x, -1, (uint64_t)0);
        return intern(key, [&] {
            Node n;
            n.op = Op::Neg;
            n.a = x;
            return n;
        });
    }
    // c * x for a constant c; the stored constant is always positive.
    int mul_const(double c, int x) {
        if (c == 0 || is_const(x, 0)) return constant(0);
        if (c == 1) return x;
        if (c == -1) return neg(x);
        if (c < 0) return neg(mul_const(-c, x));
        if (is_neg(x)) return neg(mul_const(c, nodes[x].a));
        auto key = std::make_tuple((int)Op::MulConst, x, -1, bits(c));
        return intern(key, [&] {
            Node n;
            n.op = Op::MulConst;
            n.a = x;
            n.value = c;
            return n;
        });
    }
    // x * y of two variable values, kept in the order written.
    int mul(int x, int y) { return binary(Op::Mul, x, y); }

private:
    using Key = std::tuple<int, int, int, uint64_t>;
    std::map<Key, int> index_;

    static uint64_t bits(double v) {
        uint64_t u;
        std::memcpy(&u, &v, sizeof u);
        return u;
    }
    template <class F>
    int intern(const Key &key, F make) {
        auto it = index_.find(key);
        if (it != index_.end()) return it->second;
        nodes.push_back(make());
        int id = (int)nodes.size() - 1;
        index_[key] = id;
        return id;
    }
    int binary(Op op, int x, int y) {
        auto key = std::make_tuple((int)op, x, y, (uint64_t)0);
        return intern(key, [&] {
            Node n;
            n.op = op;
            n.a = x;
            n.b = y;
            return n;
        });
    }
};

// The graph that symbolic values are recorded into.
inline Graph *&current_graph() {
    static Graph *g = nullptr;
    return g;
}

// A symbolic real value.
struct E {
    int id = -1;
    E() = default;
    explicit E(int i) : id(i) {}
};

inline Graph &G() {
    if (!current_graph()) throw std::logic_error("no graph");
    return *current_graph();
}
inline E operator+(E x, E y) { return E(G().add(x.id, y.id)); }
inline E operator-(E x, E y) { return E(G().sub(x.id, y.id)); }
inline E operator-(E x) { return E(G().neg(x.id)); }
inline E operator*(double c, E x) { return E(G().mul_const(c, x.id)); }
inline E operator*(E x, E y) { return E(G().mul(x.id, y.id)); }

}  // namespace gen

#endif
