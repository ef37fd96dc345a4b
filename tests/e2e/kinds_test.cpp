// SPDX-License-Identifier: MIT
// The stubs told by marks of their own, and archives behind any other
// stub, each found by its headers: where each kind's search starts, the
// false headers it passes over, and the output's extension.
#include "../support/fixtures.h"
#include "cases.h"

static const std::string LZH0 = lzh_archive("-lh0-", 0);
static const std::string LZH1 = lzh_archive("-lh5-", 1);
static const std::string LZH2 = lzh_archive("-lh5-", 2);

// The input, the line the tool prints for it (after "X.EXE "), and the
// archive that must come out.
static Case cut(std::string name, const std::string &stub, const std::string &archive,
                const std::string &line, const std::string &ext = "LZH",
                const std::string &in = "X.EXE")
{
    std::string out = "X." + ext;
    return {.name = std::move(name),
            .input = stub + archive,
            .args = {in},
            .out = T(in + " " + line + "\n" + out + " OK!\n"),
            .out_file = out,
            .tail_from = static_cast<long long>(stub.size()),
            .in_file = in};
}

static const std::string UNKNOWN_LZH = "holds an LZH archive behind an unknown stub";
static const std::string UNKNOWN_ARJ = "holds an ARJ archive behind an unknown stub";

static Case refused(std::string name, std::string input, const std::string &line = "")
{
    return {.name = std::move(name),
            .input = std::move(input),
            .args = {"X.EXE"},
            .out = (line.empty() ? "" : T("X.EXE " + line + "\n")) + not_sfx(),
            .status = 11};
}

// PMarc's archive ends in CP/M padding, 1A to a multiple of 128.
static std::string padded(std::string s, size_t from)
{
    while ((s.size() + from) % 128 != 0)
        s += '\x1a';
    return s;
}

// A level-0 header whose checksum is wrong, and one whose packed size
// runs past the end of the file.
static std::string bad_checksum()
{
    std::string m = lzh_member("-lh5-", "FALSE.TXT", "data");
    m[1] = static_cast<char>(m[1] + 1);
    return m;
}

static std::string past_the_end()
{
    std::string m = lzh_member("-lh5-", "FALSE.TXT", "data");
    m[7 + 3] = 0x40;
    m[1] = static_cast<char>(m[1] + 0x40); // the checksum stays right
    return m;
}

static std::string bad_arj_crc()
{
    std::string a = arj_archive();
    a[10 + 4] ^= 1; // a byte inside the basic header
    return a;
}

// A member that passes on its own, followed by what is no header.
static std::string member_then_junk()
{
    return lzh_member("-lh0-", "ALONE.TXT", "alone") + "junk that is no member";
}

static const std::string PE = pe_stub();
static const std::string DESCRIBED_ELF = elf_stub() + arj_descriptor(elf_stub());

