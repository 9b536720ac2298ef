// The texts the installer prints, as the publisher gives them: the title,
// the notices and any of the standard messages, in UTF-8, turned into the
// code page 437 bytes both stubs print, with the line ends each message
// needs kept around the publisher's words.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "inputs/options.h"
#include "report/findings.h"
#include "writer/package_writer.h"

namespace veyrand::plan {

// The text in code page 437, or nothing when it holds a character that code
// page 437 cannot show or is no UTF-8; unshown then names the first such
// character ("'€' (U+20AC)", or "a byte that is no UTF-8").
std::optional<std::string> utf8_to_cp437(std::string_view utf8, std::string& unshown);

// words as the installer prints them: code page 437, each line end CR LF.
// Nothing, with an error about what told, when they cannot be printed.
std::optional<std::string> printable_text(const std::string& what, const std::string& words,
                                          report::Diagnostics& diagnostics);

// An error when the title, notices and messages take more than the
// installer's message pool holds.
void check_message_pool(const writer::PackageDefinition& definition,
                        report::Diagnostics& diagnostics);

// Sets the title, notices and messages of definition from options, refusing
// what the installer cannot print or hold.
void take_texts(const inputs::BuildOptions& options, writer::PackageDefinition& definition,
                report::Diagnostics& diagnostics);

}  // namespace veyrand::plan
