/*
 * A host written in C that links against the library through its public
 * header (and, on Windows, its import library). The examples build it from
 * an installed library with CMake, pkg-config and the Windows SDK; the tests
 * build it inside this project.
 *
 *   host --self-test     writes a small program file, reads it back, checks the bytes
 *   host FILE...         prints what each reader returns for each file, in hex
 *
 * The second form prints the same text on every platform, so the output of
 * the Windows build under Wine can be compared with the native one.
 */
#include <Quorvane.h>

#include <stdio.h>
#include <string.h>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include "print_result.h"

static int SelfTest(void) {
    /* A 68-byte header with byte 42 set, then records 0 | 70 | 56. */
    static const unsigned char body[] = {0x05, 0x00, 0x01, 0x00, 0x00, 0x05, 0x46, 0x01,
                                         0x00, 0x00, 0x03, 0x38, 0x00};
    static const unsigned char table[] = {0x20, 0x00, 0x00, 0x00, 0x0D, 0x00, 0x04, 0x00, 0x00, 0x00, 0x00,
                                          0x00, 0x00, 0x00, 0x01, 0x00, 0x05, 0x00, 0x00, 0x00, 0x01, 0x00,
                                          0x02, 0x00, 0x0A, 0x00, 0x00, 0x00, 0x02, 0x00, 0x0B, 0x00};
    const char* path = "quorvane_host_c_selftest.bin";
    unsigned char header[68];
    const TBL_HEAD* head;
    const TBL_IDX* last;
    unsigned char* block;
    int32_t len = 0;
    FILE* f = fopen(path, "wb");
    if (f == NULL) return 1;
    memset(header, 0, sizeof header);
    header[42] = 1;
    fwrite(header, 1, sizeof header, f);
    fwrite(body, 1, sizeof body, f);
    fclose(f);

    block = (unsigned char*)GetLadderData(path, &len);
    remove(path);
    if (block == NULL || len != (int32_t)(sizeof table + sizeof body)) {
        fprintf(stderr, "GetLadderData: unexpected result (length %ld)\n", (long)len);
        return 1;
    }
    if (memcmp(block, table, sizeof table) != 0 || memcmp(block + sizeof table, body, sizeof body) != 0) {
        fprintf(stderr, "GetLadderData: bytes differ\n");
        FreeLadderData(block);
        return 1;
    }
    /* The packed layouts read the same bytes. */
    head = (const TBL_HEAD*)block;
    last = (const TBL_IDX*)(block + 24);
    if (head->TableSize != 32 || head->EntryTotal != 4 || last->Offset != 10 ||
        last->Flags != (BLK_START | BLK_END | PRG_END)) {
        fprintf(stderr, "layouts disagree with the bytes\n");
        FreeLadderData(block);
        return 1;
    }
    FreeLadderData(block);
    FreeLadderData(NULL);
    printf("1 passed, 0 failed\n");
    return 0;
}

int main(int argc, char** argv) {
    int i;
#ifdef _WIN32
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    if (argc == 2 && strcmp(argv[1], "--self-test") == 0) return SelfTest();
    for (i = 1; i < argc; ++i) {
        PrintResult("GetLadderData", GetLadderData, FreeLadderData, argv[i]);
        PrintResult("GetLadderCommentData", GetLadderCommentData, FreeLadderData, argv[i]);
        PrintResult("GetLadderAddressData", GetLadderAddressData, FreeLadderData, argv[i]);
    }
    return 0;
}
