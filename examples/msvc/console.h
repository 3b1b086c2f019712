/*
 * What the C-runtime-free hosts of examples/msvc share: the few kernel32
 * functions they call, buffered output to the console, and the command
 * line's arguments. (There is no Microsoft C runtime on a Linux build
 * machine; these hosts need none.)
 */
#ifndef QUORVANE_EXAMPLE_CONSOLE_H
#define QUORVANE_EXAMPLE_CONSOLE_H

typedef void* HANDLE;
#define STD_OUTPUT_HANDLE ((unsigned long)-11)
__declspec(dllimport) HANDLE __stdcall GetStdHandle(unsigned long which);
__declspec(dllimport) int __stdcall WriteFile(HANDLE file, const void* data, unsigned long size,
                                              unsigned long* written, void* overlapped);
__declspec(dllimport) char* __stdcall GetCommandLineA(void);
__declspec(dllimport) void __stdcall ExitProcess(unsigned int code);

/* Output collects in one buffer, written out when full and at the end. */
static char out[4096];
static unsigned long used;

static void Flush(void) {
    unsigned long written = 0;
    if (used > 0) WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), out, used, &written, 0);
    used = 0;
}

static void Put(char c) {
    if (used == sizeof out) Flush();
    out[used++] = c;
}

static void PutText(const char* s) {
    while (*s != '\0') Put(*s++);
}

static void PutNumber(long n) {
    char digits[12];
    int count = 0;
    unsigned long u = n < 0 ? 0ul - (unsigned long)n : (unsigned long)n;
    if (n < 0) Put('-');
    do {
        digits[count++] = (char)('0' + u % 10);
        u /= 10;
    } while (u != 0);
    while (count > 0) Put(digits[--count]);
}

/* The next argument of the command line, zero-terminated in place (double
 * quotes group an argument with spaces), or 0 at the end. */
static char* NextArgument(char** cursor) {
    char* p = *cursor;
    char* start;
    char* to;
    int quoted = 0;
    while (*p == ' ' || *p == '\t') ++p;
    if (*p == '\0') return 0;
    start = to = p;
    for (; *p != '\0' && (quoted || (*p != ' ' && *p != '\t')); ++p) {
        if (*p == '"') quoted = !quoted;
        else *to++ = *p;
    }
    if (*p != '\0') ++p;
    *to = '\0';
    *cursor = p;
    return start;
}

#endif
