/* An example frame-hook library: inverts the luma of a rectangle of every
 * picture it is given. Arguments: x y width height [pts-log-file]; with a
 * log file, the pts of every processed picture is appended to it, one per
 * line. Handles the 8-bit planar YUV formats; others pass unchanged. */

#include "engine/FrameHook.h"

#include <stdio.h>
#include <stdlib.h>

typedef struct {
    int X, Y, Width, Height;
    FILE* Log;
} TInvertContext;

static int ReadInt(const char* text, int* value)
{
    char* end = NULL;
    long number = strtol(text, &end, 10);
    if (end == text || *end != '\0' || number < 0 || number > 100000)
        return 0;
    *value = (int)number;
    return 1;
}

int Configure(void** context, int argc, char* argv[])
{
    if (argc != 5 && argc != 6)
        return -1;
    TInvertContext* ctx = calloc(1, sizeof *ctx);
    if (!ctx)
        return -1;
    if (!ReadInt(argv[1], &ctx->X) || !ReadInt(argv[2], &ctx->Y) || !ReadInt(argv[3], &ctx->Width) ||
        !ReadInt(argv[4], &ctx->Height) || (argc == 6 && !(ctx->Log = fopen(argv[5], "w")))) {
        free(ctx);
        return -1;
    }
    *context = ctx;
    return 0;
}

void Process(void* context, TFrameHookPicture* picture, int pixelFormat, int width, int height, int64_t pts)
{
    TInvertContext* ctx = context;
    if (ctx->Log) {
        fprintf(ctx->Log, "%lld\n", (long long)pts);
        fflush(ctx->Log);
    }
    /* yuv420p, yuv422p, yuv444p, yuvj420p */
    if (pixelFormat != 0 && pixelFormat != 4 && pixelFormat != 5 && pixelFormat != 12)
        return;
    for (int y = ctx->Y; y < ctx->Y + ctx->Height && y < height; ++y) {
        uint8_t* row = picture->data[0] + y * picture->linesize[0];
        for (int x = ctx->X; x < ctx->X + ctx->Width && x < width; ++x)
            row[x] = (uint8_t)(255 - row[x]);
    }
}

void Release(void* context)
{
    TInvertContext* ctx = context;
    if (ctx && ctx->Log)
        fclose(ctx->Log);
    free(ctx);
}
