/*
 * Moves one block of chunks between each pair of processes, by one of two collective calls. The
 * first describes every block, strides and offset included, as an MPI datatype and lets MPI walk
 * the arrays in place. The second sends plain runs of chunks and packs a side into scratch memory
 * when one of its blocks is not dense. Both build on the same chunk datatype, and the derived
 * types live until the blocking call has returned.
 */
#include "exchange.h"

#include <climits>
#include <cstring>

#include "buffer.h"
#include "element.h"

namespace vrex_mpi {

std::ptrdiff_t Chunk::size() const {
    // Without extents the product stays 1: a chunk is then a single complex element.
    std::ptrdiff_t n = 1;
    for (std::ptrdiff_t e : extents) n *= e;
    return n;
}

namespace {

// Owns the datatypes one exchange creates.
class Types {
public:
    Types() = default;
    // A copy would free the same datatypes a second time.
    Types(const Types &) = delete;
    Types &operator=(const Types &) = delete;
    ~Types() {
        for (MPI_Datatype &t : made_) MPI_Type_free(&t);
    }
    // Hands its argument back so that a type can be registered and used in one expression. Types
    // built from a registered one stay usable after it is freed, so the order of freeing does not
    // matter.
    MPI_Datatype keep(MPI_Datatype t) {
        made_.push_back(t);
        return t;
    }

private:
    std::vector<MPI_Datatype> made_;
};

// Nests one contiguous type per extent, last extent first, so each count passed to MPI is a single
// extent and not the whole product. Extents {3, 1, 4} give 2 reals, then 4 of those, then 3 of
// those: 24 reals. The result is not committed.
MPI_Datatype chunk_type(const Chunk &chunk, Types &types) {
    MPI_Datatype t;
    MPI_Type_contiguous(2, part_type(), &t);
    types.keep(t);
    for (auto e = chunk.extents.rbegin(); e != chunk.extents.rend(); ++e) {
        if (*e == 1) continue;
        MPI_Datatype u;
        MPI_Type_contiguous(static_cast<int>(*e), t, &u);
        t = types.keep(u);
    }
    return t;
}

// The committed datatype of a non-empty block, its offset included (every
// displacement given to MPI is then 0).
MPI_Datatype block_type(const Block &b, MPI_Datatype chunk, MPI_Aint chunk_bytes, Types &types) {
    MPI_Datatype t;
    // A dense block is one run, provided its chunk count fits MPI's int argument; otherwise rows
    // are nested in an outer stride. The hvector strides are in bytes and of type MPI_Aint, so
    // they are not held to the int range.
    if (b.dense() && b.chunks() <= INT_MAX) {
        MPI_Type_contiguous(static_cast<int>(b.chunks()), chunk, &t);
        types.keep(t);
    } else {
        MPI_Datatype inner;
        if (b.s_inner == 1)
            MPI_Type_contiguous(static_cast<int>(b.n_inner), chunk, &inner);
        else
            MPI_Type_create_hvector(static_cast<int>(b.n_inner), 1, b.s_inner * chunk_bytes, chunk,
                                    &inner);
        types.keep(inner);
        MPI_Type_create_hvector(static_cast<int>(b.n_outer), 1, b.s_outer * chunk_bytes, inner, &t);
        types.keep(t);
    }
    // A struct of one member serves only to carry the offset as an MPI_Aint; the displacements of
    // MPI_Alltoallw are ints. Only this outermost type takes part in communication, so only it is
    // committed.
    int one = 1;
    MPI_Aint at = b.offset * chunk_bytes;
    MPI_Datatype placed;
    MPI_Type_create_struct(1, &one, &at, &t, &placed);
    MPI_Type_commit(&placed);
    return types.keep(placed);
}

void by_alltoallw(const vrex_complex *src, const std::vector<Block> &send, vrex_complex *dst,
                  const std::vector<Block> &recv, const Chunk &chunk, MPI_Comm comm) {
    Types types;
    const MPI_Datatype unit = chunk_type(chunk, types);
    const MPI_Aint bytes = static_cast<MPI_Aint>(chunk.size() * sizeof(vrex_complex));
    const size_t np = send.size();
    std::vector<int> scount(np), rcount(np), zero(np, 0);
    // Peers with an empty block keep count 0 and MPI_BYTE, since the call wants a valid datatype
    // even where nothing is sent.
    std::vector<MPI_Datatype> stype(np, MPI_BYTE), rtype(np, MPI_BYTE);
    for (size_t q = 0; q < np; ++q) {
        if (send[q].chunks() > 0) {
            scount[q] = 1;
            stype[q] = block_type(send[q], unit, bytes, types);
        }
        if (recv[q].chunks() > 0) {
            rcount[q] = 1;
            rtype[q] = block_type(recv[q], unit, bytes, types);
        }
    }
    MPI_Alltoallw(src, scount.data(), zero.data(), stype.data(), dst, rcount.data(), zero.data(),
                  rtype.data(), comm);
}

// Copies block b of `from` to the packed array `to` (or back, unpack true).
void copy_block(const Block &b, vrex_complex *array, vrex_complex *packed, std::ptrdiff_t chunk,
                bool unpack) {
    // Rows whose chunks are adjacent are copied whole. Three rows of 4 chunks take 3 copies with
    // s_inner 1, but 12 copies of one chunk with s_inner 2.
    const bool runs = b.n_inner == 1 || b.s_inner == 1;
    const size_t run_bytes =
        static_cast<size_t>((runs ? b.n_inner : 1) * chunk) * sizeof(vrex_complex);
    const std::ptrdiff_t run_count = runs ? 1 : b.n_inner;
    for (std::ptrdiff_t i = 0; i < b.n_outer; ++i)
        for (std::ptrdiff_t j = 0; j < run_count; ++j) {
            vrex_complex *a = array + (b.offset + i * b.s_outer + j * b.s_inner) * chunk;
            if (unpack)
                std::memcpy(a, packed, run_bytes);
            else
                std::memcpy(packed, a, run_bytes);
            packed += run_bytes / sizeof(vrex_complex);
        }
}

void by_alltoallv(const vrex_complex *src, const std::vector<Block> &send, vrex_complex *dst,
                  const std::vector<Block> &recv, const Chunk &chunk, MPI_Comm comm) {
    Types types;
    MPI_Datatype unit = chunk_type(chunk, types);
    // Used directly in the exchange below, so unlike in by_alltoallw the chunk type itself must be
    // committed.
    MPI_Type_commit(&unit);
    const std::ptrdiff_t csize = chunk.size();
    const size_t np = send.size();
    std::vector<int> scount(np), sdispl(np), rcount(np), rdispl(np);

    // One buffer serves all peers, so a single strided block makes its whole side go through
    // packing. Empty blocks do not count against density.
    bool send_dense = true, recv_dense = true;
    std::ptrdiff_t stotal = 0, rtotal = 0;
    for (size_t q = 0; q < np; ++q) {
        send_dense = send_dense && (send[q].chunks() == 0 || send[q].dense());
        recv_dense = recv_dense && (recv[q].chunks() == 0 || recv[q].dense());
        stotal += send[q].chunks();
        rtotal += recv[q].chunks();
    }
    Buffer spack, rpack;
    const vrex_complex *sbuf = src;
    vrex_complex *rbuf = dst;
    if (!send_dense) {
        if (!spack.reserve(stotal * csize)) vrex_die("vrex_mpi: out of memory\n");
        sbuf = spack.get();
    }
    if (!recv_dense) {
        if (!rpack.reserve(rtotal * csize)) vrex_die("vrex_mpi: out of memory\n");
        rbuf = rpack.get();
    }
    std::ptrdiff_t sat = 0, rat = 0;
    for (size_t q = 0; q < np; ++q) {
        scount[q] = static_cast<int>(send[q].chunks());
        rcount[q] = static_cast<int>(recv[q].chunks());
        // Displacements are in chunks, the extent of unit: the block's own offset in place, or the
        // running total when packed. Packed blocks of 6, 0 and 4 chunks start at 0, 6 and 6.
        sdispl[q] = static_cast<int>(send_dense ? send[q].offset : sat);
        rdispl[q] = static_cast<int>(recv_dense ? recv[q].offset : rat);
        if (!send_dense)
            copy_block(send[q], const_cast<vrex_complex *>(src), spack.get() + sat * csize, csize,
                       false);
        sat += send[q].chunks();
        rat += recv[q].chunks();
    }
    MPI_Alltoallv(sbuf, scount.data(), sdispl.data(), unit, rbuf, rcount.data(), rdispl.data(),
                  unit, comm);
    // Unpacking has to wait for the exchange; rdispl then holds the packed positions, as
    // recv_dense is false.
    if (!recv_dense)
        for (size_t p = 0; p < np; ++p)
            copy_block(recv[p], dst, rpack.get() + rdispl[p] * csize, csize, true);
}

}  // namespace

// send and recv hold one block per process, indexed by rank in comm. All processes must pass the
// same method, as the two branches enter different collectives.
void exchange(const vrex_complex *src, const std::vector<Block> &send, vrex_complex *dst,
              const std::vector<Block> &recv, const Chunk &chunk, MPI_Comm comm, Method method) {
    if (method == Method::alltoallw)
        by_alltoallw(src, send, dst, recv, chunk, comm);
    else
        by_alltoallv(src, send, dst, recv, chunk, comm);
}

}  // namespace vrex_mpi
