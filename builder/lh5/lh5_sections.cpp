#include "lh5/lh5_sections.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "lh5/lh5_huffman.h"

namespace veyrand::lh5 {
namespace {

// f * log2(f) for every count a section (and a section and a half, while
// a cut is moved) can hold, for entropy estimates.
const std::vector<double>& f_log_f()
{
    static const std::vector<double> table = [] {
        std::vector<double> t(2 * (MAX_SECTION_SYMBOLS + 1), 0.0);
        for (size_t f = 1; f < t.size(); ++f)
            t[f] = double(f) * std::log2(double(f));
        return t;
    }();
    return table;
}

// Bits that a histogram of `total` items costs with ideal codes, and a rough
// price of sending the code: a few bits for each used symbol and each gap.
template <size_t N>
double estimated_bits(const uint32_t* hist, const std::vector<double>& flog, double per_symbol,
                      double per_gap)
{
    uint32_t total = 0;
    double sum = 0;
    double header = 0;
    bool in_gap = false;
    for (size_t s = 0; s < N; ++s) {
        uint32_t f = hist[s];
        if (f) {
            total += f;
            sum += flog[f];
            header += per_symbol;
            in_gap = false;
        } else if (!in_gap) {
            header += per_gap;
            in_gap = true;
        }
    }
    return flog[total] - sum + header;
}

// The bits of a section as write_section would write them.
uint64_t exact_section_bits(std::span<const Token> tokens);

constexpr size_t UNIT = 1024;                             // tokens between first cuts
constexpr size_t MAX_UNITS = MAX_SECTION_SYMBOLS / UNIT;  // units in one section
constexpr size_t STEP = 32;                               // finer moves of a cut
constexpr size_t REACH = 1024;                            // how far a cut moves
constexpr size_t HIST_WIDTH = SYMBOL_COUNT + POSITION_COUNT;
constexpr double SECTION_FIXED_BITS = 60;  // count, bit-length code, counts

// The header prices (per used symbol, per gap) sit a little below what
// real sections cost: that lets more cuts be tried, and split_further checks
// each new cut against the exact size.
double section_bits(const uint32_t* counts, const std::vector<double>& flog)
{
    return SECTION_FIXED_BITS + estimated_bits<SYMBOL_COUNT>(counts, flog, 2.5, 4.0) +
           estimated_bits<POSITION_COUNT>(counts + SYMBOL_COUNT, flog, 3.5, 0);
}

// The estimate of section_bits for a section that grows and shrinks a token
// at a time, kept up to date in constant time per token.
class SectionTally {
public:
    explicit SectionTally(const std::vector<double>& flog) : flog_(&flog) {}

    void add(Token t) { change(t, 1); }
    void remove(Token t) { change(t, -1); }

    double bits() const
    {
        return SECTION_FIXED_BITS + (*flog_)[symbol_total_] - symbol_flog_ + 2.5 * symbols_used_ +
               4.0 * symbol_gaps_ + (*flog_)[class_total_] - class_flog_ + 3.5 * classes_used_;
    }

private:
    void change(Token t, int sign)
    {
        uint32_t& f = symbols_[t.symbol];
        bool was_used = f != 0;
        symbol_flog_ -= (*flog_)[f];
        f += uint32_t(sign);
        symbol_flog_ += (*flog_)[f];
        symbol_total_ += uint32_t(sign);
        if (was_used != (f != 0)) {
            // A symbol that comes or goes splits, joins, opens or closes a
            // run of unused symbols.
            int s = t.symbol;
            bool left_unused = s > 0 && symbols_[s - 1] == 0;
            bool right_unused = s + 1 < SYMBOL_COUNT && symbols_[s + 1] == 0;
            int runs = left_unused && right_unused ? 1 : !left_unused && !right_unused ? -1 : 0;
            symbol_gaps_ += f ? runs : -runs;
            symbols_used_ += f ? 1 : -1;
        }
        if (t.symbol >= LITERAL_COUNT) {
            uint32_t& g = classes_[distance_class(t.distance)];
            classes_used_ -= g != 0;
            class_flog_ -= (*flog_)[g];
            g += uint32_t(sign);
            class_flog_ += (*flog_)[g];
            classes_used_ += g != 0;
            class_total_ += uint32_t(sign);
        }
    }

