// SPDX-License-Identifier: MIT
#include "terminal.h"

#include "../support/launch.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <pty.h>
#include <regex>
#include <stdexcept>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

// Starts the tool under test as its options ask, then helps read what a terminal received. The
// options become one Launch (program, streams, environment, limits), and the outcome is copied
// into a TermResult. Its raw screen bytes can go to screen_lines, which replays them into rows of
// cells. Output from Wine should pass through without_wine_cursor first, because the replay gives
// an escape sequence's bytes ordinary columns.
TermResult run_in_terminal(const Sandbox &box, const std::vector<std::string> &args,
                           const TermOptions &opt)
{
    std::string exe = env_or("SFXTAIL_EXE", "");
    std::string wine = env_or("SFXTAIL_WINE", "");
    if (exe.empty())
        throw std::runtime_error("SFXTAIL_EXE is not set");
    std::string fake_clock = env_or("SFXTAIL_FAKE_CLOCK", "");
    if (opt.fake_clock && fake_clock.empty())
        throw std::runtime_error("SFXTAIL_FAKE_CLOCK is not set");
    Launch l;
    l.cwd = box.dir;
    if (!wine.empty()) {
        // Wine hands the program its full path as argv[0]: the copy lies in
        // a folder without a '.', so that the name the usage line shows
        // stays whole.
        l.program = wine;
        l.argv = {wine, program_copy(exe, "sfxtail.exe")};
    } else {
        l.program = exe;
        l.argv = {opt.argv0 != nullptr ? opt.argv0 : "sfxtail"};
    }
    l.argv.insert(l.argv.end(), args.begin(), args.end());
    l.in = Stream::TERMINAL;
    l.out = opt.stdout_pipe ? Stream::PIPE : Stream::TERMINAL;
    // The first option set wins: null, then pipe, then a terminal of its own.
    l.err = opt.stderr_null   ? Stream::DEV_NULL
            : opt.stderr_pipe ? Stream::PIPE
            : opt.stderr_own  ? Stream::OWN_TERMINAL
                              : Stream::TERMINAL;
    l.columns = opt.columns;
    l.lf_as_cr_lf = wine.empty();
    l.meanwhile = opt.meanwhile;
    // The locale and the language are the case's alone, whatever the tests
    // were run in.
    l.unset = {"LC_ALL", "LC_MESSAGES", "LANG", "LANGUAGE"};
    if (!opt.locale.empty())
        l.env.push_back("LC_ALL=" + opt.locale);
    if (!opt.language.empty())
        l.env.push_back("LANGUAGE=" + opt.language);
    l.env.insert(l.env.end(), opt.env.begin(), opt.env.end());
    if (!opt.locpath.empty())
        l.env.push_back("LOCPATH=" + opt.locpath);
    l.env.push_back("TERM=xterm");
    // LD_PRELOAD takes a list, so the clock and the failing converter can be loaded together,
    // joined by ':'.
    std::string preload = opt.fake_clock ? fake_clock : "";
    if (opt.no_converter) {
        if (!preload.empty())
            preload += ':';
        preload += env_or("SFXTAIL_NO_CONVERTER", "");
    }
    if (!preload.empty()) {
        l.env.push_back("LD_PRELOAD=" + preload);
        // In a sanitized build the preloaded clock comes before the
        // sanitizer's runtime, which it neither needs nor disturbs.
        std::string asan = env_or("ASAN_OPTIONS", "");
        l.env.push_back("ASAN_OPTIONS=" + asan + (asan.empty() ? "" : ":") +
                        "verify_asan_link_order=0");
    }
    l.fsize_limit = opt.fsize_limit;
    // Left at its default, SIGXFSZ would kill the tool at the limit; ignored, the write fails and
    // the tool can report it. A limit of 0 counts, a negative one means none.
    l.ignore_xfsz = opt.fsize_limit >= 0;
    l.time_limit = opt.time_limit;
    Launched got = launch(l);
    TermResult r;
    r.status = got.status;
    r.screen = got.terminal;
    r.out = got.out;
    r.err = got.err;
    return r;
}

