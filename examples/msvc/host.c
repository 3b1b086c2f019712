/*
 * A Windows host built the way a Microsoft toolchain builds one: compiled for
 * the MSVC ABI and linked by a linker that follows the Microsoft linker's
 * rules and defaults (/SAFESEH on x86) against Quorvane.lib. It needs no C
 * runtime (there is none of Microsoft's on a Linux build machine): it calls
 * only kernel32 and prints the same text as the other hosts.
 *
 *   host FILE...   prints what each reader returns for each file, in hex
 *
 * Built and linked by examples/run.sh:
 *   clang --target=i686-pc-windows-msvc -ffreestanding -c host.c
 *   lld-link /entry:start /subsystem:console /nodefaultlib host.obj Quorvane.lib kernel32.lib
 */
#include <Quorvane.h>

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

static void PrintResult(const char* name, PFN_GetLadderData read, const char* path) {
    static const char hex[] = "0123456789ABCDEF";
    int32_t len = -12345;
    unsigned char* block = (unsigned char*)read(path, &len);
    int32_t i;
    PutText(name);
    Put(' ');
    PutText(path);
    PutText(": ");
    if (block == 0) {
        PutText("null, length ");
        PutNumber(len);
        Put('\n');
        return;
    }
    PutNumber(len);
    PutText(" bytes\n");
    for (i = 0; i < len; ++i) {
        Put(hex[block[i] >> 4]);
        Put(hex[block[i] & 15]);
        Put((i % 32 == 31 || i == len - 1) ? '\n' : ' ');
    }
    FreeLadderData(block);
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

void start(void) {
    char* cursor = GetCommandLineA();
    char* path;
    NextArgument(&cursor); /* the program's own name */
    while ((path = NextArgument(&cursor)) != 0) {
        PrintResult("GetLadderData", GetLadderData, path);
        PrintResult("GetLadderCommentData", GetLadderCommentData, path);
        PrintResult("GetLadderAddressData", GetLadderAddressData, path);
    }
    FreeLadderData(0);
    Flush();
    ExitProcess(0);
}
