// The lh5 block decoder. Damaged packed data is made harmless where a count
// or length is read (once per section) and where a tree is built or walked,
// so the per-byte path has no tests beyond those an intact block needs:
// every symbol or node number put in a table or a child array is below
// CHILD_COUNT, every length is at most 16, and every tree walk ends with the
// longest code.
#include "package/block_decoder.h"

#include "base/loops_386.h"
#include "package/block_stream.h"

BlockDecoder block_decoder;

namespace {

inline uint16_t symbol_entry(uint16_t symbol, uint8_t length)
{
    return (uint16_t)(symbol << NUMBER_SHIFT | length);
}

// Working copy of the bit reader, kept in registers while a chunk is
// decoded. Packed bytes are taken in place from the stream's input buffer,
// next to end; the stream is told of them when the reader is stored or the
// waiting bytes run out.
struct BitReader {
    uint32_t window;  // as bit_window
    uint32_t bits;    // as bit_count
    const uint8_t* next;
    const uint8_t* end;
};

inline void find_packed_bytes(BitReader& in)
{
    uint16_t n = waiting_packed_bytes(&in.next);
    in.end = in.next + n;
}

inline BitReader load_reader()
{
    const BlockDecoder& d = block_decoder;
    BitReader in;
    in.window = d.bit_window;
    in.bits = d.bit_count;
    find_packed_bytes(in);
    return in;
}

inline void store_reader(const BitReader& in)
{
    BlockDecoder& d = block_decoder;
    d.bit_window = in.window;
    d.bit_count = (uint8_t)in.bits;
    take_packed_bytes_before(in.next);
}

// Takes packed bytes one at a time until the window holds 16 bits or more:
// the last ones of the input buffer in place, then through the stream,
// which refills the buffer or gives zeros past the block's packed bytes.
// The buffer is read again when the first byte beyond it is needed, just
// when a reader of 16 bits would need it.
inline void refill_bits(BitReader& in)
{
    while (in.bits < 16) {
        uint8_t byte;
        if (in.next != in.end) {
            byte = *in.next++;
        } else {
            take_packed_bytes_before(in.next);
            byte = next_packed_byte();
            find_packed_bytes(in);
        }
        in.window |= (uint32_t)byte << (24 - in.bits);
        in.bits += 8;
    }
}

// Puts the next two waiting bytes just below the held bits, fewer than 16,
// which brings them to 16 or more.
inline void take_two_bytes(BitReader& in)
{
    const uint8_t* p = in.next;
    uint32_t pair = (uint32_t)p[0] << 8 | p[1];
    in.window |= pair << (16 - in.bits);
    in.next += 2;
    in.bits += 16;
}

// Makes the window hold 16 bits or more.
inline void ensure_bits(BitReader& in)
{
    if (in.bits >= 16)
        return;
    if (in.end - in.next >= 2)
        take_two_bytes(in);
    else
        refill_bits(in);
}

// Drops the first n (0 to 16) bits and takes new packed bytes as needed.
inline void fill_bits(BitReader& in, uint8_t n)
{
    in.window <<= n;
    in.bits -= n;
    ensure_bits(in);
}

inline uint16_t take_bits(BitReader& in, uint8_t n)
{
    // Two shifts so that n = 0 gives 0 without a shift by the full width.
    uint16_t value = (uint16_t)((in.window >> 16) >> (16 - n));
    fill_bits(in, n);
    return value;
}

// The bit mask of the bit buffer's bit b in the reader's window.
inline uint32_t window_bit(uint8_t b) { return (uint32_t)1 << (16 + b); }

// Walks the tree below node j, one bit per step from bit 15 - table_bits of
// the bit buffer on. No code is longer than 16 bits, so the walk stops at bit 0;
// a damaged tree that leads nowhere by then yields symbol 0.
uint16_t walk_tree(uint32_t window, uint16_t j, uint16_t count, uint8_t table_bits)
{
    const BlockDecoder& d = block_decoder;
    uint32_t mask = window_bit((uint8_t)(15 - table_bits));
    do {
        uint16_t slot = node_slot(j, count);
        j = (window & mask) ? d.right_child[slot] : d.left_child[slot];
        mask >>= 1;
    } while (j >= count && mask >= window_bit(0));
    return j < count ? j : 0;
}

// The next symbol of a code with alphabet size count. A code no longer than
// the table is resolved by one lookup that also gives its length.
inline uint16_t resolve_entry(BitReader& in, uint16_t entry, uint8_t table_bits, uint16_t count,
                              const uint8_t* lengths)
{
    if (entry & TREE_ENTRY) {
        uint16_t j = walk_tree(in.window, entry_number(entry), count, table_bits);
        fill_bits(in, lengths[j]);
        return j;
    }
    fill_bits(in, (uint8_t)(entry & LENGTH_MASK));
    return entry_number(entry);
}

inline uint16_t look_up(BitReader& in, const uint16_t* table, uint8_t table_bits, uint16_t count,
                        const uint8_t* lengths)
{
    uint16_t entry = table[in.window >> (32 - table_bits)];
    return resolve_entry(in, entry, table_bits, count, lengths);
}

// Two table entries at a time: every section fills the whole symbol table,
// 2048 entries, which is most of a section header's work.
typedef uint32_t __attribute__((may_alias)) EntryPair;

inline void store_pairs(EntryPair* pairs, uint16_t count, uint32_t pair)
{
#ifdef __i386__
    // One string store per pair where a loop takes four instructions.
    if (use_386_loops()) {
        uint32_t left = count;
        asm volatile("rep stosl" : "+D"(pairs), "+c"(left) : "a"(pair) : "memory");
        return;
    }
#endif
    for (uint16_t k = 0; k < count; k++)
        pairs[k] = pair;
}

void fill_many(uint16_t* table, uint16_t from, uint16_t to, uint16_t value)
{
    uint16_t i = from;
    if (i < to && (i & 1) != 0)
        table[i++] = value;
    const uint32_t pair = value | (uint32_t)value << 16;
    uint16_t pair_count = (uint16_t)((to - i) / 2);
    store_pairs((EntryPair*)(table + i), pair_count, pair);
    i = (uint16_t)(i + 2 * pair_count);
    if (i < to)
        table[i] = value;
}

// Most codes span a few entries, whose stores cost less than a call.
inline void fill_table(uint16_t* table, uint16_t from, uint16_t to, uint16_t value)
{
    if (to - from <= 4) {
        for (uint16_t i = from; i < to; i++)
            table[i] = value;
        return;
    }
    fill_many(table, from, to, value);
}

void fill_lengths(uint8_t* lengths, uint16_t from, uint16_t to)
{
    for (uint16_t i = from; i < to; i++)
        lengths[i] = 0;
}

// A new tree node of a code of count symbols with empty children. The
// code's slots fill up only when lengths over-fill the code space: the
// symbol being placed is then left out.
bool add_node(uint16_t node, uint16_t count)
{
    BlockDecoder& d = block_decoder;
    uint16_t nodes = count == SYMBOL_COUNT ? SYMBOL_NODES : SMALL_NODES;
    if (node - count >= nodes)
        return false;
    uint16_t slot = node_slot(node, count);
    d.left_child[slot] = 0;
    d.right_child[slot] = 0;
    return true;
}

// Puts symbol s, whose code of length L (left-aligned in 16 bits) is longer
// than the table, at the end of its path: the table entry of the code's
// first table_bits bits holds the tree's root, each further bit but the last
// leads to a child node, made where the slot is empty (0), and the last
// bit's slot gets s. The child arrays hold plain node and symbol numbers.
// Where over-full lengths put a symbol on the path, s is left out.
void place_long_code(uint16_t* table, uint8_t table_bits, uint16_t code, uint8_t L, uint16_t s,
                     uint16_t count, uint16_t& next_node)
{
    BlockDecoder& d = block_decoder;
    const uint16_t mask = (uint16_t)(1u << (15 - table_bits));
    uint16_t* root = &table[code >> (16 - table_bits)];
    if (*root == 0) {
        if (!add_node(next_node, count))
            return;
        *root = (uint16_t)(TREE_ENTRY | next_node++ << NUMBER_SHIFT);
    }
    if ((*root & TREE_ENTRY) == 0)
        return;
    uint16_t node = entry_number(*root);
    for (uint8_t k = (uint8_t)(table_bits + 1); k < L; k++) {
        uint16_t n = node_slot(node, count);
        uint16_t* slot = (code & mask) ? &d.right_child[n] : &d.left_child[n];
        if (*slot == 0) {
            if (!add_node(next_node, count))
                return;
            *slot = next_node++;
        }
        node = *slot;
        if (node < count)
            return;
        code = (uint16_t)(code << 1);
    }
    uint16_t n = node_slot(node, count);
    ((code & mask) ? d.right_child : d.left_child)[n] = s;
}

// Gives each used symbol of lengths[0 .. count - 1] its canonical code
// (codes of one length consecutive in symbol order, shorter lengths first)
// and fills table so that the first table_bits bits select the symbol of a
// code no longer than table_bits, or the root of the tree that a longer
// code's further bits walk. Lengths that over-fill the code space overwrite
// each other's entries, but every write stays in table and the child arrays;
// lengths that under-fill it leave entries as they were.
void build_table(uint16_t count, const uint8_t* lengths, uint8_t table_bits, uint16_t* table)
{
    uint16_t how_many[MAX_CODE_LENGTH + 1] = {};
    for (uint16_t s = 0; s < count; s++)
        how_many[lengths[s]]++;

    // first[L]: the next code of length L, left-aligned in 16 bits; for
    // lengths that the table resolves, then a table place. step[L]: the
    // table places or code values one code of length L spans.
    uint32_t first[MAX_CODE_LENGTH + 2];
    uint32_t step[MAX_CODE_LENGTH + 1];
    first[1] = 0;
    for (uint8_t L = 1; L <= MAX_CODE_LENGTH; L++)
        first[L + 1] = (first[L] + ((uint32_t)how_many[L] << (16 - L))) & 0xFFFF;
    uint8_t shift = (uint8_t)(16 - table_bits);
    for (uint8_t L = 1; L <= table_bits; L++) {
        first[L] >>= shift;
        step[L] = (uint32_t)1 << (table_bits - L);
    }
    for (uint8_t L = (uint8_t)(table_bits + 1); L <= MAX_CODE_LENGTH; L++)
        step[L] = (uint32_t)1 << (16 - L);

    uint16_t table_size = (uint16_t)(1u << table_bits);
    // The part of the table that the long codes use starts empty.
    uint16_t long_start = (uint16_t)(first[table_bits + 1] >> shift);
    if (long_start != 0)
        fill_table(table, long_start, table_size, 0);

    uint16_t next_node = count;
    for (uint16_t s = 0; s < count; s++) {
        uint8_t L = lengths[s];
        if (L == 0)
            continue;
        uint32_t end = first[L] + step[L];
        if (L <= table_bits) {
            uint16_t to = end < table_size ? (uint16_t)end : table_size;
            if (first[L] < to)
                fill_table(table, (uint16_t)first[L], to, symbol_entry(s, L));
        } else {
            place_long_code(table, table_bits, (uint16_t)first[L], L, s, count, next_node);
        }
        first[L] = end;
    }
}

// A code sent with a count of 0 has one symbol and takes no bits: every
// entry of the table gives it. A symbol beyond the alphabet is cut to its
// last symbol.
uint16_t single_symbol(BitReader& in, uint8_t count_bits, uint16_t count)
{
    uint16_t c = take_bits(in, count_bits);
    return c < count ? c : (uint16_t)(count - 1);
}

// The lengths of the bit-length code (count 19, 5-bit count, a 2-bit run of
// zero lengths after the third) or of the position code (count 14, 4-bit
// count, no run: zero_run_place 0), then its lookup table.
void read_small_lengths(BitReader& in, uint16_t count, uint8_t count_bits, uint16_t zero_run_place)
{
    BlockDecoder& d = block_decoder;
    uint16_t n = take_bits(in, count_bits);
    if (n == 0) {
        uint16_t c = single_symbol(in, count_bits, count);
        fill_lengths(d.small_lengths, 0, count);
        fill_table(d.small_table, 0, 1 << SMALL_TABLE_BITS, symbol_entry(c, 0));
        return;
    }
    if (n > count)
        n = count;
    uint16_t i = 0;
    while (i < n) {
        // Lengths below 7 take 3 bits; 7 or more take three ones, one more
        // one for each length above 7, and a zero. Beyond 16 the ones are
        // not counted: no code is longer.
        uint8_t L = (uint8_t)(in.window >> 29);
        if (L == 7) {
            uint32_t bit = window_bit(12);
            while (L < MAX_CODE_LENGTH && (in.window & bit)) {
                L++;
                bit >>= 1;
            }
        }
        fill_bits(in, L < 7 ? 3 : (uint8_t)(L - 3));
        d.small_lengths[i++] = L;
        if (i == zero_run_place) {
            uint16_t zeros = take_bits(in, 2);
            fill_lengths(d.small_lengths, i, (uint16_t)(i + zeros));
            i = (uint16_t)(i + zeros);
        }
    }
    fill_lengths(d.small_lengths, i, count);
    // The table is shared by both small codes: an entry that the new code
    // leaves unfilled (lengths that under-fill it, only in damaged data)
    // must not give a symbol of the other code's larger alphabet.
    fill_table(d.small_table, 0, 1 << SMALL_TABLE_BITS, 0);
    build_table(count, d.small_lengths, SMALL_TABLE_BITS, d.small_table);
}

// The symbol code's lengths, coded with the bit-length code, then its
// lookup table. A run of zero lengths stops at the end of the array.
void read_symbol_lengths(BitReader& in)
{
    BlockDecoder& d = block_decoder;
    uint16_t n = take_bits(in, 9);
    if (n == 0) {
        uint16_t c = single_symbol(in, 9, SYMBOL_COUNT);
        fill_lengths(d.symbol_lengths, 0, SYMBOL_COUNT);
        fill_table(d.symbol_table, 0, 1 << SYMBOL_TABLE_BITS, symbol_entry(c, 0));
        return;
    }
    if (n > SYMBOL_COUNT)
        n = SYMBOL_COUNT;
    uint16_t i = 0;
    while (i < n) {
        uint16_t c = look_up(in, d.small_table, SMALL_TABLE_BITS, BITLEN_COUNT, d.small_lengths);
        if (c > 2) {
            d.symbol_lengths[i++] = (uint8_t)(c - 2);
            continue;
        }
        uint16_t zeros = c == 0 ? 1 : c == 1 ? take_bits(in, 4) + 3 : take_bits(in, 9) + 20;
        if (zeros > SYMBOL_COUNT - i)
            zeros = (uint16_t)(SYMBOL_COUNT - i);
        fill_lengths(d.symbol_lengths, i, (uint16_t)(i + zeros));
        i = (uint16_t)(i + zeros);
    }
    fill_lengths(d.symbol_lengths, i, SYMBOL_COUNT);
    build_table(SYMBOL_COUNT, d.symbol_lengths, SYMBOL_TABLE_BITS, d.symbol_table);
}

// A coding section's header: its symbol count and its three codes.
void read_section_header()
{
    BitReader in = load_reader();
    block_decoder.symbols_left = take_bits(in, 16);
    read_small_lengths(in, BITLEN_COUNT, 5, 3);
    read_symbol_lengths(in);
    read_small_lengths(in, POSITION_COUNT, 4, 0);
    store_reader(in);
}

// The next symbol of the block; symbols_left is the register copy of the
// field, which a section header (read through the field) replaces.
inline void count_symbol(BitReader& in, uint16_t& symbols_left)
{
    if (symbols_left == 0) {
        store_reader(in);
        read_section_header();
        in = load_reader();
        symbols_left = block_decoder.symbols_left;
    }
    symbols_left--;  // a section count of 0 holds 65,536 symbols
}

// Class 0 is distance 0; class j from 1 to 13 is 2^(j-1) plus j - 1 bits.
inline uint16_t decode_distance(BitReader& in)
{
    BlockDecoder& d = block_decoder;
    uint16_t j = look_up(in, d.small_table, SMALL_TABLE_BITS, POSITION_COUNT, d.small_lengths);
    if (j <= 1)
        return j;
    // 1 to 12 extra bits: one shift takes them.
    uint8_t extra = (uint8_t)(j - 1);
    uint16_t value = (uint16_t)(in.window >> (32 - extra));
    fill_bits(in, extra);
    return (uint16_t)((1u << extra) + value);
}

// Copies n bytes of a source that is 8 or more bytes behind its output, or
// wholly ahead of it (in the previous chunk), or the output itself (a
// distance of 8191), in pieces of 8 or 4 bytes. The last
// piece ends with the match and may cover bytes already copied: they come
// from sources that are final by then, so they are written again unchanged.
// No byte after the match is touched, since the window there still holds
// the previous chunk.
inline void copy_in_pieces(uint8_t* to, const uint8_t* from, uint16_t n)
{
    uint64_t piece8;
    uint32_t piece4;
    if (n >= 8) {
        for (uint16_t k = 0; k + 8 < n; k += 8) {
            __builtin_memcpy(&piece8, from + k, 8);
            __builtin_memcpy(to + k, &piece8, 8);
        }
        __builtin_memcpy(&piece8, from + n - 8, 8);
        __builtin_memcpy(to + n - 8, &piece8, 8);
    } else if (n >= 4) {
        __builtin_memcpy(&piece4, from, 4);
        __builtin_memcpy(to, &piece4, 4);
        __builtin_memcpy(&piece4, from + n - 4, 4);
        __builtin_memcpy(to + n - 4, &piece4, 4);
    } else {
        for (uint16_t k = 0; k < n; k++)
            to[k] = from[k];
    }
}

// Copies n bytes forward, each after the one before, so that a source
// close behind its output repeats what was just written, as a match does.
inline void copy_forward(uint8_t* to, const uint8_t* from, uint16_t n)
{
#ifdef __i386__
    // String moves, which count a repeat as one instruction: four bytes a
    // repeat where the source is not 1 to 3 bytes behind (ahead of the
    // output, a move reads each word before it is overwritten), then bytes.
    if (use_386_loops()) {
        uint32_t behind = (uint32_t)(to - from);
        uint32_t words = behind - 1 < 3 ? 0 : n / 4u;
        move_words_then_bytes(to, from, words, n - 4 * words);
        return;
    }
#endif
    if (from >= to + n || to >= from + 8 || from == to) {
        copy_in_pieces(to, from, n);
    } else {
        // A source that overlaps the output: bytes close behind repeat
        // what the match writes, bytes just ahead are taken before they
        // are overwritten.
        for (uint16_t k = 0; k < n; k++)
            to[k] = from[k];
    }
}

// Copies what fits of the match into the window from place r on, in order,
// so that a source overlapping its own output repeats it. Returns the next
// place to write.
inline uint16_t copy_match(uint8_t* window, uint16_t r, uint16_t count, uint16_t& match_left,
                           uint16_t& copy_index)
{
    uint16_t n = (uint16_t)(count - r);
    if (n > match_left)
        n = match_left;
    match_left = (uint16_t)(match_left - n);
    if (copy_index + n <= WINDOW_SIZE) {
        copy_forward(window + r, window + copy_index, n);
        copy_index = (uint16_t)((copy_index + n) & (WINDOW_SIZE - 1));
    } else {
        for (uint16_t k = 0; k < n; k++) {
            window[r + k] = window[copy_index];
            copy_index = (uint16_t)((copy_index + 1) & (WINDOW_SIZE - 1));
        }
    }
    return (uint16_t)(r + n);
}

#ifdef __i386__
// The 386's own loop over the symbols that need nothing but the tables:
// literals and matches whose symbol and position codes the tables resolve,
// each match wholly in the chunk with its source in one piece. The C loop
// below does the same symbols and all the others; this one stops before a
// symbol when the section's symbols or the chunk run out, when a symbol's
// code is a tree's, or when fewer than six packed bytes wait, so that the
// refills a symbol may need never run out (after a literal, it may then
// hold fewer than 16 bits); and in the middle of a match (stage 1 or 2
// below) when its position code is a tree's or its copy is not of the
// simple kind, for the C to go on with.
struct FastLoop {
    // In: what the loop may use; out: what it left.
    uint32_t symbols;          // symbols left in the section, 1 or more on entry
    const uint8_t* out_end;    // the chunk's end in the window
    const uint8_t* last_safe;  // the last place of next where six packed bytes wait
    // Out: where it stopped. Stage 0: before a symbol; 1: a match's length
    // symbol taken; 2: its distance taken too, from its source's place.
    uint32_t stage;
    uint32_t length;
    uint32_t from;
    const uint8_t* next;  // kept here while the string moves use its register
};

FastLoop fast_loop;

// The loop's layout is its own: labels at the left, one instruction a line.
// clang-format off

// Takes two packed bytes below the held bits when fewer than 16 are held.
// Uses eax and ecx.
#define VEYRAND_REFILL(label)                 \
    "cmpl $16, %[bits]\n\t"                   \
    "jae " label "f\n\t"                      \
    "movzwl (%[next]), %%eax\n\t"             \
    "xchgb %%al, %%ah\n\t"                    \
    "movb $16, %%cl\n\t"                      \
    "subb %b[bits], %%cl\n\t"                 \
    "shll %%cl, %%eax\n\t"                    \
    "orl %%eax, %[window]\n\t"                \
    "addl $2, %[next]\n\t"                    \
    "addl $16, %[bits]\n"                     \
    label ":\n\t"

// Drops the code length that the entry in eax gives: its low 5 bits.
#define VEYRAND_DROP_CODE                     \
    "movl %%eax, %%ecx\n\t"                   \
    "shll %%cl, %[window]\n\t"                \
    "andl %[length_mask], %%ecx\n\t"          \
    "subl %%ecx, %[bits]\n\t"

void run_fast_loop(BitReader& in, uint8_t*& out)
{
    FastLoop& f = fast_loop;
    uint32_t window = in.window, bits = in.bits;
    const uint8_t* next = in.next;
    uint8_t* o = out;
    asm volatile(
        "pushl %%ebp\n\t"
        "cmpl %[last_safe], %[next]\n\t"
        "ja 7f\n"
        // Each turn starts with a symbol left in the section: a literal
        // that takes the last one leaves the loop at once, a match comes
        // back here only when one is left.
"1:\n\t"
        "cmpl %[out_end], %[out]\n\t"
        "jae 7f\n\t"
        "movl %[window], %%eax\n\t"
        "shrl %[symbol_shift], %%eax\n\t"
        "movzwl %c[symbol_table](,%%eax,2), %%eax\n\t"
        "cmpl %[literal_end], %%eax\n\t"
        "jae 2f\n\t"
        // A literal, stored by a string store at out, which moves on.
        VEYRAND_DROP_CODE
        "shrl %[number_shift], %%eax\n\t"
        "stosb\n\t"
        "decl %[symbols]\n\t"
        "jz 7f\n\t"
        "cmpl $16, %[bits]\n\t"
        "jae 1b\n\t"
        "cmpl %[last_safe], %[next]\n\t"
        "ja 7f\n\t"
        VEYRAND_REFILL("11")
        "jmp 1b\n"
"2:\n\t"
        "cmpl %[tree], %%eax\n\t"
        "jae 7f\n\t"
        "cmpl %[last_safe], %[next]\n\t"
        "ja 7f\n\t"
        // A match: its length.
        VEYRAND_DROP_CODE
        "shrl %[number_shift], %%eax\n\t"
        "subl %[match_base], %%eax\n\t"
        "movl %%eax, %[length]\n\t"
        "decl %[symbols]\n\t"
        VEYRAND_REFILL("12")
        // Its position class j.
        "movl %[window], %%eax\n\t"
        "shrl %[small_shift], %%eax\n\t"
        "movzwl %c[small_table](,%%eax,2), %%eax\n\t"
        "cmpl %[tree], %%eax\n\t"
        "jae 8f\n\t"
        VEYRAND_DROP_CODE
        "shrl %[number_shift], %%eax\n\t"
        "movl %%eax, %%ebp\n\t"
        VEYRAND_REFILL("13")
        "movl %%ebp, %%eax\n\t"
        "cmpl $1, %%eax\n\t"
        "jbe 3f\n\t"
        // Class j above 1: 2^(j-1) plus j - 1 more bits.
        "leal -1(%%eax), %%ecx\n\t"
        "movl %[window], %%ebp\n\t"
        "movl $1, %%eax\n\t"
        "shll %%cl, %%eax\n\t"
        "shll %%cl, %[window]\n\t"
        "subl %%ecx, %[bits]\n\t"
        "negb %%cl\n\t"
        "addb $32, %%cl\n\t"
        "shrl %%cl, %%ebp\n\t"
        "addl %%eax, %%ebp\n\t"
        VEYRAND_REFILL("14")
        "movl %%ebp, %%eax\n"
"3:\n\t"
        // The source: distance + 1 bytes back, in the window's 8 KiB.
        "movl %[out], %%ecx\n\t"
        "subl %[window_start], %%ecx\n\t"
        "subl %%eax, %%ecx\n\t"
        "decl %%ecx\n\t"
        "andl %[window_mask], %%ecx\n\t"
        "movl %%ecx, %[from]\n\t"
        "movl %[length], %%eax\n\t"
        "leal (%[out],%%eax), %%ebp\n\t"
        "cmpl %[out_end], %%ebp\n\t"
        "ja 9f\n\t"
        "leal (%%ecx,%%eax), %%ebp\n\t"
        "cmpl %[window_size], %%ebp\n\t"
        "ja 9f\n\t"
        // The copy: words where the source is not 1 to 3 bytes behind.
        "movl %[next], %[saved_next]\n\t"
        "leal %c[window_start](%%ecx), %%esi\n\t"
        "movl %%eax, %%ecx\n\t"
        "movl %[out], %%ebp\n\t"
        "subl %%esi, %%ebp\n\t"
        "decl %%ebp\n\t"
        "cmpl $3, %%ebp\n\t"
        "jb 4f\n\t"
        "shrl $2, %%ecx\n\t"
        "rep movsl\n\t"
        "movl %%eax, %%ecx\n\t"
        "andl $3, %%ecx\n"
"4:\n\t"
        "rep movsb\n\t"
        "movl %[saved_next], %[next]\n\t"
        "cmpl $0, %[symbols]\n\t"
        "jne 1b\n\t"
        "jmp 7f\n"
"7:\n\t"
        "movl $0, %[stage]\n\t"
        "jmp 10f\n"
"8:\n\t"
        "movl $1, %[stage]\n\t"
        "jmp 10f\n"
"9:\n\t"
        "movl $2, %[stage]\n"
"10:\n\t"
        "popl %%ebp"
        : [window] "+b"(window), [bits] "+d"(bits), [next] "+S"(next), [out] "+D"(o)
        : [symbols] "m"(f.symbols), [out_end] "m"(f.out_end), [last_safe] "m"(f.last_safe),
          [stage] "m"(f.stage), [length] "m"(f.length), [from] "m"(f.from),
          [saved_next] "m"(f.next), [symbol_table] "i"(block_decoder.symbol_table),
          [small_table] "i"(block_decoder.small_table), [symbol_shift] "i"(32 - SYMBOL_TABLE_BITS),
          [small_shift] "i"(32 - SMALL_TABLE_BITS), [literal_end] "i"((uint32_t)LITERAL_ENTRY_END),
          [tree] "i"((uint32_t)TREE_ENTRY), [length_mask] "i"(LENGTH_MASK),
          [number_shift] "i"(NUMBER_SHIFT), [match_base] "i"(MATCH_SYMBOL_BASE),
          [window_start] "i"(block_stream.decode_buffer), [window_mask] "i"(WINDOW_SIZE - 1),
          [window_size] "i"(WINDOW_SIZE)
        : "eax", "ecx", "cc", "memory");
    in.window = window;
    in.bits = bits;
    in.next = next;
    out = o;
}
#undef VEYRAND_REFILL
#undef VEYRAND_DROP_CODE
// clang-format on
#endif

// An empty reader that then takes the block's first packed bytes.
void init_bits()
{
    BitReader in;
    in.window = 0;
    in.bits = 0;
    find_packed_bytes(in);
    ensure_bits(in);
    store_reader(in);
}

}  // namespace

