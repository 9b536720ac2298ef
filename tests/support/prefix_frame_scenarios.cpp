// Scenarios of prefix frames, the update streams of METHOD_ZSTD_PREFIXED
// that only the host stubs read: a frame rebuilds a file whose parts moved,
// beside a delta stream of a small change; a frame for another old version
// and for the version without the file; and frames the installer must fail
// (a window beyond its span, garbage, cut short, one that makes too few
// bytes, an unknown form), and a frame never decoded against a file of
// neither version. Each failure leaves the installed file as it was.
#define ZSTD_STATIC_LINKING_ONLY
#include <zstd.h>

#include "format/alternatives.h"
#include "format/stream_form.h"
#include "support/update_fixtures.h"
#include "window/prefix_frame.h"

namespace veyrand::test {

namespace {

std::string u32_table(size_t count, uint32_t base, uint32_t step)
{
    std::string out;
    for (size_t i = 0; i < count; i++) {
        uint32_t v = base + uint32_t(i) * step;
        for (int k = 0; k < 4; k++)
            out.push_back(char(v >> (8 * k)));
    }
    return out;
}

// A program of three parts, text, a table of addresses and more text; its
// next version has the last part first, edited, and the table moved by 16:
// a delta stream, which reads the old file front to back alone, can copy
// only one of the parts.
const std::string OLD_PROGRAM = pattern(30000, 1) + u32_table(5000, 0x401000, 24) +
                                pattern(40000, 3);
std::string new_program()
{
    std::string last = pattern(40000, 3);
    last.replace(1000, 5, "EDIT1");
    last.replace(30000, 7, "EDITED2");
    return last + pattern(30000, 1) + u32_table(5000, 0x401010, 24);
}
const std::string NEW_PROGRAM = new_program();

std::span<const uint8_t> span_of(const std::string& s)
{
    return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

writer::Bytes framed_stream(uint8_t form, const writer::Bytes& body)
{
    writer::Bytes out{form};
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

writer::Bytes prefix_frame(const std::string& old_file, const std::string& new_file)
{
    return framed_stream(FORM_PREFIX_FRAME,
                         window::encode_prefix_frame(span_of(old_file), span_of(new_file)));
}

// A frame of new_file over old_file whose header asks for a window of
// 2^window_log bytes: given in two calls, its length unknown to the
// encoder, which then keeps the window.
writer::Bytes frame_with_window(const std::string& old_file, const std::string& new_file,
                                int window_log)
{
    ZSTD_CCtx* c = ZSTD_createCCtx();
    ZSTD_CCtx_setParameter(c, ZSTD_c_windowLog, window_log);
    ZSTD_CCtx_setParameter(c, ZSTD_c_format, ZSTD_f_zstd1_magicless);
    ZSTD_CCtx_refPrefix(c, old_file.data(), old_file.size());
    writer::Bytes out(ZSTD_compressBound(new_file.size()) + 64);
    ZSTD_outBuffer o = {out.data(), out.size(), 0};
    ZSTD_inBuffer in = {new_file.data(), new_file.size(), 0};
    size_t left = ZSTD_compressStream2(c, &o, &in, ZSTD_e_continue);
    ZSTD_inBuffer none = {nullptr, 0, 0};
    while (!ZSTD_isError(left) && (left = ZSTD_compressStream2(c, &o, &none, ZSTD_e_end)) != 0 &&
           !ZSTD_isError(left))
        ;
    ZSTD_freeCCtx(c);
    if (ZSTD_isError(left) || left != 0)
        throw std::runtime_error("zstd: the test's frame could not be made");
    out.resize(o.pos);
    return framed_stream(FORM_PREFIX_FRAME, out);
}

// A file of the scenario: its update and what the run shows of it.
struct Framed {
    Update update;
    std::optional<std::string> found{};  // the installed file, when not the old one
    std::string shown;                   // OK, CORRUPT or INVALID
    size_t corrupt_bytes = 0;            // what a corrupt rebuild wrote before it failed
};

// The spinner's glyphs for an output of size bytes: one turn for every
// 4096 bytes that a later byte pushed out.
std::string spinner_for(size_t size)
{
    std::string out;
    for (size_t k = 0; size != 0 && k < (size - 1) / 4096; k++)
        out += std::string(1, "|/-\\"[k % 4]) + "\b";
    return out;
}

struct FramedRow {
    const char* name;
    std::vector<Framed> files;
};

Scenario framed_scenario(const FramedRow& row)
{
    Scenario s;
    s.name = row.name;
    s.package.content_method = METHOD_ZSTD_PREFIXED;
    std::string shown;
    std::vector<std::string> failed;
    for (const Framed& f : row.files) {
        const Update& u = f.update;
        std::string found = f.found.value_or(u.old_file);
        s.package.entries.push_back(entry_of(u));
        s.before[u.target] = found;
        bool done = f.shown == OK;
        s.after[u.target] = done ? u.new_file : found;
        shown += verifying(u.target) + (f.shown == INVALID ? "" : updating(u.target)) + f.shown;
        if (f.shown != INVALID)
            s.expected_out += spinner_for(done ? u.new_file.size() : f.corrupt_bytes);
        if (!done)
            failed.push_back(u.target);
    }
    int updated = int(row.files.size() - failed.size());
    s.expected_err = complete_run(shown, summary(0, 0, 0, 0, updated, 0, failed));
    s.expected_status = failed.empty() ? RESULT_COMPLETE : RESULT_COMPLETE_WITH_FAILURES;
    // No DOS reads the method.
    s.on_dos = false;
    s.on_dos_kernel = false;
    return s;
}

Update program_update(const std::string& target, writer::Bytes stream)
{
    return {.target = target,
            .old_file = OLD_PROGRAM,
            .new_file = NEW_PROGRAM,
            .delta = std::move(stream)};
}

writer::Bytes cut_half(writer::Bytes b)
{
    b.resize(b.size() / 2);
    return b;
}

// A frame's form byte before bytes whose first one sets a bit that a
// frame's header must leave clear.
writer::Bytes garbage()
{
    writer::Bytes out{FORM_PREFIX_FRAME};
    out.insert(out.end(), 300, 0xFF);
    return out;
}

}  // namespace

void register_prefix_frame_scenarios()
{
    const writer::Bytes frame = prefix_frame(OLD_PROGRAM, NEW_PROGRAM);
    const std::string shorter = NEW_PROGRAM.substr(0, NEW_PROGRAM.size() - 100);
    const FramedRow rows[] = {
        {"prefix_frame_and_delta_stream_side_by_side",
         {{program_update("APP.BIN", frame), {}, OK},
          {{.target = "NOTE.TXT",
            .old_file = "old",
            .new_file = "new",
            .delta = framed_stream(FORM_DELTA, cat({skip(3), insert("new"), END}))},
           {},
           OK}}},
        {"prefix_frame_of_the_empty_file",
         {{{.target = "E.BIN",
            .old_file = "",
            .new_file = NEW_PROGRAM,
            .delta = prefix_frame("", NEW_PROGRAM)},
           {},
           OK}}},
        {"prefix_frame_over_neither_version_is_not_decoded",
         {{program_update("APP.BIN", frame), NEW_PROGRAM.substr(0, 5000), INVALID}}},
        {"prefix_frames_that_fail_leave_the_file",
         {{program_update("WIDE.BIN", frame_with_window(OLD_PROGRAM, NEW_PROGRAM, 27)),
           {},
           CORRUPT},
          {program_update("JUNK.BIN", garbage()), {}, CORRUPT},
          // One block, cut in its middle: nothing of it is made.
          {program_update("CUT.BIN", cut_half(frame)), {}, CORRUPT},
          {program_update("SHORT.BIN", prefix_frame(OLD_PROGRAM, shorter)),
           {},
           CORRUPT,
           shorter.size()},
          {program_update("FORM.BIN", framed_stream(7, cat({copy(3), END}))), {}, CORRUPT},
          {program_update("EMPTY.BIN", {FORM_PREFIX_FRAME}), {}, CORRUPT},
          {program_update("FINE.BIN", frame_with_window(OLD_PROGRAM, NEW_PROGRAM, 26)), {}, OK}}},
    };
    for (const FramedRow& row : rows)
        add_scenario(framed_scenario(row));

    // Other old versions: a frame from the second one, and one from
    // nothing for the version that lacks the file; the entry's own stream
    // is a delta stream.
    const std::string other = pattern(30000, 1) + pattern(40000, 3);
    Update own = program_update("APP.BIN", framed_stream(FORM_DELTA, cat({insert("x"), END})));
    writer::PackageEntry e = entry_of(own);
    writer::Bytes item = alternatives_item({{other, {}}, {"", {}, true}});
    // The rows' streams, replaced by frames, their lengths with them.
    writer::Bytes from_other = prefix_frame(other, NEW_PROGRAM);
    writer::Bytes from_nothing = prefix_frame("", NEW_PROGRAM);
    item.resize(ALTERNATIVES_HEAD_SIZE + 2 * ALTERNATIVE_ROW_SIZE);
    auto put_length = [&](size_t row, size_t length) {
        for (int k = 0; k < 4; k++)
            item[ALTERNATIVES_HEAD_SIZE + row * ALTERNATIVE_ROW_SIZE + 6 + size_t(k)] = uint8_t(
                length >> (8 * k));
    };
    put_length(0, from_other.size());
    put_length(1, from_nothing.size());
    item.insert(item.end(), from_other.begin(), from_other.end());
    item.insert(item.end(), from_nothing.begin(), from_nothing.end());
    e.extra_bytes = item;
    e.extra_length = int32_t(item.size());
    for (const char* found : {"other", "none"}) {
        Scenario s;
        s.name = std::string("prefix_frame_of_another_old_version_") + found;
        s.package.flags = PKG_ENTRY_EXTRA;
        s.package.content_method = METHOD_ZSTD_PREFIXED;
        s.package.entries = {e};
        bool none = std::string(found) == "none";
        if (!none)
            s.before["APP.BIN"] = other;
        s.after["APP.BIN"] = NEW_PROGRAM;
        s.expected_err = complete_run(verifying("APP.BIN") + updating("APP.BIN") + OK,
                                      summary(0, 0, 0, 0, 1, 0));
        s.expected_out = spinner_for(NEW_PROGRAM.size());
        s.on_dos = false;
        s.on_dos_kernel = false;
        add_scenario(s);
    }
}

}  // namespace veyrand::test
