/* The C interface of libksv_infer_core.so, the inference core that the application loads at run
 * time. Both sides include this header, so the entry-point names, the reply kinds and the content
 * hash they are built with come from one place.
 *
 * A call: the caller fills a byte buffer made by ksv_infer_core_buffer_new and hands it to
 * ksv_infer_core_dispatch with a function number, a reply function and a reply port. The library
 * owns the buffer from then on, computes on a thread of its own and calls the reply function
 * exactly once with the port and the reply bytes; the bytes are valid only during that call.
 *
 * Reply bytes: one kind byte, then for KSV_INFER_REPLY_OK the function's answer, and for every
 * other kind a message (a text: its UTF-8 length as a little-endian signed 32-bit integer, then
 * the bytes). */
#ifndef KSV_INFER_CORE_H
#define KSV_INFER_CORE_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The application and its core must be built with the same value: a sanity check that the two
 * were built together, not a security measure. */
#define KSV_INFER_CORE_CONTENT_HASH ((int32_t)0x2F6B1D53)

#define KSV_INFER_CORE_LIBRARY_NAME "libksv_infer_core.so"

/* Function 1: the output cascade of a plan tree. */
#define KSV_INFER_FN_CASCADE_OUTPUTS 1

#define KSV_INFER_REPLY_OK 0
#define KSV_INFER_REPLY_ERROR 1   /* the request could not be answered (bad arguments) */
#define KSV_INFER_REPLY_PANIC 2   /* an unrecoverable failure inside the library */
#define KSV_INFER_REPLY_REFUSED 3 /* the library offers no such function */

typedef struct KsvInferBuffer {
    uint8_t* data;
    size_t length;
    size_t capacity;
} KsvInferBuffer;

typedef void (*KsvInferReplyFn)(uint64_t port, const uint8_t* bytes, size_t length);

typedef int32_t (*KsvInferContentHashFn)(void);
typedef KsvInferBuffer* (*KsvInferBufferNewFn)(void);
typedef int (*KsvInferBufferAppendFn)(KsvInferBuffer* buffer, const uint8_t* bytes, size_t length);
typedef void (*KsvInferBufferFreeFn)(KsvInferBuffer* buffer);
typedef void (*KsvInferDispatchFn)(int32_t function, KsvInferBuffer* arguments, KsvInferReplyFn reply, uint64_t port);

/* The content hash the library was built with. */
int32_t ksv_infer_core_content_hash(void);
/* An empty buffer of 8 bytes; NULL when memory is short. */
KsvInferBuffer* ksv_infer_core_buffer_new(void);
/* Appends bytes, growing a full buffer to twice its size or to the needed size when that is
 * larger. 0 on success, -1 when memory is short (the buffer is left as it was). */
int ksv_infer_core_buffer_append(KsvInferBuffer* buffer, const uint8_t* bytes, size_t length);
void ksv_infer_core_buffer_free(KsvInferBuffer* buffer);
/* Takes ownership of `arguments` (which may be NULL) and replies once through `reply`. */
void ksv_infer_core_dispatch(int32_t function, KsvInferBuffer* arguments, KsvInferReplyFn reply, uint64_t port);

#ifdef __cplusplus
}
#endif

#endif
