/*
 * One list of function names drives the whole table. The struct expands it into a typed pointer
 * for each name, and the loader expands it to look each name up in the opened libraries, then once
 * more to install failing functions if even one name was not found. The macros at the end turn a
 * plain name such as av_frame_alloc into a call through the shared table. The order inside the
 * header matters: the codec headers and the struct need the plain names, so the redirecting macros
 * come last.
 */
#pragma once

// The system's codec libraries, opened on their first use instead of at the program's start.
// Linked to the adapter they brought about a hundred more shared libraries into every start of
// the client, each loaded and relocated before the first line of the program ran, while only
// record files, pictures and downloads need them.
//
// A source file that calls the codec libraries includes their headers and then this one: the
// names of the functions below then call through the table that the first use fills. When the
// libraries cannot be opened every call fails as the library would (null objects, negative
// error codes), and nothing is written or decoded.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

// To add a function, name it here and add its redirect at the end of the header. Without the entry
// here the redirect names a member that does not exist; without the redirect, callers refer to the
// library's own symbol and need it at link time. Each name must be a real function with a fixed
// argument list: a macro has no address to take the type from, and a variadic function such as
// av_log does not match the loader's fail template. One name that the installed libraries lack
// disables the whole table.
#define KV_CODEC_FUNCTIONS(X)                                                                                \
    X(av_dict_free)                                                                                          \
    X(av_dict_set)                                                                                           \
    X(av_dict_set_int)                                                                                       \
    X(av_find_best_stream)                                                                                   \
    X(av_frame_alloc)                                                                                        \
    X(av_frame_free)                                                                                         \
    X(av_frame_get_buffer)                                                                                   \
    X(av_frame_make_writable)                                                                                \
    X(av_frame_move_ref)                                                                                     \
    X(av_frame_unref)                                                                                        \
    X(av_interleaved_write_frame)                                                                            \
    X(av_log_format_line2)                                                                                   \
    X(av_log_set_callback)                                                                                   \
    X(av_opt_set)                                                                                            \
    X(av_packet_alloc)                                                                                       \
    X(av_packet_free)                                                                                        \
    X(av_packet_rescale_ts)                                                                                  \
    X(av_packet_unref)                                                                                       \
    X(av_read_frame)                                                                                         \
    X(av_write_trailer)                                                                                      \
    X(avcodec_alloc_context3)                                                                                \
    X(avcodec_find_decoder)                                                                                  \
    X(avcodec_find_encoder)                                                                                  \
    X(avcodec_flush_buffers)                                                                                 \
    X(avcodec_free_context)                                                                                  \
    X(avcodec_open2)                                                                                         \
    X(avcodec_parameters_from_context)                                                                       \
    X(avcodec_parameters_to_context)                                                                         \
    X(avcodec_receive_frame)                                                                                 \
    X(avcodec_receive_packet)                                                                                \
    X(avcodec_send_frame)                                                                                    \
    X(avcodec_send_packet)                                                                                   \
    X(avformat_alloc_output_context2)                                                                        \
    X(avformat_close_input)                                                                                  \
    X(avformat_find_stream_info)                                                                             \
    X(avformat_free_context)                                                                                 \
    X(avformat_new_stream)                                                                                   \
    X(avformat_open_input)                                                                                   \
    X(avformat_write_header)                                                                                 \
    X(avio_closep)                                                                                           \
    X(avio_open)                                                                                             \
    X(sws_freeContext)                                                                                       \
    X(sws_getCachedContext)                                                                                  \
    X(sws_getContext)                                                                                        \
    X(sws_scale)

// The null defaults last only while the loader fills the table. The table handed out has every
// pointer set, either all to library functions or all to failing ones, so callers need no null
// check before a call. As it is const and filled once, an object made by the real library is never
// passed to a failing free function.
struct KVCodecLibrary
{
    // False when the libraries could not be opened; the functions then only fail.
    bool loaded = false;
// The type comes from the codec header's own declaration, so av_frame_alloc gives a member of type
// AVFrame* (*)(). The leading :: picks the global function rather than the member being declared
// under the same name. Inside decltype the address is never evaluated, so this creates no link
// dependency. The loader asks for the same major versions as these headers, which keeps the types
// in step with what it opens.
#define KV_CODEC_MEMBER(name) decltype(&::name) name = nullptr;
    KV_CODEC_FUNCTIONS(KV_CODEC_MEMBER)
#undef KV_CODEC_MEMBER
};

