// A name as the builder prints it on a terminal or in a log: names come from
// trees and packages that others made, and a control character in one would
// otherwise act on the reader's terminal (clear it, colour it, move the
// cursor) or break a line in two.
#pragma once

#include <string>
#include <string_view>

namespace veyrand::names {

// name as it is when every byte of it is printable text (UTF-8 included);
// else in double quotes, with \t, \n, \r, \b, \\ and \" for those
// characters and \xNN for every other control byte (below 0x20, 0x7F, the
// C1 controls U+0080 to U+009F) and every byte that is no part of UTF-8:
// "x\x1B[2J.txt". A name that begins with a quote is quoted as well, so
// that a quoted name is never taken for one printed as it is.
std::string shown_name(std::string_view name);

// Whether text is UTF-8 throughout, control characters included.
bool is_utf8(std::string_view text);

}  // namespace veyrand::names
