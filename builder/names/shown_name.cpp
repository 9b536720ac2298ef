// The one rule for printing a name that may hold control characters.
#include "names/shown_name.h"

#include <cstdio>

namespace veyrand::names {
namespace {

// The length of the whole UTF-8 character at name[at], or 0 when the byte
// there starts none (a stray, overlong or surrogate form).
size_t utf8_length(std::string_view name, size_t at)
{
    unsigned char c = (unsigned char)name[at];
    if (c < 0x80)
        return 1;
    size_t length = c >= 0xC2 && c <= 0xDF   ? 2
                    : c >= 0xE0 && c <= 0xEF ? 3
                    : c >= 0xF0 && c <= 0xF4 ? 4
                                             : 0;
    if (length == 0 || at + length > name.size())
        return 0;
    for (size_t k = 1; k < length; k++)
        if (((unsigned char)name[at + k] & 0xC0) != 0x80)
            return 0;
    unsigned char second = (unsigned char)name[at + 1];
    bool overlong = (c == 0xE0 && second < 0xA0) || (c == 0xF0 && second < 0x90);
    bool surrogate_or_beyond = (c == 0xED && second >= 0xA0) || (c == 0xF4 && second >= 0x90);
    return overlong || surrogate_or_beyond ? 0 : length;
}

// The length of the printable UTF-8 character at name[at], or 0 when the
// byte there is a control byte or no start of a whole UTF-8 character.
size_t printable_length(std::string_view name, size_t at)
{
    unsigned char c = (unsigned char)name[at];
    bool c1_control = c == 0xC2 && at + 1 < name.size() && (unsigned char)name[at + 1] < 0xA0;
    if (c < 0x20 || c == 0x7F || c1_control)
        return 0;
    return utf8_length(name, at);
}

bool printable(std::string_view name)
{
    for (size_t at = 0; at < name.size();) {
        size_t length = printable_length(name, at);
        if (length == 0)
            return false;
        at += length;
    }
    return true;
}

}  // namespace

bool is_utf8(std::string_view text)
{
    for (size_t at = 0; at < text.size();) {
        size_t length = utf8_length(text, at);
        if (length == 0)
            return false;
        at += length;
    }
    return true;
}

std::string shown_name(std::string_view name)
{
    // A name that begins with a quote is quoted too, so that a quoted name
    // always stands for one that needed escapes.
    if (printable(name) && (name.empty() || name[0] != '"'))
        return std::string(name);
    std::string out = "\"";
    for (size_t at = 0; at < name.size();) {
        size_t length = printable_length(name, at);
        char c = name[at];
        if (length > 0) {
            if (c == '\\' || c == '"')
                out += '\\';
            out.append(name.substr(at, length));
            at += length;
            continue;
        }
        switch (c) {
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\b':
            out += "\\b";
            break;
        default:
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02X", (unsigned)(unsigned char)c);
            out += escape;
        }
        at++;
    }
    return out + "\"";
}

}  // namespace veyrand::names
