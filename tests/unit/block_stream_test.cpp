// The block stream over stored blocks: refills of 8192 bytes, the content's
// end, and skipping.
#include <gtest/gtest.h>

#include "package/block_stream.h"
#include "support/e2e.h"

namespace veyrand::test {
namespace {

class StoredBlock : public testing::Test {
protected:
    // Frames content as a stored block behind a few bytes of other data and
    // starts the stream on it.
    void start(const writer::Bytes& content)
    {
        writer::Bytes file = bytes_of("lead");
        writer::Bytes block = frame_block(content, writer::BlockPacking::stored);
        file.insert(file.end(), block.begin(), block.end());
        file.push_back(0xEE);  // after the block: must never be read
        path_ = scratch_ / "block";
        writer::write_file_bytes(path_, file);
        handle_ = open_file(path_.c_str(), OPEN_READ);
        ASSERT_GE(handle_, 0);
        seek_handle(handle_, 4, SEEK_FROM_START);
        start_block(handle_);
    }
    void TearDown() override
    {
        if (handle_ >= 0)
            close_handle(handle_);
    }

    Scratch scratch_;
    fs::path path_;
    DosHandle handle_ = NO_HANDLE;
};

writer::Bytes pattern(size_t n)
{
    writer::Bytes b(n);
    for (size_t i = 0; i < n; i++)
        b[i] = static_cast<uint8_t>(i * 7 + i / 251);
    return b;
}

TEST_F(StoredBlock, DeliversContentAcrossRefillsThenZeros)
{
    for (size_t size :
         {size_t{0}, size_t{1}, size_t{8191}, size_t{8192}, size_t{8193}, size_t{20000}}) {
        SCOPED_TRACE(size);
        writer::Bytes content = pattern(size);
        start(content);
        EXPECT_EQ(block_stream.content_size, size);
        writer::Bytes got(size);
        for (size_t i = 0; i < size; i++)
            got[i] = next_byte();
        EXPECT_EQ(got, content);
        EXPECT_EQ(block_stream.position, size);
        // Past the end: zeros, and the file is not read any further.
        for (int i = 0; i < 3; i++)
            EXPECT_EQ(next_byte(), 0);
        EXPECT_EQ(block_stream.position, size);
        EXPECT_EQ(seek_handle(handle_, 0, SEEK_FROM_END), size + 17);
        close_handle(handle_);
        handle_ = NO_HANDLE;
    }
}

TEST_F(StoredBlock, SkipStopsAtTargetOrContentEnd)
{
    writer::Bytes content = pattern(30000);
    start(content);
    skip_to(0);
    EXPECT_EQ(block_stream.position, 0u);
    skip_to(10000);
    EXPECT_EQ(block_stream.position, 10000u);
    EXPECT_EQ(next_byte(), content[10000]);
    skip_to(5);  // behind the position: nothing happens
    EXPECT_EQ(block_stream.position, 10001u);
    EXPECT_EQ(next_byte(), content[10001]);
    skip_to(0xFFFFFFFFu);
    EXPECT_EQ(block_stream.position, 30000u);
    EXPECT_EQ(next_byte(), 0);
}

TEST_F(StoredBlock, ReadBytesAndRestart)
{
    writer::Bytes content = pattern(100);
    start(content);
    uint8_t first[10] = {};
    read_bytes(first, 0);
    EXPECT_EQ(block_stream.position, 0u);
    read_bytes(first, 10);
    EXPECT_EQ(writer::Bytes(first, first + 10),
              writer::Bytes(content.begin(), content.begin() + 10));
    // A block started again from its header yields the same bytes again.
    seek_handle(handle_, 4, SEEK_FROM_START);
    start_block(handle_);
    EXPECT_EQ(block_stream.position, 0u);
    EXPECT_EQ(next_byte(), content[0]);
}

}  // namespace
}  // namespace veyrand::test
