// SPDX-License-Identifier: MIT
#include "messages.h"

#include "../platform/terminal.h"
#include "console.h"
#include "finish.h"
#include "state.h"

// Shift-JIS bytes, one escaped character per literal piece.
// clang-format off

// "err: %s が、開けません。\n"
const char MSG_OPEN[] = "err: %s "
                        "\x82\xaa" "\x81\x41" "\x8a\x4a" "\x82\xaf" "\x82\xdc"
                        "\x82\xb9" "\x82\xf1" "\x81\x42" "\n";

// "err: %s は、LHA's SFX ではありません。\n"
const char MSG_NOT_SFX[] = "err: %s "
                           "\x82\xcd" "\x81\x41" "LHA's SFX "
                           "\x82\xc5" "\x82\xcd" "\x82\xa0" "\x82\xe8" "\x82\xdc"
                           "\x82\xb9" "\x82\xf1" "\x81\x42" "\n";

// "err: %s には、書庫がありません。\n"
const char MSG_NO_ARCHIVE[] = "err: %s "
                              "\x82\xc9" "\x82\xcd" "\x81\x41" "\x8f\x91" "\x8c\xc9"
                              "\x82\xaa" "\x82\xa0" "\x82\xe8" "\x82\xdc" "\x82\xb9"
                              "\x82\xf1" "\x81\x42" "\n";

// "err: %s が、すでに存在します。\n"
const char MSG_EXISTS[] = "err: %s "
                          "\x82\xaa" "\x81\x41" "\x82\xb7" "\x82\xc5" "\x82\xc9"
                          "\x91\xb6" "\x8d\xdd" "\x82\xb5" "\x82\xdc" "\x82\xb7"
                          "\x81\x42" "\n";

// "err: %s へ出力中に問題が発生しました。\n"
const char MSG_WRITE[] = "err: %s "
                         "\x82\xd6" "\x8f\x6f" "\x97\xcd" "\x92\x86" "\x82\xc9"
                         "\x96\xe2" "\x91\xe8" "\x82\xaa" "\x94\xad" "\x90\xb6"
                         "\x82\xb5" "\x82\xdc" "\x82\xb5" "\x82\xbd" "\x81\x42" "\n";

// "err: メモリーが確保できません。"
const char MSG_NO_MEMORY[] = "err: "
                             "\x83\x81" "\x83\x82" "\x83\x8a" "\x81\x5b" "\x82\xaa"
                             "\x8a\x6d" "\x95\xdb" "\x82\xc5" "\x82\xab" "\x82\xdc"
                             "\x82\xb9" "\x82\xf1" "\x81\x42";

const char MSG_USAGE[] = "usage: %s WinSFX.EXE\n";

#define RULE79 "-------------------------------------------------------------------------------"

const char MSG_NOTE[] =
    RULE79 "\n"
    // " 作者より(^^)/"
    " " "\x8d\xec" "\x8e\xd2" "\x82\xe6" "\x82\xe8" "(^^)/" "\n"
    // "   このプログラムに対しては、常に不信感を持って下さい。"
    "   "
    "\x82\xb1" "\x82\xcc" "\x83\x76" "\x83\x8d" "\x83\x4f" "\x83\x89" "\x83\x80"
    "\x82\xc9" "\x91\xce" "\x82\xb5" "\x82\xc4" "\x82\xcd" "\x81\x41" "\x8f\xed"
    "\x82\xc9" "\x95\x73" "\x90\x4d" "\x8a\xb4" "\x82\xf0" "\x8e\x9d" "\x82\xc1"
    "\x82\xc4" "\x89\xba" "\x82\xb3" "\x82\xa2" "\x81\x42" "\n"
    // "   作成されたファイルは必ず各アーカイバーでテストして下さい。"
    "   "
    "\x8d\xec" "\x90\xac" "\x82\xb3" "\x82\xea" "\x82\xbd" "\x83\x74" "\x83\x40"
    "\x83\x43" "\x83\x8b" "\x82\xcd" "\x95\x4b" "\x82\xb8" "\x8a\x65" "\x83\x41"
    "\x81\x5b" "\x83\x4a" "\x83\x43" "\x83\x6f" "\x81\x5b" "\x82\xc5" "\x83\x65"
    "\x83\x58" "\x83\x67" "\x82\xb5" "\x82\xc4" "\x89\xba" "\x82\xb3" "\x82\xa2"
    "\x81\x42" "\n"
    RULE79;

// "やばいっ！"
const char MSG_YIKES[] = "\x82\xe2" "\x82\xce" "\x82\xa2" "\x82\xc1" "\x81\x49";
// clang-format on

// The same for a reader who does not read Japanese, on a terminal only:
// plain ASCII, the same lines.
static const char EN_OPEN[] = "err: %s cannot be opened.\n";
static const char EN_NOT_SFX[] = "err: %s is not a self-extractor this tool knows.\n";
static const char EN_NO_ARCHIVE[] = "err: %s holds no archive.\n";
static const char EN_CREATE[] = "err: %s cannot be created.\n";
static const char EN_EXISTS[] = "err: %s already exists.\n";
static const char EN_WRITE[] = "err: writing %s failed.\n";
static const char EN_NO_MEMORY[] = "err: out of memory.";
static const char EN_NOTE[] =
    RULE79 "\n"
           " From the author (^^)/\n"
           "   Always distrust this program.\n"
           "   Always test each file it creates with its archiver.\n" RULE79;
static const char EN_YIKES[] = "Yikes!";

// Redirected output is the scripts' interface and stays Japanese.
static const char *in_readers_language(const char *japanese, const char *english)
{
    return con_is_terminal() && !plat_user_reads_japanese() ? english : japanese;
}

const char *yikes_text()
{
    return in_readers_language(MSG_YIKES, EN_YIKES);
}

const char *open_failed_text()
{
    return in_readers_language(MSG_OPEN, EN_OPEN);
}

void print_message(int code)
{
    switch (code) {
    case ERR_IN_OPEN:
        con_name(open_failed_text(), in_name);
        break;
    case ERR_NOT_SFX:
        con_name(in_readers_language(MSG_NOT_SFX, EN_NOT_SFX), in_name);
        break;
    case ERR_NO_ARCHIVE:
        con_name(in_readers_language(MSG_NO_ARCHIVE, EN_NO_ARCHIVE), in_name);
        break;
    case ERR_OUT_OPEN:
        con_name(in_readers_language(MSG_OPEN, EN_CREATE), out_name);
        break;
    case ERR_OUT_EXISTS:
        con_name(in_readers_language(MSG_EXISTS, EN_EXISTS), out_name);
        break;
    case ERR_OUT_WRITE:
        con_name(in_readers_language(MSG_WRITE, EN_WRITE), out_name);
        break;
    case ERR_NO_MEMORY:
        con_line(in_readers_language(MSG_NO_MEMORY, EN_NO_MEMORY));
        break;
    case SHOW_NOTE:
        con_line(in_readers_language(MSG_NOTE, EN_NOTE));
        break;
    default:
        con_name(MSG_USAGE, prog_name);
        break;
    }
}

void fail(int code)
{
    print_message(code);
    finish(code);
}
