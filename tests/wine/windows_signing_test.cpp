// A Windows installer signed as a publisher signs one (osslsigncode with a
// throw-away certificate that openssl makes here): the signature leaves the
// installer's own view of its file as the builder wrote it, so the signed
// installer finds its package, passes its whole-file check and updates the
// tree under wine, and osslsigncode verifies it. Altered after signing, in
// its package, in its code or in its certificate table's place, it is
// refused with status 2 and the tree untouched.
#include <gtest/gtest.h>

#include "inspect/package_view.h"
#include "support/sample_update.h"
#include "wine_harness.h"

namespace veyrand::test {
namespace {

const std::string UNREADABLE = "\r\n\r\nUnable to Open Update File ... Aborting Update ...\r\n";

struct Signed {
    Scratch scratch;
    fs::path unsigned_installer, signed_installer, certificate;
};

void run_tool(const fs::path& tool, const fs::path& at, const std::vector<std::string>& args)
{
    RunResult r = run_program(tool, at, "", args);
    ASSERT_EQ(r.status, 0) << tool << ": " << r.out << r.err;
}

// The sample update as the builder writes it for Windows, and signed.
void make_signed(Signed& s, const SampleUpdate& sample)
{
    s.unsigned_installer = s.scratch / "UPDATE.EXE";
    write_installer(windows_stub(), sample.package, s.unsigned_installer);
    s.certificate = s.scratch / "cert.pem";
    run_tool(VEYRAND_OPENSSL, s.scratch.path(),
             {"req", "-x509", "-newkey", "rsa:2048", "-keyout", "key.pem", "-out", "cert.pem",
              "-days", "2", "-nodes", "-subj", "/CN=Veyrand test publisher"});
    s.signed_installer = s.scratch / "SIGNED.EXE";
    run_tool(VEYRAND_OSSLSIGNCODE, s.scratch.path(),
             {"sign", "-certs", "cert.pem", "-key", "key.pem", "-in", "UPDATE.EXE", "-out",
              "SIGNED.EXE"});
}

TEST(WindowsSigning, SignedInstallerRunsAndAlteredOnesAreRefused)
{
    SampleUpdate sample = sample_update();
    Signed s;
    ASSERT_NO_FATAL_FAILURE(make_signed(s, sample));
    writer::Bytes plain = writer::read_file_bytes(s.unsigned_installer);
    writer::Bytes signed_bytes = writer::read_file_bytes(s.signed_installer);
    // Signing appended its table right behind the package and changed
    // nothing else that the installer reads.
    EXPECT_EQ(plain.size() % 8, 0u);
    ASSERT_GT(signed_bytes.size(), plain.size());
    EXPECT_EQ(inspect::unsigned_bytes(signed_bytes), plain);
    EXPECT_NE(writer::Bytes(signed_bytes.begin(), signed_bytes.begin() + plain.size()), plain);
    run_tool(VEYRAND_OSSLSIGNCODE, s.scratch.path(),
             {"verify", "-CAfile", "cert.pem", "-in", "SIGNED.EXE"});
    inspect::PackageView view = inspect::read_package(s.signed_installer);
    EXPECT_TRUE(view.windows_stub);
    EXPECT_TRUE(view.signed_program);
    EXPECT_EQ(view.integrity, INTEGRITY_HOLDS);

    struct Alteration {
        const char* name;
        size_t at;  // the byte whose lowest bit is flipped
        bool runs;
    };
    size_t security_entry = 0x80 + 24 + 112 + 4 * 8;  // the stub's PE header is at 0x80
    const Alteration alterations[] = {
        {"signed", 0, true},
        {"package byte", plain.size() - 100, false},
        {"stub code", 0x600, false},
        {"certificate table's place", security_entry, false},
        {"certificate table's size", security_entry + 4, false},
    };
    std::vector<WineRun> runs;
    for (size_t i = 0; i < std::size(alterations); i++) {
        writer::Bytes bytes = signed_bytes;
        if (!alterations[i].runs)
            bytes[alterations[i].at] ^= 1;
        fs::path at = s.scratch / std::to_string(i);
        writer::write_file_bytes(at.string() + ".exe", bytes);
        write_tree(at, sample.before);
        runs.push_back({at.string() + ".exe", at, "", ""});
    }
    std::vector<RunResult> results = run_under_wine(runs);
    for (size_t i = 0; i < std::size(alterations); i++) {
        SCOPED_TRACE(alterations[i].name);
        fs::path at = s.scratch / std::to_string(i);
        if (alterations[i].runs) {
            EXPECT_EQ(results[i].status, 0) << visible(results[i].err);
            EXPECT_EQ(read_tree(at), sample.after);
        } else {
            EXPECT_EQ(results[i].status, 2);
            EXPECT_EQ(visible(results[i].err), visible(UNREADABLE));
            EXPECT_EQ(read_tree(at), sample.before);
        }
    }
}

}  // namespace
}  // namespace veyrand::test
