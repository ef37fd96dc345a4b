// Standard output as a text stream: every LF goes out as CR LF, every other
// byte unchanged, buffered until the process ends.
#ifndef SFXTAIL_CONSOLE_H
#define SFXTAIL_CONSOLE_H

// Formatted output: each %s or %Ns (right-aligned in N columns) takes the
// next argument; nothing is added.
void con_fmt(const char *fmt, const char *a = nullptr, const char *b = nullptr);
// Line output: the text and one line end.
void con_line(const char *text);
// Single-character output.
void con_char(char c);
void con_flush();

#endif
