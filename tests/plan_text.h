// Plan printouts captured as strings.
#ifndef VREX_TESTS_PLAN_TEXT_H
#define VREX_TESTS_PLAN_TEXT_H

#include <cstdio>
#include <string>

#include "vrex.h"

// Lets a callback print into a temporary stdio file, then reads the bytes back; if no such file
// opens, a placeholder text is returned and nothing is printed.
template <class Print>
std::string capture(Print print) {
    FILE *f = std::tmpfile();
    if (!f) return "<no tmpfile>";
    print(f);
    std::string s;
    // C requires a reposition between writing and reading one stream.
    std::rewind(f);
    // An int keeps EOF distinct from byte 0xFF.
    for (int c; (c = std::fgetc(f)) != EOF;) s += (char)c;
    std::fclose(f);
    return s;
}

inline std::string plan_text(vrex_plan p) {
    return capture([&](FILE *f) { vrex_fprint_plan(f, p); });
}

#endif
