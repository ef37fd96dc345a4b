// SPDX-License-Identifier: MIT
// The Windows-style stub: its variant, version text, Title and Run, and
// the search start it stores.
#include "../support/fixtures.h"
#include "cases.h"

enum { WINDOW = 20480 };

static const std::string OPEN_LINE = "X.EXE is\n LHA's SFX ";

static std::string settings(const std::string &title, const std::string &run)
{
    std::string s;
    if (!title.empty())
        s += "   Title: " + title + "\n";
    if (!run.empty())
        s += "     Run: " + run + "\n";
    return s;
}

// A stub of the given shape followed by an archive at its search start.
// Title and Run are the stub's own bytes, whatever their encoding, and
// are shown as they are (line feeds aside): only the tool's texts around
// them go through the UTF-8 to Shift-JIS conversion.
// On POSIX the settings read as `reads` says, where given: bytes that are
// no Shift-JIS text show as the reader's text shows them.
static Case win_ok(std::string name, const WinStub &w, const std::string &shown_version,
                   const std::string &reads = "")
{
    std::string img = win_stub(w) + lzh_body(4000);
    const std::string fields = settings(w.title, w.run);
    return {.name = std::move(name),
            .input = img,
            .args = {"X.EXE"},
            .out = T(OPEN_LINE + shown_version + "\n") +
                   (reads.empty() ? Said(crlf(fields)) : file_text(fields, reads)) +
                   T("X.LZH OK!\n"),
            .out_file = "X.LZH",
            .tail_from = static_cast<long long>(w.size)};
}

static WinStub with_version(std::string version, size_t where = 0x400)
{
    WinStub w;
    w.version = std::move(version);
    w.version_at = where;
    return w;
}

static WinStub with_settings(int variant, std::string title, std::string run)
{
    WinStub w;
    w.variant = variant;
    w.title = std::move(title);
    w.run = std::move(run);
    return w;
}

static WinStub big_stub(size_t version_at)
{
    WinStub w = with_version("9.99", version_at);
    w.size = w.search_start = 0x6000;
    return w;
}

// A stub whose fields are written over after it is made.
static Case win_patched(std::string name, std::string img, std::string shown, long long from)
{
    return {.name = std::move(name),
            .input = std::move(img),
            .args = {"X.EXE"},
            .out = T(shown + "X.LZH OK!\n"),
            .out_file = "X.LZH",
            .tail_from = from};
}

static std::string short_version_input()
{
    WinStub w = with_version("9.99", 880);
    w.size = 900;
    w.search_start = 0;
    std::string img = win_stub(w);
    img.pop_back(); // the printable text runs up to the last byte
    return img;
}

static std::string title_cut_by_end_of_input()
{
    WinStub w = with_settings(1, "ABCDEFGHIJKL", "");
    w.size = 600;
    return win_stub(w).substr(0, 526);
}

static std::string input_of_513_bytes()
{
    std::string img = at(win_stub(WinStub{}).substr(0, 513), 100, "-lh5-");
    img[512] = 0x30; // the search start's high byte is past the end: 0
    return img;
}

// A stub long enough for the 32-bit stubs' version at 22 or 39 KiB.
static WinStub mark_stub()
{
    WinStub w;
    w.size = w.search_start = 0xA000;
    return w;
}

static std::string utf16(const std::string &ascii)
{
    std::string s;
    for (char c : ascii)
        s += std::string{c, '\0'};
    return s;
}

static const std::string TITLE_40 = "Forty bytes of Title: 0123456789abcdefgh";