    const std::vector<double>* flog_;
    std::array<uint32_t, SYMBOL_COUNT> symbols_{};
    std::array<uint32_t, POSITION_COUNT> classes_{};
    uint32_t symbol_total_ = 0, class_total_ = 0;
    double symbol_flog_ = 0, class_flog_ = 0;  // sums of f log2 f
    int symbols_used_ = 0, classes_used_ = 0;
    int symbol_gaps_ = 1;  // runs of unused symbols
};

// Cuts on the grid of UNIT tokens, by shortest path over the grid points.
std::vector<size_t> grid_cuts(std::span<const Token> tokens, const std::vector<double>& flog)
{
    size_t units = (tokens.size() + UNIT - 1) / UNIT;
    // prefix[u] counts the symbols and classes of the first u units.
    std::vector<uint32_t> prefix((units + 1) * HIST_WIDTH, 0);
    for (size_t u = 0; u < units; ++u) {
        uint32_t* row = &prefix[(u + 1) * HIST_WIDTH];
        std::copy_n(&prefix[u * HIST_WIDTH], HIST_WIDTH, row);
        size_t end = std::min(tokens.size(), (u + 1) * UNIT);
        for (size_t t = u * UNIT; t < end; ++t) {
            ++row[tokens[t].symbol];
            if (tokens[t].symbol >= LITERAL_COUNT)
                ++row[SYMBOL_COUNT + distance_class(tokens[t].distance)];
        }
    }
    std::vector<double> best(units + 1, std::numeric_limits<double>::infinity());
    std::vector<size_t> from(units + 1, 0);
    best[0] = 0;
    std::array<uint32_t, HIST_WIDTH> hist;
    for (size_t j = 1; j <= units; ++j) {
        for (size_t i = j; i-- > 0 && j - i <= MAX_UNITS;) {
            const uint32_t* a = &prefix[i * HIST_WIDTH];
            const uint32_t* b = &prefix[j * HIST_WIDTH];
            for (size_t k = 0; k < HIST_WIDTH; ++k)
                hist[k] = b[k] - a[k];
            double bits = best[i] + section_bits(hist.data(), flog);
            if (bits < best[j]) {
                best[j] = bits;
                from[j] = i;
            }
        }
    }
    std::vector<size_t> cuts;
    for (size_t j = units; j > 0; j = from[j])
        cuts.push_back(std::min(j * UNIT, tokens.size()));
    cuts.push_back(0);
    std::reverse(cuts.begin(), cuts.end());
    return cuts;
}

// Moves the cut between [a, b) and [b, c) in steps of STEP to where the two
// sections cost least, or drops it when one section costs less. Returns the
// new cut, or c when the cut goes.
size_t best_cut(std::span<const Token> tokens, size_t a, size_t b, size_t c,
                const std::vector<double>& flog)
{
    SectionTally left(flog), right(flog);
    for (size_t t = a; t < b; ++t)
        left.add(tokens[t]);
    for (size_t t = b; t < c; ++t)
        right.add(tokens[t]);
    if (c - a <= MAX_SECTION_SYMBOLS) {
        SectionTally whole = left;
        for (size_t t = b; t < c; ++t)
            whole.add(tokens[t]);
        if (whole.bits() < left.bits() + right.bits())
            return c;
    }
    size_t best = b;
    double best_bits = left.bits() + right.bits();
    auto consider = [&](size_t cut, const SectionTally& l, const SectionTally& r) {
        if (cut - a > MAX_SECTION_SYMBOLS || c - cut > MAX_SECTION_SYMBOLS)
            return;
        double bits = l.bits() + r.bits();
        if (bits < best_bits) {
            best_bits = bits;
            best = cut;
        }
    };
    SectionTally l = left, r = right;
    for (size_t cut = b; cut >= a + STEP + 1 && b - cut < REACH;) {
        for (size_t t = cut - STEP; t < cut; ++t) {
            l.remove(tokens[t]);
            r.add(tokens[t]);
        }
        cut -= STEP;
        consider(cut, l, r);
    }
    l = left, r = right;
    for (size_t cut = b; cut + STEP + 1 <= c && cut - b < REACH;) {
        for (size_t t = cut; t < cut + STEP; ++t) {
            l.add(tokens[t]);
            r.remove(tokens[t]);
        }
        cut += STEP;
        consider(cut, l, r);
    }
    return best;
}

// Splits [a, c) in two where that saves most, and the halves again, adding
// the inner cuts to cuts in order.
void split_further(std::span<const Token> tokens, size_t a, size_t c,
                   const std::vector<double>& flog, std::vector<size_t>& cuts, int depth)
{
    if (depth == 0 || c - a < 4 * STEP)
        return;
    SectionTally left(flog), right(flog);
    for (size_t t = a; t < c; ++t)
        right.add(tokens[t]);
    double best_bits = right.bits();
    size_t best = c;
    for (size_t cut = a; cut + STEP < c;) {
        for (size_t t = cut; t < cut + STEP; ++t) {
            left.add(tokens[t]);
            right.remove(tokens[t]);
        }
        cut += STEP;
        double bits = left.bits() + right.bits();
        if (bits < best_bits) {
            best_bits = bits;
            best = cut;
        }
    }
    if (best == c || exact_section_bits(tokens.subspan(a, best - a)) +
                             exact_section_bits(tokens.subspan(best, c - best)) >=
                         exact_section_bits(tokens.subspan(a, c - a)))
        return;
    split_further(tokens, a, best, flog, cuts, depth - 1);
    cuts.push_back(best);
    split_further(tokens, best, c, flog, cuts, depth - 1);
}

}  // namespace

std::vector<size_t> split_sections(std::span<const Token> tokens, SplitEffort effort)
{
    if (tokens.size() <= UNIT)
        return {0, tokens.size()};
    const std::vector<double>& flog = f_log_f();
    std::vector<size_t> cuts = grid_cuts(tokens, flog);
    if (effort == SplitEffort::rough)
        return cuts;
    for (int round = 0; round < 2; ++round) {
        std::vector<size_t> moved{0};
        for (size_t k = 1; k + 1 < cuts.size(); ++k) {
            size_t cut = best_cut(tokens, moved.back(), cuts[k], cuts[k + 1], flog);
            if (cut != cuts[k + 1])
                moved.push_back(cut);
        }
        moved.push_back(tokens.size());
        cuts = std::move(moved);
    }
    std::vector<size_t> finer{0};
    for (size_t k = 0; k + 1 < cuts.size(); ++k) {
        split_further(tokens, cuts[k], cuts[k + 1], flog, finer, 5);
        finer.push_back(cuts[k + 1]);
    }
    return finer;
}

namespace {

// A code length of a small code: three bits up to 6, else 7 in three bits
// followed by a unary excess ended by a zero.
template <class Out>
void put_small_length(Out& out, uint8_t length)
{
    if (length < 7)
        out.put(length, 3);
    else
        out.put((uint32_t(1) << (length - 3)) - 2, length - 3);
}

size_t used_prefix(std::span<const uint8_t> lengths)
{
    size_t n = lengths.size();
    while (n > 0 && lengths[n - 1] == 0)
        --n;
    return n;
}

// A small code's lengths; after place `special` (the bit-length code's
// third length) comes a 2-bit run of zero lengths.
template <class Out>
void put_small_lengths(Out& out, std::span<const uint8_t> lengths, int count_bits, size_t special)
{
    size_t n = used_prefix(lengths);
    out.put(uint32_t(n), count_bits);
    for (size_t i = 0; i < n;) {
        put_small_length(out, lengths[i++]);
        if (i == special) {
            size_t zeros = 0;
            while (zeros < 3 && i + zeros < n && lengths[i + zeros] == 0)
                ++zeros;
            out.put(uint32_t(zeros), 2);
            i += zeros;
        }
    }
}

// One item of the symbol lengths coded with the bit-length alphabet: a
// bit-length symbol and the extra bits after it.
struct LengthItem {
    uint8_t symbol;
    uint8_t extra_bits;
    uint16_t extra;
};

// The symbol code's lengths as bit-length items: runs of zeros become
// symbols 0 (one zero), 1 (3..18 zeros) and 2 (20..531 zeros).
std::vector<LengthItem> length_items(std::span<const uint8_t> lengths)
{
    std::vector<LengthItem> items;
    size_t n = used_prefix(lengths);
    for (size_t i = 0; i < n;) {
        if (lengths[i] != 0) {
            items.push_back({uint8_t(lengths[i] + 2), 0, 0});
            ++i;
            continue;
        }
        size_t run = 0;
        while (i + run < n && lengths[i + run] == 0)
            ++run;
        i += run;
        if (run <= 2) {
            for (size_t k = 0; k < run; ++k)
                items.push_back({0, 0, 0});
        } else if (run <= 18) {
            items.push_back({1, 4, uint16_t(run - 3)});
        } else if (run == 19) {
            items.push_back({0, 0, 0});
            items.push_back({1, 4, 15});
        } else {
            items.push_back({2, 9, uint16_t(run - 20)});
        }
    }
    return items;
}

struct Code {
    std::array<uint8_t, SYMBOL_COUNT> lengths{};
    std::array<uint16_t, SYMBOL_COUNT> codes{};
    int used = 0;
    int single = 0;  // the symbol of a one-symbol code
};

template <size_t N>
Code make_code(const std::array<uint32_t, N>& freq)
{
    Code code;
    code.used = limited_code_lengths(freq, MAX_CODE_LENGTH, std::span(code.lengths.data(), N));
    if (code.used == 1)
        code.single = int(std::find_if(freq.begin(), freq.end(), [](uint32_t f) { return f; }) -
                          freq.begin());
    canonical_codes(std::span(code.lengths.data(), N), std::span(code.codes.data(), N));
    return code;
}

template <class Out>
void put_symbol(Out& out, const Code& code, int symbol)
{
    out.put(code.codes[symbol], code.lengths[symbol]);
}

// Counts the bits that a section would take, writing nothing.
struct BitCounter {
    uint64_t bits = 0;
    void put(uint32_t, int count) { bits += uint64_t(count); }
};

// A section's codes, built from its statistics.
struct SectionCodes {
    Code symbols, classes;
};

// Writes a section's header: its symbol count and its three codes.
template <class Out>
SectionCodes put_header(Out& out, const Histogram& hist, uint32_t count)
{
    SectionCodes codes{make_code(hist.symbols), make_code(hist.classes)};
    const Code& symbols = codes.symbols;
    const Code& classes = codes.classes;
    out.put(count, 16);
    if (symbols.used == 1) {
        // Neither the bit-length code nor the symbol lengths are needed.
        out.put(0, 5);
        out.put(0, 5);
        out.put(0, 9);
        out.put(uint32_t(symbols.single), 9);
    } else {
        std::vector<LengthItem> items = length_items(
            std::span(symbols.lengths.data(), SYMBOL_COUNT));
        std::array<uint32_t, BITLEN_COUNT> item_freq{};
        for (const LengthItem& item : items)
            ++item_freq[item.symbol];
        Code bitlens = make_code(item_freq);
        if (bitlens.used == 1) {
            out.put(0, 5);
            out.put(uint32_t(bitlens.single), 5);
        } else {
            put_small_lengths(out, std::span(bitlens.lengths.data(), BITLEN_COUNT), 5, 3);
        }
        out.put(uint32_t(used_prefix(std::span(symbols.lengths.data(), SYMBOL_COUNT))), 9);
        for (const LengthItem& item : items) {
            put_symbol(out, bitlens, item.symbol);
            out.put(item.extra, item.extra_bits);
        }
    }
    if (classes.used <= 1) {
        out.put(0, 4);
        out.put(uint32_t(classes.single), 4);
    } else {
        put_small_lengths(out, std::span(classes.lengths.data(), POSITION_COUNT), 4, SIZE_MAX);
    }
    return codes;
}

uint64_t exact_section_bits(std::span<const Token> tokens)
{
    Histogram hist;
    for (Token t : tokens)
        hist.add(t);
    BitCounter counter;
    SectionCodes codes = put_header(counter, hist, uint32_t(tokens.size()));
    uint64_t bits = counter.bits;
    for (int s = 0; s < SYMBOL_COUNT; ++s)
        bits += uint64_t(hist.symbols[s]) * codes.symbols.lengths[s];
    for (int c = 0; c < POSITION_COUNT; ++c)
        bits += uint64_t(hist.classes[c]) * (codes.classes.lengths[c] + class_extra_bits(c));
    return bits;
}

}  // namespace

uint64_t section_token_bits(std::span<const Token> tokens, std::vector<uint32_t>& token_bits)
{
    Histogram hist;
    for (Token t : tokens)
        hist.add(t);
    BitCounter counter;
    SectionCodes codes = put_header(counter, hist, uint32_t(tokens.size()));
    token_bits.resize(tokens.size());
    for (size_t k = 0; k < tokens.size(); ++k) {
        Token t = tokens[k];
        uint32_t bits = codes.symbols.lengths[t.symbol];
        if (t.symbol >= 256) {
            int cls = distance_class(t.distance);
            bits += codes.classes.lengths[cls] + uint32_t(class_extra_bits(cls));
        }
        token_bits[k] = bits;
    }
    return counter.bits;
}

void write_section(BitWriter& out, std::span<const Token> tokens)
{
    Histogram hist;
    for (Token t : tokens)
        hist.add(t);
    SectionCodes codes = put_header(out, hist, uint32_t(tokens.size()));
    for (Token t : tokens) {
        put_symbol(out, codes.symbols, t.symbol);
        if (t.symbol >= LITERAL_COUNT) {
            int cls = distance_class(t.distance);
            put_symbol(out, codes.classes, cls);
            int extra = class_extra_bits(cls);
            out.put(t.distance & ((1u << extra) - 1), extra);
        }
    }
}

}  // namespace veyrand::lh5