// Opens the libraries on the first call (from any thread, once); the same table after.
const KVCodecLibrary& kvCodecLibrary();

#ifndef KV_CODEC_LIBRARY_OWN
#define av_dict_free kvCodecLibrary().av_dict_free
#define av_dict_set kvCodecLibrary().av_dict_set
#define av_dict_set_int kvCodecLibrary().av_dict_set_int
#define av_find_best_stream kvCodecLibrary().av_find_best_stream
#define av_frame_alloc kvCodecLibrary().av_frame_alloc
// The plain name already is a function pointer here. Writing &av_frame_free gives the address of
// the table's member, a pointer to a pointer, which does not fit where a deleter function is
// expected.
#define av_frame_free kvCodecLibrary().av_frame_free
#define av_frame_get_buffer kvCodecLibrary().av_frame_get_buffer
#define av_frame_make_writable kvCodecLibrary().av_frame_make_writable
#define av_frame_move_ref kvCodecLibrary().av_frame_move_ref
#define av_frame_unref kvCodecLibrary().av_frame_unref
#define av_interleaved_write_frame kvCodecLibrary().av_interleaved_write_frame
#define av_log_format_line2 kvCodecLibrary().av_log_format_line2
// Functions that return nothing do nothing when the libraries are missing, so the log callback is
// then simply not installed.
#define av_log_set_callback kvCodecLibrary().av_log_set_callback
#define av_opt_set kvCodecLibrary().av_opt_set
#define av_packet_alloc kvCodecLibrary().av_packet_alloc
#define av_packet_free kvCodecLibrary().av_packet_free
#define av_packet_rescale_ts kvCodecLibrary().av_packet_rescale_ts
#define av_packet_unref kvCodecLibrary().av_packet_unref
#define av_read_frame kvCodecLibrary().av_read_frame
#define av_write_trailer kvCodecLibrary().av_write_trailer
#define avcodec_alloc_context3 kvCodecLibrary().avcodec_alloc_context3
#define avcodec_find_decoder kvCodecLibrary().avcodec_find_decoder
#define avcodec_find_encoder kvCodecLibrary().avcodec_find_encoder
#define avcodec_flush_buffers kvCodecLibrary().avcodec_flush_buffers
#define avcodec_free_context kvCodecLibrary().avcodec_free_context
#define avcodec_open2 kvCodecLibrary().avcodec_open2
#define avcodec_parameters_from_context kvCodecLibrary().avcodec_parameters_from_context
#define avcodec_parameters_to_context kvCodecLibrary().avcodec_parameters_to_context
// Without the libraries this returns AVERROR(ENOSYS), which is neither AVERROR(EAGAIN) nor
// AVERROR_EOF. A decoding loop has to stop on other negative results as well, or it would never
// end.
#define avcodec_receive_frame kvCodecLibrary().avcodec_receive_frame
#define avcodec_receive_packet kvCodecLibrary().avcodec_receive_packet
#define avcodec_send_frame kvCodecLibrary().avcodec_send_frame
#define avcodec_send_packet kvCodecLibrary().avcodec_send_packet
#define avformat_alloc_output_context2 kvCodecLibrary().avformat_alloc_output_context2
#define avformat_close_input kvCodecLibrary().avformat_close_input
#define avformat_find_stream_info kvCodecLibrary().avformat_find_stream_info
#define avformat_free_context kvCodecLibrary().avformat_free_context
#define avformat_new_stream kvCodecLibrary().avformat_new_stream
#define avformat_open_input kvCodecLibrary().avformat_open_input
#define avformat_write_header kvCodecLibrary().avformat_write_header
#define avio_closep kvCodecLibrary().avio_closep
#define avio_open kvCodecLibrary().avio_open
#define sws_freeContext kvCodecLibrary().sws_freeContext
#define sws_getCachedContext kvCodecLibrary().sws_getCachedContext
#define sws_getContext kvCodecLibrary().sws_getContext
#define sws_scale kvCodecLibrary().sws_scale
#endif
