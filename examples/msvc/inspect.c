/*
 * The tool of examples/inspect.c built the way a Microsoft toolchain builds
 * one: compiled for the MSVC ABI and linked by a linker that follows the
 * Microsoft linker's rules and defaults (/SAFESEH on x86) against
 * QuorvaneInspect.lib. It needs no C runtime: it reads the files and writes
 * its lines through kernel32, and prints the same text as examples/inspect.c.
 *
 *   inspect FILE...
 *
 * Built and linked by examples/run.sh:
 *   clang --target=i686-pc-windows-msvc -ffreestanding -c inspect.c
 *   lld-link /entry:start /subsystem:console /nodefaultlib inspect.obj QuorvaneInspect.lib kernel32.lib
 */
#include <QuorvaneInspect.h>

#include "console.h"

#define GENERIC_READ 0x80000000ul
#define FILE_SHARE_READ 1ul
#define OPEN_EXISTING 3ul
#define INVALID_HANDLE_VALUE ((HANDLE)(size_t)-1)
#define STD_ERROR_HANDLE ((unsigned long)-12)
#define INVALID_FILE_SIZE 0xFFFFFFFFul
__declspec(dllimport) HANDLE __stdcall CreateFileA(const char* name, unsigned long access, unsigned long share,
                                                   void* security, unsigned long disposition,
                                                   unsigned long flags, HANDLE templateFile);
__declspec(dllimport) int __stdcall ReadFile(HANDLE file, void* data, unsigned long size, unsigned long* read,
                                             void* overlapped);
__declspec(dllimport) unsigned long __stdcall GetFileSize(HANDLE file, unsigned long* high);
__declspec(dllimport) int __stdcall CloseHandle(HANDLE handle);
__declspec(dllimport) HANDLE __stdcall GetProcessHeap(void);
__declspec(dllimport) void* __stdcall HeapAlloc(HANDLE heap, unsigned long flags, size_t size);
__declspec(dllimport) int __stdcall HeapFree(HANDLE heap, unsigned long flags, void* block);

/* The records come in batches of this many (outside the stack: a frame of
 * more than a page would call the C runtime's stack probe). */
static QV_RECORD batch[256];

/* Counts the records the walk passed over without an entry. */
static int32_t CountRecords(void* context, const QV_RECORD* records, uint32_t count) {
    unsigned long* counts = (unsigned long*)context;
    uint32_t i;
    for (i = 0; i < count; ++i) counts[records[i].Use == QV_USE_INDEXED ? 0 : 1] += 1;
    return 1;
}

/* The whole file (up to 4 GB), or 0. */
static unsigned char* ReadWhole(const char* path, unsigned long* size) {
    HANDLE f = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, 0, OPEN_EXISTING, 0, 0);
    unsigned char* bytes = 0;
    unsigned long got = 0, part = 0;
    *size = 0;
    if (f == INVALID_HANDLE_VALUE) return 0;
    *size = GetFileSize(f, 0);
    if (*size != INVALID_FILE_SIZE) bytes = (unsigned char*)HeapAlloc(GetProcessHeap(), 0, *size + 1);
    while (bytes != 0 && got < *size && ReadFile(f, bytes + got, *size - got, &part, 0) && part > 0) got += part;
    CloseHandle(f);
    if (bytes != 0 && got != *size) {
        HeapFree(GetProcessHeap(), 0, bytes);
        bytes = 0;
    }
    return bytes;
}

static void Inspect(const char* path, unsigned int* status) {
    unsigned long size = 0;
    unsigned char* bytes = ReadWhole(path, &size);
    QV_FILE* file;
    int32_t kind;
    QV_REFUSAL why;
    char words[300];
    if (bytes == 0) {
        unsigned long written = 0, length = 0;
        Flush();
        while (path[length] != '\0') ++length;
        WriteFile(GetStdHandle(STD_ERROR_HANDLE), path, length, &written, 0);
        WriteFile(GetStdHandle(STD_ERROR_HANDLE), ": cannot be read\n", 17, &written, 0);
        *status = 1;
        return;
    }
    file = QvOpen(bytes, size, QV_KIND_AUTO, path);
    kind = QvFileKind(file);
    QvRefusal(file, &why);
    PutText(path);
    if (kind == QV_KIND_NONE || why.Status != QV_OK) {
        QvRefusalWords(&why, words, sizeof words);
        PutText(": refused: ");
        PutText(words);
        *status = 1;
    } else if (kind == QV_KIND_PROGRAM) {
        unsigned long counts[2] = {0, 0};
        QV_PROGRAM program;
        QvProgram(file, &program);
        QvRecords(file, CountRecords, counts, batch, sizeof batch / sizeof batch[0], 0);
        PutText(": program, ");
        PutNumber((long)(counts[0] + counts[1]));
        PutText(" records (");
        PutNumber((long)counts[1]);
        PutText(" without an entry), ");
        PutNumber((long)program.Blocks);
        PutText(" blocks");
    } else if (kind == QV_KIND_COMMENT) {
        QV_COMMENTS comments;
        QvComments(file, &comments);
        PutText(": comment, ");
        PutNumber((long)comments.EntryCount);
        PutText(" entries, ");
        PutNumber((long)comments.CopiedSlots);
        PutText(" slots of ");
        PutNumber((long)comments.SlotWidth);
        PutText(" bytes");
    } else {
        QV_ADDRESS_SLOT slots[25];
        QvAddressSlots(file, slots);
        PutText(": parameter, ");
        PutText(QvSlotName(3));
        PutText(" = ");
        PutNumber((long)slots[3].Value);
        PutText(", ");
        PutText(QvSlotName(20));
        PutText(" = ");
        PutNumber((long)slots[20].Value);
    }
    Put('\n');
    QvClose(file);
    HeapFree(GetProcessHeap(), 0, bytes);
}

void start(void) {
    char* cursor = GetCommandLineA();
    char* path;
    unsigned int status = 0;
    NextArgument(&cursor); /* the program's own name */
    while ((path = NextArgument(&cursor)) != 0) Inspect(path, &status);
    Flush();
    ExitProcess(status);
}