static const Case KINDS[] = {
    // One row per kind.
    cut("lharc_com", lharc_com_stub(), LZH0, "is LHarc's SFX 1.13S (c) test stub, 1989", "LZH",
        "X.COM"),
    cut("lharc_exe_text_at_37", lharc_exe_stub(37), LZH0, "is LHarc's SFX 1.13S (c) test stub, 1989"),
    cut("lharc_exe_text_at_38", lharc_exe_stub(38), LZH0, "is LHarc's SFX 1.13S (c) test stub, 1989"),
    cut("explzh_ansi", declha_stub(false), LZH1, "is ExpLZH's SFX"),
    cut("explzh_unicode", declha_stub(true), LZH1, "is ExpLZH's SFX"),
    cut("lh2", lh2_stub(), LZH0, "is LH/2's SFX"),
    cut("larc_com", larc_stub(), lzh_archive("-lz5-"), "is SFX by LARC V3.33", "LZS", "X.COM"),
    cut("pmarc_com", pmarc_stub(), padded(lzh_archive("-pm0-"), pmarc_stub().size()),
        "is PMarc's SFX", "PMA", "X.COM"),
    cut("arj_descriptor_elf", DESCRIBED_ELF, arj_archive(), "is ARJ's SFX", "ARJ"),
    cut("arj_descriptor_type_1", elf_stub() + arj_descriptor(elf_stub(), 1), arj_archive(),
        "is ARJ's SFX", "ARJ"),
    // The earlier LHA texts: the DOS stub's line, its search from 86.
    [] {
        std::string stub = dos_stub(1024, "LHa's SFX 2.13S (c) test stub, 1991\r\n");
        return Case{.name = "dos_lha_earlier_text",
                    .input = stub + LZH1,
                    .args = {"X.EXE"},
                    .out = T("X.EXE is LHa's SFX 2.13S (c) test stub, 1991\r\nX.LZH OK!\n"),
                    .out_file = "X.LZH",
                    .tail_from = 1024};
    }(),
    [] {
        std::string stub = dos_stub(1024, "LH's SFX 1.00 (c) test stub, 1990\r\n");
        return Case{.name = "dos_lh_earlier_text",
                    .input = stub + LZH0,
                    .args = {"X.EXE"},
                    .out = T("X.EXE is LH's SFX 1.00 (c) test stub, 1990\r\nX.LZH OK!\n"),
                    .out_file = "X.LZH",
                    .tail_from = 1024};
    }(),

    // Behind any other stub: from the end of its image, else from 0.
    cut("pe_overlay", PE, LZH2, UNKNOWN_LZH),
    cut("elf_sections_end", elf_stub(), LZH1, UNKNOWN_LZH),
    cut("mz_size", mz(1536) + std::string(), LZH0, UNKNOWN_LZH),
    cut("no_executable", "Some text before the archive.\r\n", LZH0, UNKNOWN_LZH),
    cut("pe_arj", PE, arj_archive(), UNKNOWN_ARJ, "ARJ"),
    // A descriptor whose CRC is not the stub's: an archive, but no kind.
    cut("arj_descriptor_wrong_crc", elf_stub() + arj_descriptor(elf_stub() + "x"), arj_archive(),
        UNKNOWN_ARJ, "ARJ"),
    // The earlier of the two wins, both found in one pass: an LZH archive
    // that ends at its mark before an ARJ one, and an ARJ archive before
    // one that reaches the end of the file.
    cut("the_earlier_of_lzh_and_arj", PE, LZH0 + arj_archive(), UNKNOWN_LZH),
    cut("the_earlier_of_arj_and_lzh", PE, arj_archive() + LZH0, UNKNOWN_ARJ, "ARJ"),
    cut("lz_extension", PE, lzh_archive("-lzs-"), UNKNOWN_LZH, "LZS"),
    cut("pm_extension", PE, lzh_archive("-pm2-"), UNKNOWN_LZH, "PMA"),
    // A help text's archive ahead of the real one: the one that reaches
    // the end of the file wins; where none does, the first.
    cut("help_archive_ahead", PE + LZH0 + "stub code", LZH1, UNKNOWN_LZH),
    {.name = "only_a_help_archive",
     .input = PE + LZH0 + "stub code",
     .args = {"X.EXE"},
     .out = T("X.EXE " + UNKNOWN_LZH + "\nX.LZH OK!\n"),
     .out_file = "X.LZH",
     .tail_from = static_cast<long long>(PE.size())},
    cut("padding_after_the_end_mark", PE, LZH0 + std::string(300, '\0') + "\x1a\x1a", UNKNOWN_LZH),

    // False headers, each before the true one: the first valid one wins.
    cut("false_lhd_string", PE + "xx-lhd-Bad table (case b)", LZH1, UNKNOWN_LZH),
    cut("false_checksum", PE + bad_checksum(), LZH1, UNKNOWN_LZH),
    cut("false_packed_size_past_the_end", PE + past_the_end(), LZH1, UNKNOWN_LZH),
    cut("false_arj_crc", PE + bad_arj_crc(), arj_archive(), UNKNOWN_ARJ, "ARJ"),
    // A PMarc pseudo-header too short to hold its own packed size is none.
    cut("false_pmarc_header_too_short", std::string("\0\0-pms-", 7) + std::string(15, 'x'), LZH0,
        UNKNOWN_LZH),
    cut("false_member_then_junk", PE + member_then_junk(), LZH0, UNKNOWN_LZH),
    cut("false_level_2_crc", PE + [] {
            std::string m = lzh_archive("-lh5-", 2);
            m[27] ^= 1;
            return m;
        }(),
        LZH2, UNKNOWN_LZH),
    // The ExpLZH stub's own false -lhd- before its overlay is not taken.
    cut("explzh_false_header_in_image", declha_stub(false), LZH0, "is ExpLZH's SFX"),

    // The ends of an archive.
    cut("archive_without_end_mark", PE, LZH0.substr(0, LZH0.size() - 1), UNKNOWN_LZH),
    cut("last_member_cut_short", PE, LZH0.substr(0, LZH0.size() - 5), UNKNOWN_LZH),
    refused("only_a_false_header", PE + bad_checksum() + "tail"),
    refused("first_member_cut_short", PE + LZH0.substr(0, 30)),
    refused("pe_without_archive", PE),
    refused("elf_without_archive", elf_stub()),
    refused("arj_wrong_crc_only", PE + bad_arj_crc()),
    // Known marks whose archive is missing: the line, then code 11.
    refused("explzh_without_archive", declha_stub(false), "is ExpLZH's SFX"),
};

CASE_TABLE(Kinds, KINDS);
