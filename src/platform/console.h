// Console layer: input mode, cursor, erasing, and key reads on the terminal.
// On a stream that is not a terminal every operation is a no-op that succeeds. The input
// mode is set, and keys are read from the terminal, only when the program owns it.
#pragma once

namespace tovu {

using console_handle = int;  // a file descriptor

extern console_handle console_in_handle;
extern console_handle console_out_handle;
extern console_handle console_err_handle;

bool console_is_terminal(console_handle h);
// The terminal's width in columns; 0 when the handle is no terminal or tells none.
int console_columns(console_handle h);

// Raw keys when the program owns the terminal: standard input and output are terminals
// and it runs in their foreground process group. Piped to a pager or run in the
// background it leaves the terminal's mode alone. SIGTERM and SIGHUP restore the
// terminal before they end the program.
void init_console_win32();
void reset_console_win32();
void cursor_off_win32(console_handle h);
void cursor_on_win32(console_handle h);
void locate_win32(console_handle h, int row, int column);
int get_cursor_position_win32(console_handle h, int* row, int* column);
void carriage_return_win32(console_handle h);
void clear_line_win32(console_handle h);
void erase_eof_win32(console_handle h);
void erase_eos_win32(console_handle h);
void erase_csb_win32(console_handle h);

// Keyboard. Without a terminal, keys come from standard input only when bytes are
// already waiting there; nothing ever blocks. A terminal the program does not own gives
// no keys.
bool key_pending();          // a key can be read without waiting
int read_key();              // unechoed; -1 when no key can come
int read_key_echo();         // echoed on standard output; -1 when no key can come
void drain_pending_keys();   // reads and drops every key already typed

// Restores the terminal (input mode, cursor) on any way out; safe to call twice.
void restore_terminal();

}  // namespace tovu
