/*
 * A tool written in C over the inspection library: for each file, the kind
 * its content tells, and what the reader of that kind makes of it (its
 * records or entries, or why it is refused and where).
 *
 *   inspect FILE...
 */
#include <QuorvaneInspect.h>

#include <stdio.h>
#include <stdlib.h>

/* Counts the records the walk passed over without an entry. */
static int32_t CountRecords(void* context, const QV_RECORD* records, uint32_t count) {
    unsigned long* counts = (unsigned long*)context;
    uint32_t i;
    for (i = 0; i < count; ++i) counts[records[i].Use == QV_USE_INDEXED ? 0 : 1] += 1;
    return 1;
}

static unsigned char* ReadWhole(const char* path, size_t* size) {
    FILE* f = fopen(path, "rb");
    unsigned char* bytes = NULL;
    size_t capacity = 0;
    *size = 0;
    if (f == NULL) return NULL;
    for (;;) {
        if (*size == capacity) {
            unsigned char* grown;
            capacity = capacity == 0 ? 65536 : capacity * 2;
            grown = (unsigned char*)realloc(bytes, capacity);
            if (grown == NULL) break;
            bytes = grown;
        }
        {
            const size_t got = fread(bytes + *size, 1, capacity - *size, f);
            if (got == 0) break;
            *size += got;
        }
    }
    fclose(f);
    return bytes;
}

int main(int argc, char** argv) {
    int i, status = 0;
    for (i = 1; i < argc; ++i) {
        size_t size = 0;
        unsigned char* bytes = ReadWhole(argv[i], &size);
        QV_FILE* file;
        int32_t kind;
        QV_REFUSAL why;
        char words[300];
        if (bytes == NULL && size == 0) {
            fprintf(stderr, "%s: cannot be read\n", argv[i]);
            status = 1;
            continue;
        }
        file = QvOpen(bytes, size, QV_KIND_AUTO, argv[i]);
        kind = QvFileKind(file);
        QvRefusal(file, &why);
        if (kind == QV_KIND_NONE || why.Status != QV_OK) {
            /* The reason of the kind it was read as, or (none accepts it) of the program reader. */
            QvRefusalWords(&why, words, sizeof words);
            printf("%s: refused: %s\n", argv[i], words);
            status = 1;
        } else if (kind == QV_KIND_PROGRAM) {
            QV_RECORD batch[256];
            unsigned long counts[2] = {0, 0};
            QV_PROGRAM program;
            QvProgram(file, &program);
            QvRecords(file, CountRecords, counts, batch, 256, NULL);
            printf("%s: program, %lu records (%lu without an entry), %lu blocks\n", argv[i], counts[0] + counts[1],
                   counts[1], (unsigned long)program.Blocks);
        } else if (kind == QV_KIND_COMMENT) {
            QV_COMMENTS comments;
            QvComments(file, &comments);
            printf("%s: comment, %d entries, %lu slots of %d bytes\n", argv[i], (int)comments.EntryCount,
                   (unsigned long)comments.CopiedSlots, (int)comments.SlotWidth);
        } else {
            QV_ADDRESS_SLOT slots[25];
            QvAddressSlots(file, slots);
            printf("%s: parameter, %s = %u, %s = %u\n", argv[i], QvSlotName(3), (unsigned)slots[3].Value,
                   QvSlotName(20), (unsigned)slots[20].Value);
        }
        QvClose(file);
        free(bytes);
    }
    return status;
}
