// vrex-wisdom: plans transforms by measurement and keeps what the planner
// learned (its wisdom) as text, for programs that plan with
// VREX_CONSULT_WISDOM. See usage() for the command line.
//
// An output file is read before it is replaced, and replaced only through a
// temporary file in the same directory that is renamed over it: the new
// text always holds every decision of the old one, and a file that cannot
// be read, or holds anything but wisdom, is left alone.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "vrex.hpp"
#include "vrex_array.h"

namespace {

const char *program = "vrex-wisdom";

void usage(FILE *to) {
    std::fprintf(to,
                 "usage: %s [options] SIZE...\n"
                 "\n"
                 "Plans transforms by measurement (VREX_BY_MEASUREMENT | VREX_CONSULT_WISDOM)\n"
                 "and writes the planner's wisdom text. Programs that import the text and plan\n"
                 "the same requests with those flags get their plans at once.\n"
                 "\n"
                 "  SIZE               a one-dimensional size such as 1024, or the shape of a\n"
                 "                     multi-dimensional transform such as 64x64x64; with a\n"
                 "                     leading 'r' (r1024, r64x64x64) the real transforms of\n"
                 "                     libvrex_array along every axis (forward: real to\n"
                 "                     complex, backward: complex to real)\n"
                 "  -o, --output FILE  write the wisdom to FILE, merged with the wisdom FILE\n"
                 "                     already holds; without -o it goes to standard output\n"
                 "  -i, --input FILE   merge the wisdom of FILE (may be repeated)\n"
                 "  --forward          plan forward transforms only\n"
                 "  --backward         plan backward transforms only\n"
                 "  --in-place         plan in-place transforms (VREX_SAME_ARRAY; real sizes\n"
                 "                     plan the same either way)\n"
                 "  --buffered         shapes: plan with VREX_ND_BUFFERED\n"
                 "  --work-per-call    shapes: plan with VREX_WORK_PER_CALL\n"
                 "  --quick            plan by quick measurement instead: libvrex_array's\n"
                 "                     VREX_ARRAY_QUICK | VREX_CONSULT_WISDOM (milliseconds\n"
                 "                     per size) for the transforms of the array layer along\n"
                 "                     every axis; programs that plan them so with the\n"
                 "                     wisdom get the same plans at once\n"
                 "  --print            print every plan\n"
                 "  -h, --help         show this help\n"
                 "\n"
                 "Progress, plans and errors go to standard error. The exit status is 0 on\n"
                 "success, 1 when a file cannot be read or written, 2 for a bad command line.\n",
                 program);
}

// A failure that ends the program with a message and an exit status.
struct failure {
    int status;
    std::string message;
};

[[noreturn]] void fail(int status, const std::string &message) { throw failure{status, message}; }

struct request {
    std::string text;        // as given on the command line
    std::vector<int> shape;  // one entry for a one-dimensional size
    bool real = false;       // the real transforms of the array layer
};

// Plans the real transforms of a shape through the array layer, which makes
// its plans (by measurement, consulting wisdom) on first use.
void plan_real(const std::vector<int> &shape, bool forward, int flags) {
    const vrexpp::array::extents extents(shape.begin(), shape.end());
    std::vector<int> axes(shape.size());
    std::size_t count = 1, half = 1;
    for (std::size_t i = 0; i < shape.size(); ++i) {
        axes[i] = static_cast<int>(i);
        count *= static_cast<std::size_t>(shape[i]);
        half *= static_cast<std::size_t>(i + 1 == shape.size() ? shape[i] / 2 + 1 : shape[i]);
    }
    std::vector<double> real(count, 0.0);
    std::vector<vrexpp::complex> spectrum(half);
    const auto o = vrexpp::array::options().with_flags(flags);
    if (forward)
        vrexpp::array::r2c(extents, real, spectrum, axes, o);
    else
        vrexpp::array::c2r(extents, spectrum, real, axes, o);
}

// Plans the complex transforms of a shape along every axis through the array
// layer, out of place or in place, with the layer's flags.
void plan_complex(const std::vector<int> &shape, vrexpp::direction dir, bool in_place,
                  int flags) {
    const vrexpp::array::extents extents(shape.begin(), shape.end());
    std::vector<int> axes(shape.size());
    std::size_t count = 1;
    for (std::size_t i = 0; i < shape.size(); ++i) {
        axes[i] = static_cast<int>(i);
        count *= static_cast<std::size_t>(shape[i]);
    }
    std::vector<vrexpp::complex> in(count), out(in_place ? 0 : count);
    vrexpp::array::c2c(extents, in.data(), in_place ? in.data() : out.data(), axes, dir,
                       vrexpp::array::options().with_flags(flags));
}

// "1024" or "64x64x64": positive integers joined by 'x', whose product fits
// in an int.
bool parse_size(const std::string &text, std::vector<int> &shape) {
    long long product = 1;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = std::min(text.find('x', start), text.size());
        if (end == start || end - start > 10) return false;
        long long value = 0;
        for (std::size_t k = start; k < end; ++k) {
            if (text[k] < '0' || text[k] > '9') return false;
            value = 10 * value + (text[k] - '0');
        }
        product *= value;
        if (value < 1 || value > INT_MAX || product > INT_MAX) return false;
        shape.push_back(static_cast<int>(value));
        if (end == text.size()) return true;
        start = end + 1;
    }
}