// The code point of the UTF-8 character at bytes[i], and its length.
static uint32_t code_point(const std::string &bytes, size_t i, size_t *len)
{
    auto b = static_cast<unsigned char>(bytes[i]);
    *len = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    // A sequence cut off by the end of the bytes counts as one byte, which keeps the loop below in
    // bounds.
    if (i + *len > bytes.size())
        *len = 1;
    // The lead byte keeps its payload bits: for E6 97 A5 the mask is 0x0F, giving 6, then 0x197,
    // then 0x65E5.
    uint32_t cp = *len == 1 ? b : b & (0x3F >> (*len - 1));
    for (size_t k = 1; k < *len; k++)
        cp = cp << 6 | (static_cast<unsigned char>(bytes[i + k]) & 0x3F);
    return cp;
}

// A fixed table, so the result does not depend on the locale the tests run in.
static bool wide(uint32_t cp)
{
    return (cp >= 0x1100 && cp <= 0x115F) || (cp >= 0x2E80 && cp <= 0xA4CF) ||
           (cp >= 0xAC00 && cp <= 0xD7A3) || (cp >= 0xF900 && cp <= 0xFAFF) ||
           (cp >= 0xFE30 && cp <= 0xFE4F) || (cp >= 0xFF00 && cp <= 0xFF60) ||
           (cp >= 0xFFE0 && cp <= 0xFFE6) || (cp >= 0x1F300 && cp <= 0x1FAFF) ||
           (cp >= 0x20000 && cp <= 0x3FFFD);
}

std::vector<std::string> screen_lines(const std::string &bytes, size_t columns)
{
    // Each cell holds a character's bytes; the second cell of a wide one
    // holds nothing.
    std::vector<std::vector<std::string>> rows(1);
    size_t row = 0;
    size_t col = 0;
    bool wrap_next = false; // the last column was written: the next one wraps
    // Moves down without touching the column, so text after a bare line feed starts further right.
    // Rows are only ever added; nothing scrolls away.
    auto down = [&] {
        if (++row == rows.size())
            rows.emplace_back();
    };
    for (size_t i = 0; i < bytes.size();) {
        char c = bytes[i];
        if (c == '\n' || c == '\r' || c == '\b') {
            if (c == '\n')
                down();
            else if (c == '\r')
                col = 0;
            else if (col > 0)
                col--;
            // Any cursor movement cancels a pending wrap: after 80 characters, a CR goes back to
            // the start of that same row.
            wrap_next = false;
            i++;
            continue;
        }
        size_t len = 1;
        size_t width = wide(code_point(bytes, i, &len)) ? 2 : 1;
        // A wide character at column 79 of 80 would need 81, so it moves whole to the next row.
        if (wrap_next || (columns > 0 && col + width > columns)) {
            down();
            col = 0;
            wrap_next = false;
        }
        // Taken only after down(), which may reallocate rows and leave an earlier reference
        // dangling.
        std::vector<std::string> &cells = rows[row];
        if (cells.size() < col + width)
            cells.resize(col + width, " ");
        cells[col] = bytes.substr(i, len);
        if (width == 2)
            cells[col + 1].clear();
        col += width;
        // The cursor stays on the last column until another character comes, so a full row
        // followed by CR LF leaves no empty row. With 0 columns this never matches.
        if (col == columns) {
            col--;
            wrap_next = true;
        }
        i += len;
    }
    std::vector<std::string> lines;
    for (const auto &cells : rows) {
        std::string line;
        for (const std::string &cell : cells)
            line += cell;
        // For an all-blank row the search gives npos, and npos + 1 is 0, so the whole row is
        // erased.
        line.erase(line.find_last_not_of(' ') + 1);
        lines.push_back(line);
    }
    // Drops just the one row a final line feed opened; empty input gives no lines.
    if (lines.back().empty())
        lines.pop_back();
    return lines;
}

std::string without_wine_cursor(const std::string &bytes)
{
    static const std::regex cursor("\x1b\\[\\?25[lh]");
    static const std::regex blanks("\x1b\\[K\x1b\\[([0-9]+)C");
    // Goes first, since a hide or show between the erase and the move would keep the second
    // pattern from matching.
    std::string s = std::regex_replace(bytes, cursor, "");
    std::smatch m;
    std::string out;
    // Erase followed by a move of 5 becomes five blanks. The match points into s, so its parts are
    // copied out before s is replaced.
    while (std::regex_search(s, m, blanks)) {
        out += m.prefix().str() + std::string(std::stoul(m[1].str()), ' ');
        s = m.suffix().str();
    }
    return out + s;
}
