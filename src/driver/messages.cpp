// SPDX-License-Identifier: MIT
#include "messages.h"

#include "../platform/terminal.h"
#include "console.h"
#include "finish.h"
#include "state.h"

#include <cstring>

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

// The same for a reader who does not read Japanese: plain ASCII, the same
// lines.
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
static const char EN_CHANGED[] = "the input changed during the copy";
// clang-format off
// "コピー中に入力が変わりました"
static const char MSG_CHANGED[] = "\x83\x52" "\x83\x73" "\x81\x5b" "\x92\x86" "\x82\xc9"
                                  "\x93\xfc" "\x97\xcd" "\x82\xaa" "\x95\xcf" "\x82\xed"
                                  "\x82\xe8" "\x82\xdc" "\x82\xb5" "\x82\xbd";

static const char EN_MOVED[] = "the output was moved or removed during the copy";
// "コピー中に出力先が移されたか消されました"
static const char MSG_MOVED[] = "\x83\x52" "\x83\x73" "\x81\x5b" "\x92\x86" "\x82\xc9"
                                "\x8f\x6f" "\x97\xcd" "\x90\xe6" "\x82\xaa" "\x88\xda"
                                "\x82\xb3" "\x82\xea" "\x82\xbd" "\x82\xa9" "\x8f\xc1"
                                "\x82\xb3" "\x82\xea" "\x82\xdc" "\x82\xb5" "\x82\xbd";

// After the output's name, where a stop signal ended the copy.
static const char EN_STOPPED[] = "interrupted: removed.";
static const char EN_STOPPED_KEPT[] = "interrupted: not removed.";
// "中断しました。削除しました。"
static const char MSG_STOPPED[] = "\x92\x86" "\x92\x66" "\x82\xb5" "\x82\xdc" "\x82\xb5" "\x82\xbd"
                                  "\x81\x42" "\x8d\xed" "\x8f\x9c" "\x82\xb5" "\x82\xdc" "\x82\xb5"
                                  "\x82\xbd" "\x81\x42";
// "中断しました。削除していません。"
static const char MSG_STOPPED_KEPT[] = "\x92\x86" "\x92\x66" "\x82\xb5" "\x82\xdc" "\x82\xb5"
                                       "\x82\xbd" "\x81\x42" "\x8d\xed" "\x8f\x9c" "\x82\xb5"
                                       "\x82\xc4" "\x82\xa2" "\x82\xdc" "\x82\xb9" "\x82\xf1"
                                       "\x81\x42";
// clang-format on

// A reason of the tool's own, where the system reported nothing.
static const char *own_reason;
// The warning of a failed copy comes first, where the name was taken
// while the copy ran.
static bool yikes_first;

// The exact bytes (the Windows build's redirected form, which its callers
// read) are Japanese; a text for a reader is in the reader's language.
static bool in_english()
{
    return con_converted() && !plat_user_reads_japanese();
}

static const char *in_readers_language(const char *japanese, const char *english)
{
    return in_english() ? english : japanese;
}

static const char *yikes_text()
{
    return in_readers_language(MSG_YIKES, EN_YIKES);
}

static const char *open_failed_text()
{
    return in_readers_language(MSG_OPEN, EN_OPEN);
}

// A failure's message with the system's reason before the sentence's end:
// "err: X cannot be opened: Permission denied." or, in Japanese, the
// reason in full-width brackets before the closing 。. The exact bytes
// carry no reason.
static void print_failure(const char *text, const char *name)
{
    const char *reason = "";
    if (con_converted())
        reason = own_reason != nullptr ? own_reason : plat_reason_text();
    if (*reason == '\0') {
        con_name(text, name);
        return;
    }
    bool english = in_english();
    // Every such text ends in ".\n", or "。\n" (3 bytes) in Japanese.
    char head[64];
    size_t len = strlen(text) - (english ? 2 : 3);
    if (len >= sizeof head)
        len = sizeof head - 1;
    memcpy(head, text, len);
    head[len] = '\0';
    con_name(head, name);
    con_fmt(english ? ": " : "\x81\x69", nullptr);
    if (own_reason != nullptr)
        con_fmt(own_reason, nullptr);
    else
        con_name("%s", reason);
    con_fmt(english ? ".\n" : "\x81\x6a\x81\x42\n", nullptr);
}

void print_message(int code)
{
    // Only the note is what was asked for; everything else is an error.
    bool error = code != SHOW_NOTE;
    if (error)
        con_errors(true);
    switch (code) {
    case ERR_IN_OPEN:
        print_failure(open_failed_text(), in_name);
        break;
    case ERR_NOT_SFX:
        con_name(in_readers_language(MSG_NOT_SFX, EN_NOT_SFX), in_name);
        break;
    case ERR_NO_ARCHIVE:
        con_name(in_readers_language(MSG_NO_ARCHIVE, EN_NO_ARCHIVE), in_name);
        break;
    case ERR_OUT_OPEN:
        print_failure(in_readers_language(MSG_OPEN, EN_CREATE), out_name);
        break;
    case ERR_OUT_EXISTS:
        if (yikes_first)
            con_line(yikes_text());
        print_failure(in_readers_language(MSG_EXISTS, EN_EXISTS), out_name);
        break;
    case ERR_OUT_WRITE:
        con_line(yikes_text());
        print_failure(in_readers_language(MSG_WRITE, EN_WRITE), out_name);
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
    // A run of several files goes on after an error of its own.
    if (error)
        con_errors(false);
    own_reason = nullptr;
    yikes_first = false;
}

void fail(int code)
{
    // The system's reason first, before any other call can change it.
    plat_take_reason(code == ERR_OUT_EXISTS ? PLAT_EXISTS : PLAT_LAST_ERROR);
    print_message(code);
    finish(code);
}

void prepare_interruption()
{
    // Only ever on a terminal, so in the reader's language.
    bool japanese = plat_user_reads_japanese();
    con_stop_notes(japanese ? MSG_STOPPED : EN_STOPPED,
                   japanese ? MSG_STOPPED_KEPT : EN_STOPPED_KEPT);
}

void fail_input_changed()
{
    own_reason = in_readers_language(MSG_CHANGED, EN_CHANGED);
    fail(ERR_OUT_WRITE);
}

void fail_unexplained(int code)
{
    own_reason = "";
    fail(code);
}

void fail_output_moved()
{
    own_reason = in_readers_language(MSG_MOVED, EN_MOVED);
    fail(ERR_OUT_WRITE);
}

void fail_name_taken()
{
    yikes_first = true;
    fail(ERR_OUT_EXISTS);
}

void fail_name_too_long(const char *name)
{
    plat_take_reason(PLAT_NAME_TOO_LONG);
    con_errors(true);
    print_failure(open_failed_text(), name);
    con_errors(false);
    finish(ERR_IN_OPEN);
}
