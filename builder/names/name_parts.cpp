// Taking relative names apart at their '/', and folding them as DOS does.
#include "names/name_parts.h"

#include "base/dos_names.h"

namespace veyrand::names {

std::string fold(std::string name)
{
    for (char& c : name)
        c = fold_dos_char(c);
    return name;
}

std::vector<std::string> parts_of(const std::string& name)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t slash = name.find('/', start);
        // With no slash left, the count still exceeds what remains and substr stops at the end of
        // the name. "a/" ends in an empty part, and an empty name gives one empty part.
        parts.push_back(name.substr(start, slash - start));
        if (slash == std::string::npos)
            return parts;
        start = slash + 1;
    }
}

std::string base_of(const std::string& name)
{
    size_t slash = name.rfind('/');
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

std::vector<std::string> dirs_above(const std::string& name)
{
    std::vector<std::string> dirs;
    // Each entry is the prefix before one slash, so a name without a slash gives an empty list.
    for (size_t slash = name.find('/'); slash != std::string::npos;
         slash = name.find('/', slash + 1))
        dirs.push_back(name.substr(0, slash));
    return dirs;
}

}  // namespace veyrand::names
