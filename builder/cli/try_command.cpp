#include "cli/try_command.h"

#include <iterator>

#include "cli/command.h"
#include "cli/command_list.h"
#include "inputs/manifest.h"

namespace veyrand::cli {

namespace {

const char* const TRY_DESCRIPTION =
    "Rehearses an installer: copies OLD_DIR to a scratch directory as cp -a does\n"
    "(symbolic links as links, permissions and times kept), runs INSTALLER there as a\n"
    "user would (an MS-DOS installer on FreeDOS under QEMU or under DOSBox; a Linux\n"
    "installer directly, or under qemu-aarch64 or qemu-x86_64 of the Debian package\n"
    "qemu-user where it is for another processor than this machine's; a Windows\n"
    "installer as it is on Windows, else under wine of the Debian package wine64),\n"
    "shows its\n"
    "console and its exit status, and, given NEW_DIR, compares the result with\n"
    "NEW_DIR by bytes and by DOS file times (local time, seconds in twos), naming\n"
    "every difference; DOSBox does not set file times, so under it they are not\n"
    "compared. A file the same in both versions that the run left alone keeps its\n"
    "installed date. A file of the copy under a backup name is named before the run\n"
    "(\"FILE.BAK will be replaced by the backup\"). A file that holds no package is\n"
    "refused, as list and check refuse it. Names are compared as DOS compares them,\n"
    "without regard to letter case: on DOS the installer writes names in capitals, so\n"
    "a copy kept with --keep may differ from NEW_DIR by diff -r in the case of its\n"
    "names while try finds it equal. Given the build's filters (--exclude and\n"
    "--follow-symlinks, or the build's --manifest), the names the build leaves out\n"
    "are left out of the comparison too, and named, and a followed link is compared\n"
    "as what it points to. A copy that already holds the update is said to (\"Nothing\n"
    "to do\"). Ended by a signal (TERM, HUP, a closed pipe, an interrupt), try ends\n"
    "the installer or the DOS machine and removes its scratch copy, but for --keep,\n"
    "which leaves it and says where. FreeDOS needs qemu-system-i386 (the Debian\n"
    "package qemu-system-x86) and the FreeDOS boot floppy installed with the tool (or\n"
    "--freedos-image); DOSBox needs dosbox (the Debian package dosbox). Without\n"
    "--dos, FreeDOS where it can run, else DOSBox.\n"
    "Exit status: 0 when the installer ended with status 0 and the result equals\n"
    "NEW_DIR, 1 when it ran but its status or its result differs, 2 on bad usage, a\n"
    "file that is no installer, or when it could not be run (a file larger than the\n"
    "2 GiB - 1 bytes MS-DOS keeps, a tree larger than the FreeDOS disk's 64 MiB, a\n"
    "run on DOS longer than 600 seconds: each said with its limit).\n";

const char* const FILTER_FLAGS[] = {"--exclude", "--follow-symlinks"};

void add_try_filters(CLI::App& rehearse, TryFilters& f)
{
    f.given.resize(std::size(FILTER_FLAGS));
    for (size_t i = 0; i < std::size(FILTER_FLAGS); i++)
        f.given[i].option = add_setting(rehearse, inputs::setting_named(FILTER_FLAGS[i]),
                                        f.given[i]);
    rehearse
        .add_option("--manifest", f.manifest,
                    "the build's manifest, whose exclude and follow_symlinks are taken as these "
                    "options are (the command line's over them)")
        ->type_name("FILE");
}

void take_try_filters(const TryFilters& f, rehearse::TryOptions& t)
{
    inputs::BuildOptions o;
    if (!f.manifest.empty())
        load_manifest(f.manifest, o);
    for (size_t i = 0; i < std::size(FILTER_FLAGS); i++)
        take_given(inputs::setting_named(FILTER_FLAGS[i]), f.given[i], o);
    t.exclude_patterns = o.exclude_patterns;
    t.follow_symlinks = o.follow_symlinks;
}

}  // namespace

CLI::App* add_try_command(CLI::App& app, TryArguments& a)
{
    CLI::App* rehearse = app.add_subcommand("try", command_named("try").summary)->group("");
    describe_command(*rehearse, PROGRAM,
                     "veyrand-pack try INSTALLER OLD_DIR [NEW_DIR] [options]\n"
                     "       veyrand-pack try UPDATE OLD_DIR NEW_DIR --rollback BACK [options]");
    rehearse->description(TRY_DESCRIPTION);
    rehearse->add_option("INSTALLER", a.rehearsal.installer, "the installer to run")->required();
    rehearse->add_option("OLD_DIR", a.rehearsal.old_dir, "the tree it is run on a copy of")
        ->required();
    rehearse->add_option("NEW_DIR", a.new_dir, "the tree the result must equal");
    rehearse
        ->add_option("--input,--password-file", a.input,
                     "what is typed at the installer's prompts (the password line); without it a "
                     "host installer reads this program's standard input and an MS-DOS one an "
                     "empty file")
        ->type_name("FILE");
    rehearse
        ->add_option("--keep", a.keep,
                     "leave the updated copy in DIR (new or empty) instead of removing it")
        ->type_name("DIR");
    rehearse->add_option("--dos", a.dos_name, "the DOS an MS-DOS installer runs on")
        ->type_name("freedos|dosbox");
    rehearse
        ->add_option("--freedos-image", a.freedos_image,
                     "the FreeDOS boot floppy to boot (default: the one installed with "
                     "veyrand-pack)")
        ->type_name("FILE");
    rehearse
        ->add_option("--rollback", a.rollback,
                     "then run this rollback of the update where the update left its copy "
                     "and compare the result with OLD_DIR; status 0 only when both end with 0 "
                     "and both results are equal (the copy --keep leaves is then the "
                     "rolled-back one)")
        ->type_name("FILE");
    add_try_filters(*rehearse, a.filters);
    rehearse->add_flag("--accept-outside", a.rehearsal.accept_outside,
                       "run a host installer whose entries reach outside the directory it runs "
                       "in, which on this machine change files outside the scratch copy");
    return rehearse;
}

int try_command(const TryArguments& a)
{
    rehearse::TryOptions rehearsal = a.rehearsal;
    if (!a.new_dir.empty())
        rehearsal.new_dir = a.new_dir;
    if (!a.input.empty())
        rehearsal.input = a.input;
    if (!a.keep.empty())
        rehearsal.keep = a.keep;
    if (!a.dos_name.empty()) {
        rehearsal.dos = rehearse::machine_named(a.dos_name);
        if (!rehearsal.dos)
            throw UsageError("--dos takes freedos or dosbox, not \"" + a.dos_name + "\"");
    }
    if (!a.freedos_image.empty())
        rehearsal.freedos_image = a.freedos_image;
    if (!a.rollback.empty())
        rehearsal.rollback = a.rollback;
    take_try_filters(a.filters, rehearsal);
    return try_installer(rehearsal);
}

}  // namespace veyrand::cli