// Entries of a wisdom text that the reader has accepted: every entry, and
// the header, open with the only '(' they hold.
int count_entries(const std::string &wisdom) {
    int opening = 0;
    for (char c : wisdom) opening += c == '(';
    return opening - 1;
}

// The whole file, or an error naming it.
std::string read_file(const std::string &path, bool &missing) {
    FILE *f = std::fopen(path.c_str(), "rb");
    missing = !f && errno == ENOENT;
    if (!f) {
        if (missing) return "";
        fail(1, "cannot read " + path + ": " + std::strerror(errno));
    }
    std::string text;
    char chunk[4096];
    errno = 0;
    for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, f)) > 0;)
        text.append(chunk, got);
    const int why = std::ferror(f) ? (errno ? errno : EIO) : 0;
    std::fclose(f);
    if (why) fail(1, "cannot read " + path + ": " + std::strerror(why));
    return text;
}

bool only_space(const std::string &text) {
    return text.find_first_not_of(" \t\n\v\f\r") == std::string::npos;
}

std::string entries(int n) { return std::to_string(n) + (n == 1 ? " entry" : " entries"); }

// Imports the text of a file; `note` ends the message of a failure.
void merge(const std::string &path, const std::string &text, const std::string &note) {
    try {
        vrexpp::import_wisdom(text);
    } catch (const vrexpp::error &e) {
        const std::string what = e.what();
        const std::string prefix = "vrexpp::import_wisdom: ";
        fail(1,
             "cannot use " + path + ": " +
                 (what.compare(0, prefix.size(), prefix) == 0 ? what.substr(prefix.size()) : what) +
                 note);
    }
}

// The replacement of an output file: a temporary file next to it, made
// before any planning so that an unwritable place is reported at once, and
// renamed over the file when its text is complete. Unless committed, the
// temporary file is removed again.
class replacement {
public:
    explicit replacement(const std::string &path) : path_(path) {
        const std::size_t slash = path.rfind('/');
        const std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
        const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
        std::string pattern = dir + "." + base + ".XXXXXX";
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        fd_ = mkstemp(name.data());
        if (fd_ < 0) fail(1, "cannot write " + path + ": " + std::strerror(errno));
        temp_ = name.data();
    }
    replacement(const replacement &) = delete;
    replacement &operator=(const replacement &) = delete;
    ~replacement() {
        if (fd_ >= 0) close(fd_);
        if (!temp_.empty()) unlink(temp_.c_str());
    }

