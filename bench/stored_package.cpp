// veyrand-stored-package OLD_DIR NEW_DIR OUT: the package the builder plans
// for a pair of trees, its update streams all delta streams, with both
// blocks stored (nothing packed), written to OUT: what a general compressor
// is given to show what packing the whole package could reach.
#include <cstdio>
#include <exception>
#include <fstream>

#include "plan/plan.h"

using namespace veyrand;

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: veyrand-stored-package OLD_DIR NEW_DIR OUT\n");
        return 2;
    }
    try {
        inputs::BuildOptions options;
        options.old_dir = argv[1];
        options.new_dir = argv[2];
        // Delta streams alone, with no form bytes: prefix frames are packed
        // already, and what a general compressor makes of the package is
        // the measure of the delta streams and records themselves.
        options.packing = inputs::Packing::lh5;
        plan::Plan plan = plan::plan_package(options);
        if (!plan.ok()) {
            std::fprintf(stderr, "veyrand-stored-package: the trees cannot be packaged\n");
            return 1;
        }
        plan.definition.message_packing = plan.definition.content_packing =
            writer::BlockPacking::stored;
        writer::Bytes package = build_package(plan.definition);
        std::ofstream(argv[3], std::ios::binary)
            .write(reinterpret_cast<const char*>(package.data()), std::streamsize(package.size()));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "veyrand-stored-package: %s\n", e.what());
        return 1;
    }
    return 0;
}
