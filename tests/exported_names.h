// The names a shared library defines in its dynamic symbol table.
#ifndef VREX_TESTS_EXPORTED_NAMES_H
#define VREX_TESTS_EXPORTED_NAMES_H

#include <cstdio>
#include <set>
#include <string>

// Reads `nm -D --defined-only` of the library into *names; false when nm
// could not be run or failed.
inline bool exported_names(const std::string &library, std::set<std::string> *names) {
    const std::string cmd = "nm -D --defined-only --format=posix \"" + library + "\"";
    FILE *p = popen(cmd.c_str(), "r");
    if (!p) return false;
    char line[512];
    while (std::fgets(line, sizeof line, p)) {
        const std::string s(line);
        const std::string name = s.substr(0, s.find(' '));
        // AddressSanitizer adds an ODR indicator for every exported variable.
        if (name.rfind("__odr_asan", 0) == 0) continue;
        names->insert(name);
    }
    return pclose(p) == 0;
}

#endif