    // Writes text, with the permissions of the file it replaces (or those a
    // new file would get), and renames it over the file.
    void commit(const std::string &text) {
        mode_t mode;
        struct stat old;
        if (stat(path_.c_str(), &old) == 0) {
            mode = old.st_mode & 07777;
        } else {
            const mode_t mask = umask(0);
            umask(mask);
            mode = 0666 & ~mask;
        }
        bool ok = fchmod(fd_, mode) == 0;
        for (std::size_t done = 0; ok && done < text.size();) {
            const ssize_t n = write(fd_, text.data() + done, text.size() - done);
            if (n < 0 && errno == EINTR) continue;
            ok = n > 0;
            if (ok) done += static_cast<std::size_t>(n);
        }
        ok = ok && fsync(fd_) == 0;
        int why = errno;
        if (close(std::exchange(fd_, -1)) != 0 && ok) ok = false, why = errno;
        if (ok && std::rename(temp_.c_str(), path_.c_str()) != 0) ok = false, why = errno;
        if (!ok) fail(1, "cannot write " + path_ + ": " + std::strerror(why));
        temp_.clear();
    }

private:
    std::string path_, temp_;
    int fd_ = -1;
};

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

int run(int argc, char **argv) {
    std::vector<request> requests;
    std::vector<std::string> inputs;
    std::string output;
    bool forward = false, backward = false, print = false, quick = false;
    int flags = VREX_BY_MEASUREMENT | VREX_CONSULT_WISDOM, nd_flags = 0;

    for (int a = 1; a < argc; ++a) {
        const std::string arg = argv[a];
        // The file argument of -o/--output and -i/--input, also as --output=FILE.
        auto value = [&](const char *longname, std::string &into) {
            const std::string eq = std::string(longname) + "=";
            if (arg.compare(0, eq.size(), eq) == 0) {
                into = arg.substr(eq.size());
            } else if (++a < argc) {
                into = argv[a];
            } else {
                fail(2, "option " + arg + " needs a file name");
            }
            if (into.empty()) fail(2, "option " + arg + " needs a file name");
        };
        auto is = [&](const char *longname) {
            const std::string name(longname);
            return arg == name || arg.compare(0, name.size() + 1, name + "=") == 0;
        };
        if (arg == "-h" || arg == "--help") {
            usage(stdout);
            return 0;
        } else if (arg == "-o" || is("--output")) {
            value("--output", output);
        } else if (arg == "-i" || is("--input")) {
            inputs.emplace_back();
            value("--input", inputs.back());
        } else if (arg == "--forward") {
            forward = true;
        } else if (arg == "--backward") {
            backward = true;
        } else if (arg == "--in-place") {
            flags |= VREX_SAME_ARRAY;
        } else if (arg == "--buffered") {
            nd_flags |= VREX_ND_BUFFERED;
        } else if (arg == "--work-per-call") {
            nd_flags |= VREX_WORK_PER_CALL;
        } else if (arg == "--quick") {
            quick = true;
        } else if (arg == "--print") {
            print = true;
        } else if (arg.size() > 1 && arg[0] == '-' && !(arg[1] >= '0' && arg[1] <= '9')) {
            fail(2, "unknown option " + arg + " (see --help)");
        } else {
            request r{arg, {}};
            r.real = arg[0] == 'r';
            if (!parse_size(r.real ? arg.substr(1) : arg, r.shape))
                fail(2, "bad size '" + arg +
                            "': a size is a positive integer (1024) or positive integers joined "
                            "by 'x' (64x64x64), with a product below 2^31, either with a "
                            "leading 'r' for real transforms (r1024)");
            requests.push_back(r);
        }
    }
    if (requests.empty() && inputs.empty()) fail(2, "no sizes given (see --help)");
    if (!forward && !backward) forward = backward = true;

    // What the output file holds comes first; the planner has learned nothing
    // yet, so every entry the file held must be in the store now.
    if (!output.empty()) {
        bool missing = false;
        const std::string text = read_file(output, missing);
        if (!missing && !only_space(text)) {
            const std::string left = "; " + output + " is left as it is";
            merge(output, text, left);
            const int held = count_entries(text), kept = count_entries(vrexpp::export_wisdom());
            if (kept < held)
                fail(1, "cannot use " + output + ": it holds " + entries(held) + ", of which " +
                            std::to_string(kept) +
                            " can be kept (a request given twice, or an entry the planner does "
                            "not record)" +
                            left);
            std::fprintf(stderr, "%s: read %s from %s\n", program, entries(held).c_str(),
                         output.c_str());
        }
    }

    for (const std::string &path : inputs) {
        bool missing = false;
        const std::string text = read_file(path, missing);
        if (missing) fail(1, "cannot read " + path + ": " + std::strerror(ENOENT));
        merge(path, text, "");
        std::fprintf(stderr, "%s: merged %s from %s\n", program,
                     entries(count_entries(text)).c_str(), path.c_str());
    }
    std::unique_ptr<replacement> replace;
    if (!output.empty()) replace = std::make_unique<replacement>(output);

    for (std::size_t r = 0; r < requests.size(); ++r) {
        const request &req = requests[r];
        std::fprintf(stderr, "%s: [%zu/%zu] %s%s:", program, r + 1, requests.size(),
                     req.text.c_str(), (flags & VREX_SAME_ARRAY) && !req.real ? " in place" : "");
        const char *separator = " ";
        std::string printouts;
        for (vrexpp::direction dir : {vrexpp::direction::forward, vrexpp::direction::backward}) {
            const bool fwd = dir == vrexpp::direction::forward;
            if (!(fwd ? forward : backward)) continue;
            std::fflush(stderr);
            const auto start = std::chrono::steady_clock::now();
            std::string printout;
            if (quick) {
                const int layer_flags = VREX_ARRAY_QUICK | VREX_CONSULT_WISDOM;
                if (req.real)
                    plan_real(req.shape, fwd, layer_flags);
                else
                    plan_complex(req.shape, dir, (flags & VREX_SAME_ARRAY) != 0, layer_flags);
                if (print) printout = "(the array layer's plans are not printed)\n";
            } else if (req.real) {
                plan_real(req.shape, fwd, VREX_BY_MEASUREMENT | VREX_CONSULT_WISDOM);
                if (print) printout = "(the array layer's plans are not printed)\n";
            } else if (req.shape.size() == 1) {
                vrexpp::plan p(req.shape[0], dir, flags);
                if (print) printout = p.to_string();
            } else {
                vrexpp::nd_plan p(req.shape, dir, flags | nd_flags);
                if (print) printout = p.to_string();
            }
            std::fprintf(stderr, "%s%s %.2f s", separator, fwd ? "forward" : "backward",
                         seconds_since(start));
            separator = ", ";
            if (print) printouts += std::string(fwd ? "forward " : "backward ") + printout;
        }
        std::fprintf(stderr, "\n%s", printouts.c_str());
    }

    const std::string wisdom = vrexpp::export_wisdom() + "\n";
    if (output.empty()) {
        std::fputs(wisdom.c_str(), stdout);
        if (std::fflush(stdout) != 0 || std::ferror(stdout))
            fail(1, std::string("cannot write to standard output: ") + std::strerror(errno));
    } else {
        replace->commit(wisdom);
        std::fprintf(stderr, "%s: wrote %s to %s\n", program,
                     entries(count_entries(wisdom)).c_str(), output.c_str());
    }
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
    try {
        return run(argc, argv);
    } catch (const failure &f) {
        std::fprintf(stderr, "%s: %s\n", program, f.message.c_str());
        return f.status;
    } catch (const vrexpp::error &e) {
        std::fprintf(stderr, "%s: %s\n", program, e.what());
        return 1;
    } catch (const std::invalid_argument &e) {
        std::fprintf(stderr, "%s: %s\n", program, e.what());
        return 1;
    }
}