void start_decoding()
{
    BlockDecoder& d = block_decoder;
    init_bits();
    d.symbols_left = 0;
    d.match_left = 0;
}

void decode_chunk(uint16_t chunk_size)
{
    BlockDecoder& d = block_decoder;
    // In 32-bit registers: the 386 needs no widening of them then.
    uint32_t count = chunk_size > WINDOW_SIZE ? WINDOW_SIZE : chunk_size;
    uint8_t* window = block_stream.decode_buffer;
    uint16_t match_left = d.match_left;
    uint16_t copy_index = d.copy_index;
    uint32_t r = copy_match(window, 0, (uint16_t)count, match_left, copy_index);
    if (r < count) {
        BitReader in = load_reader();
        uint16_t symbols_left = d.symbols_left;
        do {
            uint16_t length = 0;          // of a match whose length symbol is taken
            uint32_t from = WINDOW_SIZE;  // of its source, once its distance is taken
#ifdef __i386__
            if (use_386_loops() && symbols_left != 0 && in.end - in.next > 6) {
                FastLoop& f = fast_loop;
                f.symbols = symbols_left;
                f.out_end = window + count;
                f.last_safe = in.end - 6;
                uint8_t* out = window + r;
                run_fast_loop(in, out);
                // It may stop after a literal with fewer than 16 bits held.
                ensure_bits(in);
                r = (uint32_t)(out - window);
                symbols_left = (uint16_t)f.symbols;
                if (f.stage >= 1)
                    length = (uint16_t)f.length;
                if (f.stage == 2)
                    from = f.from;
                if (length == 0 && r == count)
                    break;
            }
#endif
            if (length == 0) {
                count_symbol(in, symbols_left);
                uint16_t entry = d.symbol_table[in.window >> (32 - SYMBOL_TABLE_BITS)];
                if (entry < LITERAL_ENTRY_END) {
                    // A literal whose code the table resolves: most symbols.
                    fill_bits(in, (uint8_t)(entry & LENGTH_MASK));
                    window[r++] = (uint8_t)(entry >> NUMBER_SHIFT);
                    continue;
                }
                uint16_t c = resolve_entry(in, entry, SYMBOL_TABLE_BITS, SYMBOL_COUNT,
                                           d.symbol_lengths);
                if (c < LITERAL_COUNT) {
                    window[r++] = (uint8_t)c;
                    continue;
                }
                length = (uint16_t)(c - MATCH_SYMBOL_BASE);
            }
            if (from == WINDOW_SIZE) {
                uint16_t distance = decode_distance(in);
                // The source is distance + 1 bytes back in the content: in
                // this chunk or, wrapping, at the same place of the previous
                // one.
                from = (r - distance - 1) & (WINDOW_SIZE - 1);
            }
            if (r + length <= count && from + length <= WINDOW_SIZE) {
                // Most matches: all of it in this chunk, its source in one
                // piece. No match is left unfinished, so the copy index
                // keeps no place.
                copy_forward(window + r, window + from, length);
                r += length;
                continue;
            }
            match_left = length;
            copy_index = (uint16_t)from;
            r = copy_match(window, (uint16_t)r, (uint16_t)count, match_left, copy_index);
        } while (r < count);
        store_reader(in);
        d.symbols_left = symbols_left;
    }
    d.match_left = match_left;
    d.copy_index = copy_index;
}