static const Case WINSFX[] = {
    // Variants: the Run offset, and an unknown mark.
    win_ok("variant_1a01_title_and_run", with_settings(1, "Setup of Tools", "setup.exe /s"),
           "2.01"),
    win_ok("variant_5c02_title_and_run", with_settings(2, "Setup of Tools", "setup.exe /s"),
           "2.01"),
    win_patched("variant_1a01_ignores_854",
                at(win_stub(with_settings(1, "", "RUN1")), 854, "RUN2") + lzh_body(99),
                OPEN_LINE + "2.01\n" + settings("", "RUN1"), 0x5000),
    win_patched("variant_5c02_ignores_664",
                at(win_stub(with_settings(2, "", "RUN2")), 664, "RUN1") + lzh_body(99),
                OPEN_LINE + "2.01\n" + settings("", "RUN2"), 0x5000),
    // Mark bytes reversed: unknown, and the search starts at 48 (a mark
    // at 30 lies before it).
    win_patched(
        "variant_reversed_is_unknown",
        at(at(at(win_stub(with_settings(1, "T", "R")), 16, "\x01\x1a"), 30, "-lh"), 48, "-lh5-"),
        OPEN_LINE + "(unknow type)\n", 46),
    // And a mark from 47 on is not seen.
    win_patched("variant_unknown_mark_at_47_unseen",
                at(at(win_stub(with_settings(1, "T", "R")), 16, "\x01\x1a"), 47, "-lh-lh5-"),
                OPEN_LINE + "(unknow type)\n", 48),

    // The version text: printable ASCII after the pattern, in the window.
    win_ok("version_ends_at_control_byte", with_version("1.00 ABC\r more"), "1.00 ABC"),
    win_ok("version_ends_at_shift_jis_byte", with_version("\x82\xa0 1.0"), ""),
    win_ok("version_ends_at_7f", with_version("\x7f 1.0"), ""),
    win_ok("version_blank_and_tilde_are_printable", with_version(" ~1.0~ "), " ~1.0~ "),
    win_ok("version_pattern_beyond_window", big_stub(WINDOW), ""),
    win_ok("version_pattern_straddles_window_end", big_stub(WINDOW - 10), ""),
    win_ok("version_pattern_completes_at_window_end", big_stub(WINDOW - 17), ""),
    win_ok("version_text_runs_to_window_end", big_stub(WINDOW - 17 - 2), "9."),
    win_patched("version_any_bytes_zero", at(win_stub(WinStub{}), 0x404, zeros(8)) + lzh_body(99),
                OPEN_LINE + "2.01\n", 0x5000),
    // The 'L' that breaks a partial match starts the pattern.
    win_patched("version_after_an_extra_L", at(win_stub(WinStub{}), 0x3FF, "L") + lzh_body(99),
                OPEN_LINE + "2.01\n", 0x5000),
    win_patched("version_pattern_absent", at(win_stub(WinStub{}), 0x400, "LZX") + lzh_body(99),
                OPEN_LINE + "\n", 0x5000),
    // Without the pattern, the version the stub carries: the 16-bit
    // stubs' text (their 書庫 is followed by です, not a blank), the 32-bit
    // ones', in ASCII or in UTF-16LE.
    win_patched("version_of_a_16_bit_stub",
                at(at(win_stub(WinStub{}), 0x400, sjis("LZH 自己解凍書庫です")), 0x1000,
                   std::string("LZH SFX V2.13.w16.0008\0", 23)) +
                    lzh_body(99),
                OPEN_LINE + "LZH SFX V2.13.w16.0008\n", 0x5000),
    win_patched("version_of_a_32_bit_stub",
                at(at(win_stub(mark_stub()), 0x400, "LZX"), 22 * 1024,
                   std::string("WinSFX32 V2.20.0.1\0", 19)) +
                    lzh_body(99),
                OPEN_LINE + "WinSFX32 V2.20.0.1\n", 0xA000),
    win_patched("version_of_a_32_bit_unicode_stub",
                at(at(win_stub(mark_stub()), 0x400, "LZX"), 39 * 1024,
                   utf16("WinSFX32U V3.02.0.1") + std::string(2, '\0')) +
                    lzh_body(99),
                OPEN_LINE + "WinSFX32U V3.02.0.1\n", 0xA000),
    win_patched("version_pattern_before_the_stub_s_own",
                at(win_stub(mark_stub()), 0x1000, std::string("LZH SFX V2.13.w16.0008\0", 23)) +
                    lzh_body(99),
                OPEN_LINE + "2.01\n", 0xA000),
    {.name = "version_text_runs_to_end_of_short_input",
     .input = short_version_input(),
     .args = {"X.EXE"},
     .out = T(OPEN_LINE + "9.99\n") + not_sfx(),
     .status = 11},

    // Title and Run: set or not, long, and bytes copied as they are.
    win_ok("title_of_40_bytes_crosses_a_piece", with_settings(1, TITLE_40, "go"), "2.01"),
    win_ok("title_ends_with_its_piece", with_settings(1, std::string(28, 'T'), ""), "2.01"),
    win_ok("title_only", with_settings(1, "Only a title", ""), "2.01"),
    win_ok("run_only", with_settings(2, "", "run.exe"), "2.01"),
    win_ok("neither_set", with_settings(1, "", ""), "2.01"),
    win_ok("line_feeds_inside_settings", with_settings(1, "two\nlines", "a\nb"), "2.01"),
    win_ok("shift_jis_title", with_settings(1, sjis("表題のテスト"), ""), "2.01"),
    // Bytes of no encoding at all, and one ending in a Shift-JIS lead byte.
    win_ok("title_and_run_bytes_copied_as_they_are",
           with_settings(2, "\x80\xa0\xfd\xfe\xff\x7f", "\x01\x1b[m\x82"), "2.01",
           "   Title: \ufffd\ufffd\ufffd\ufffd\ufffd\\x7f\n"
           "     Run: \\x01\\x1b[m\ufffd\n"),
    {.name = "title_cut_by_end_of_input",
     .input = title_cut_by_end_of_input(),
     .args = {"X.EXE"},
     .out = T(OPEN_LINE + "\n" + settings("ABCDEFGHIJ", "")) + not_sfx(),
     .status = 11},

    // The search start stored at 512.
    win_patched("search_start_skips_an_earlier_mark",
                at(win_stub(WinStub{}) + lzh_body(90), 0x4000, "-lh"), OPEN_LINE + "2.01\n",
                0x5000),
    [] {
        WinStub w;
        w.search_start = 0;
        w.size = 0x1000;
        return win_ok("search_start_zero", w, "2.01");
    }(),
    win_patched("input_of_513_bytes", input_of_513_bytes(), OPEN_LINE + "\n", 98),
};

CASE_TABLE(WinSfx, WINSFX);
