// The publisher's texts against what the installer needs of them: code
// page 437 characters, the line ends around each message, one character
// for a spinner frame, and the message block's room.
#include "plan/texts.h"

#include <cstdio>

#include "base/code_page_437.h"
#include "format/standard_messages.h"
#include "inputs/message_names.h"

namespace veyrand::plan {

namespace {

// The code page 437 byte of a character; -1 when it has none. Control
// characters have none: the installer prints bytes below 0x20 as their
// control function, never as the pictures code page 437 draws for them.
int cp437_byte(uint32_t c)
{
    if (c >= 0x20 && c < 0x7F)
        return int(c);
    for (int i = 0; i < 128; i++)
        if (CP437_UPPER[i] == c)
            return 0x80 + i;
    return -1;
}

// The next character of utf8 from at, which it moves on; false at a byte
// that begins no well-formed character.
bool next_character(std::string_view utf8, size_t& at, uint32_t& c)
{
    unsigned char first = (unsigned char)utf8[at];
    int more = first < 0x80             ? 0
               : (first & 0xE0) == 0xC0 ? 1
               : (first & 0xF0) == 0xE0 ? 2
               : (first & 0xF8) == 0xF0 ? 3
                                        : -1;
    if (more < 0 || at + more >= utf8.size())
        return false;
    c = more == 0 ? first : first & (0x3F >> more);
    for (int k = 1; k <= more; k++) {
        unsigned char next = (unsigned char)utf8[at + k];
        if ((next & 0xC0) != 0x80)
            return false;
        c = c << 6 | (next & 0x3F);
    }
    static const uint32_t SMALLEST[] = {0, 0x80, 0x800, 0x10000};
    if (c < SMALLEST[more] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return false;
    at += more + 1;
    return true;
}

std::string shown_character(std::string_view utf8, uint32_t c)
{
    char code[16];
    std::snprintf(code, sizeof code, "U+%04X", (unsigned)c);
    if (c < 0x20 || c == 0x7F)
        return std::string(code);
    return "'" + std::string(utf8) + "' (" + code + ")";
}

// The line ends and backspaces a standard message begins and ends with:
// what the installer's layout of its console needs, kept around the
// publisher's words.
struct Frame {
    std::string lead, tail;
};

Frame frame_of(const std::string& standard)
{
    size_t begin = standard.find_first_not_of("\r\n");
    if (begin == std::string::npos)
        return {standard, ""};
    size_t end = standard.find_last_not_of("\r\n\b") + 1;
    return {standard.substr(0, begin), standard.substr(end)};
}

bool is_spinner(int index) { return index >= MSG_SPIN_1 && index <= MSG_SPIN_4; }

}  // namespace

std::optional<std::string> printable_text(const std::string& what, const std::string& words,
                                          report::Diagnostics& diagnostics)
{
    std::string unshown;
    std::optional<std::string> bytes = utf8_to_cp437(words, unshown);
    if (!bytes) {
        diagnostics.error(what, "holds " + unshown +
                                    ", which code page 437, the installer's character set, "
                                    "cannot show");
        return std::nullopt;
    }
    return bytes;
}

namespace {

// The manifest's words for message index, framed as the installer needs.
void reword(const std::string& what, int index, const std::string& words,
            writer::PackageDefinition& definition, report::Diagnostics& diagnostics)
{
    std::optional<std::string> bytes = printable_text(what, words, diagnostics);
    if (!bytes)
        return;
    if (is_spinner(index) && (bytes->size() != 1 || (unsigned char)(*bytes)[0] < 0x20))
        diagnostics.error(what, "a spinner frame is one character, which the backspace after "
                                "it takes back");
    Frame frame = frame_of(STANDARD_MESSAGES[index]);
    definition.messages[size_t(index)] = frame.lead + *bytes + frame.tail;
}

// A [messages] table that rewords some texts leaves the others in English,
// which a half-translated installer would show among the publisher's
// words: said, by name. A spinner frame holds no words.
void warn_of_unreworded(const inputs::BuildOptions& options, report::Diagnostics& diagnostics)
{
    if (options.messages.empty())
        return;
    std::string left;
    for (const inputs::SettableMessage& m : inputs::settable_messages()) {
        bool given = false;
        for (const auto& [name, words] : options.messages)
            given = given || name == m.name;
        if (!given && !is_spinner(m.index))
            left += (left.empty() ? "" : ", ") + std::string(m.name);
    }
    if (!left.empty())
        diagnostics.warning("messages",
                            "these texts are not reworded and stay in English: " + left);
}

}  // namespace

void check_message_pool(const writer::PackageDefinition& definition,
                        report::Diagnostics& diagnostics)
{
    size_t pool = 0;
    for (const std::string& m : definition.messages)
        pool += m.size() + 1;
    if (pool > MESSAGE_POOL_SIZE)
        diagnostics.error("texts", "the title, notices and messages take " + std::to_string(pool) +
                                       " bytes; the installer holds " +
                                       std::to_string(MESSAGE_POOL_SIZE) + ": shorten them by " +
                                       std::to_string(pool - MESSAGE_POOL_SIZE));
}

std::optional<std::string> utf8_to_cp437(std::string_view utf8, std::string& unshown)
{
    std::string out;
    size_t at = 0;
    while (at < utf8.size()) {
        size_t start = at;
        uint32_t c = 0;
        if (!next_character(utf8, at, c)) {
            unshown = "a byte that is no UTF-8";
            return std::nullopt;
        }
        if (c == '\r' && at < utf8.size() && utf8[at] == '\n')
            continue;  // CR LF is one line end, as LF alone is
        if (c == '\n') {
            out += "\r\n";
            continue;
        }
        int byte = cp437_byte(c);
        if (byte < 0) {
            unshown = shown_character(utf8.substr(start, at - start), c);
            return std::nullopt;
        }
        out += char(byte);
    }
    return out;
}

void take_texts(const inputs::BuildOptions& options, writer::PackageDefinition& definition,
                report::Diagnostics& diagnostics)
{
    definition.messages[MSG_TITLE_PLATFORM] = options.stub->title_platform;
    if (options.title) {
        reword("title", MSG_TITLE, *options.title, definition, diagnostics);
        definition.messages[MSG_TITLE_PLATFORM].clear();
    }
    // The title ends without a line end; each notice is a line of its own.
    const std::string* notices[] = {&options.notice_1, &options.notice_2};
    for (int k = 0; k < 2; k++) {
        if (notices[k]->empty())
            continue;
        if (std::optional<std::string> bytes = printable_text("notices", *notices[k], diagnostics))
            definition.messages[size_t(MSG_NOTICE_1 + k)] = "\r\n" + *bytes;
    }
    for (const auto& [name, words] : options.messages)
        for (const inputs::SettableMessage& m : inputs::settable_messages())
            if (name == m.name)
                reword("messages." + name, m.index, words, definition, diagnostics);
    warn_of_unreworded(options, diagnostics);
    check_message_pool(definition, diagnostics);
}

}  // namespace veyrand::plan
