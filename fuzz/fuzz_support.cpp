#include "fuzz_support.h"

#include <cstdio>
#include <cstdlib>

#include "package/checksum.h"

namespace fuzz {

namespace {

void append_u32(Bytes& out, uint32_t value)
{
    for (int i = 0; i < 4; i++)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

const char* const STANDARD_MESSAGES[] = {
    "\r\nVeyrand! Version 1.01 Software Maintenance System", " (DOS 16-bit version)", "", "",
    "", "", " ", "\r\n\r\nInvalid Password ... Aborting Update ...\r\n", "\r\nVerifying ",
    "\xF0\xF0\xF0>> Verified!", "\xF0\xF0\xF0>> Up To Date!", "\xF0\xF0\xF0>> Invalid File!",
    "\r\n\r\nInvalid or Missing Files ... Aborting Update ...\r\n", "\r\nCreating Directory ",
    "\r\nDeleting Directory ", "\r\nAdding    ", "\r\nDeleting  ", "|\b", "/\b", "-\b",
    "\\\b", "\r\nUpdating  ", "\xF0\xF0\xF0>> Successful!",
    "\xF0\xF0\xF0>> Unable to add new file!", "\xF0\xF0\xF0>> Updated file is corrupt!",
    "\r\n\r\n\r\nUpdate Complete!\r\n", "\r\nDirectories Added .....",
    "\r\nDirectories Deleted ...", "\r\nFiles Added ...........", "\r\nFiles Deleted .........",
    "\r\nFiles Updated .........", "\r\nFiles Up To Date ......",
    "\r\n\r\nUnable to Update the following files:\r\n",
    "\r\n\r\nUnable to Open Update File ... Aborting Update ...\r\n",
    "\xF0\xF0\xF0>> File Not Found!!\r\n",
};

}  // namespace

Bytes frame(const Bytes& body, uint32_t unpacked_size)
{
    Bytes out;
    append_u32(out, static_cast<uint32_t>(body.size()));
    append_u32(out, unpacked_size);
    out.insert(out.end(), body.begin(), body.end());
    append_u32(out, static_cast<uint32_t>(body.size()));
    return out;
}

Bytes standard_message_block()
{
    Bytes content;
    for (const char* text : STANDARD_MESSAGES) {
        for (const char* p = text; *p != 0; p++)
            content.push_back(static_cast<uint8_t>(*p));
        content.push_back(0);
    }
    return frame(content, 0);
}

uint16_t checksum(const Bytes& bytes)
{
    return file_checksum(bytes.data(), static_cast<uint32_t>(bytes.size()));
}

static uint32_t u32_at(const uint8_t* data, size_t size, uint64_t offset)
{
    if (offset > size || size - offset < 4)
        return 0;
    return data[offset] | (data[offset + 1] << 8) | (data[offset + 2] << 16) |
           (static_cast<uint32_t>(data[offset + 3]) << 24);
}

bool declares_more_than(const uint8_t* data, size_t size, uint32_t limit)
{
    if (size < 24)
        return false;
    uint64_t content = size - 12 - static_cast<uint64_t>(u32_at(data, size, size - 4));
    if (content > size)
        return false;
    uint64_t message = content - 12 - static_cast<uint64_t>(u32_at(data, size, content - 4));
    return u32_at(data, size, content + 4) > limit ||
           (message <= size && u32_at(data, size, message + 4) > limit);
}

void fail(const std::string& what)
{
    fprintf(stderr, "invariant broken: %s\n", what.c_str());
    abort();
}

}  // namespace fuzz
