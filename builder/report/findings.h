// What a plan finds wrong or worth saying, and the one sink every part of
// the plan reports to.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

namespace veyrand::report {

enum class Severity {
    error,    // nothing is written
    warning,  // the package is still built
    note,     // how to choose, after the findings it explains
    remark,   // of the package written, shown as a note; left out when refused
};

struct Finding {
    Severity severity = Severity::error;
    std::string name;  // the file or option concerned
    std::string text;
};

// True when any finding refuses the package.
inline bool has_error(const std::vector<Finding>& findings)
{
    return std::any_of(findings.begin(), findings.end(),
                       [](const Finding& f) { return f.severity == Severity::error; });
}

// The findings in the order the parts of the plan make them, which is the
// order the publisher reads them in.
class Diagnostics {
public:
    explicit Diagnostics(std::vector<Finding>& findings) : findings_(findings) {}

    void error(const std::string& name, const std::string& text)
    {
        add(Severity::error, name, text);
    }
    void warning(const std::string& name, const std::string& text)
    {
        add(Severity::warning, name, text);
    }
    void note(const std::string& name, const std::string& text) { add(Severity::note, name, text); }
    void remark(const std::string& name, const std::string& text)
    {
        add(Severity::remark, name, text);
    }

private:
    void add(Severity severity, const std::string& name, const std::string& text)
    {
        findings_.push_back({severity, name, text});
    }

    std::vector<Finding>& findings_;
};

}  // namespace veyrand::report
