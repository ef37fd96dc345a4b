// SPDX-License-Identifier: MIT
#include "cases.h"

#include "../support/fixtures.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <set>

std::string shown(const std::string &bytes)
{
    std::string s;
    for (unsigned char c : bytes) {
        if (c == '\n')
            s += "\\n\n";
        else if (c == '\r')
            s += "\\r";
        else if (c >= 0x20 && c < 0x7f && c != '\\')
            s += static_cast<char>(c);
        else {
            char buf[8];
            snprintf(buf, sizeof buf, "\\x%02x", c);
            s += buf;
        }
    }
    return s;
}

void run_case(const Case &c)
{
    if (c.posix_only && under_wine())
        GTEST_SKIP() << "POSIX build only";
    if (c.wine_only && !under_wine())
        GTEST_SKIP() << "Windows build only";
    Sandbox box;
    const std::string wdir = windows_path(box.dir);
    auto fill = [&wdir](std::string s) {
        for (size_t at = s.find("@WDIR@"); at != std::string::npos; at = s.find("@WDIR@"))
            s.replace(at, 6, wdir);
        return s;
    };
    std::vector<std::string> args;
    for (const std::string &a : c.args)
        args.push_back(fill(a));
    if (!c.no_input)
        box.write(c.in_file, c.input);
    if (c.setup)
        c.setup(box);
    // Faults are counted in whole reads.
    if (!c.opt.fault.empty() && short_reads())
        GTEST_SKIP() << "a fault among reads cut short";
    if (c.skip_why) {
        std::string why = c.skip_why(box);
        if (!why.empty())
            GTEST_SKIP() << why;
    }
    std::set<std::string> before = box.names();

    Result r = run_tool(box, args, c.opt);

    if (c.opt.close_stdout || c.opt.reader_takes >= 0) {
        EXPECT_EQ(shown(r.banner + r.out), shown(fill(c.out)));
    } else {
        EXPECT_TRUE(banner_ok(r.banner)) << shown(r.banner);
        EXPECT_EQ(shown(r.out), shown(fill(c.out)));
    }
    EXPECT_EQ(r.status, c.status);
    std::set<std::string> after = box.names();
    std::set<std::string> created;
    std::set_difference(after.begin(), after.end(), before.begin(), before.end(),
                        std::inserter(created, created.end()));
    std::set<std::string> expected;
    if (!c.out_file.empty())
        expected.insert(c.out_file);
    EXPECT_EQ(created, expected);
    if (!c.out_file.empty() && c.tail_from >= 0 && box.exists(c.out_file)) {
        std::string got = box.read(c.out_file);
        std::string want = c.input.substr(static_cast<size_t>(c.tail_from));
        EXPECT_EQ(got.size(), want.size());
        EXPECT_TRUE(got == want) << "output file differs from the input's tail";
    }
    if (c.check)
        c.check(box);
}

std::string at(std::string img, size_t off, const std::string &bytes)
{
    put(img, off, bytes);
    return img;
}

std::string mz(size_t n)
{
    return at(zeros(n), 0, "MZ");
}

std::string not_sfx(const std::string &name)
{
    return T("err: " + name + " は、LHA's SFX ではありません。\n");
}

std::string cannot_open(const std::string &name)
{
    return T("err: " + name + " が、開けません。\n");
}

std::string exists_msg(const std::string &name)
{
    return T("err: " + name + " が、すでに存在します。\n");
}

std::string write_failed(const std::string &name)
{
    return T("やばいっ！\nerr: " + name + " へ出力中に問題が発生しました。\n");
}
