#pragma once

// Entry-point tables of the run-time loaded media libraries.
//
// One table per library; each slot is a pointer typed from the library's own
// header and bound by its exported name when the loader binds the library
// (FFmpegLoader.h). A slot is null until its library binds and again after the
// library is released. Slots are written on the thread that loads (the GUI
// thread or a component's set-up) and only read afterwards, from any thread.
//
// Every call into the media libraries anywhere in the program goes through
// these tables; the program does not link the libraries, so a direct call
// fails to link. Keep each list in alphabetical order.

#include "media/MediaHeaders.h"

#include <string>

// libavcodec: decoding and encoding (engine, probe, player).
#define CONVOY_AVCODEC_ENTRY_POINTS(X) \
    X(av_bsf_alloc)                    \
    X(av_bsf_free)                     \
    X(av_bsf_get_by_name)              \
    X(av_bsf_init)                     \
    X(av_bsf_receive_packet)           \
    X(av_bsf_send_packet)              \
    X(av_codec_is_decoder)             \
    X(av_codec_is_encoder)             \
    X(av_codec_iterate)                \
    X(av_get_bits_per_sample)          \
    X(av_get_exact_bits_per_sample)    \
    X(av_get_profile_name)             \
    X(av_new_packet)                   \
    X(av_packet_alloc)                 \
    X(av_packet_clone)                 \
    X(av_packet_free)                  \
    X(av_packet_get_side_data)         \
    X(av_packet_move_ref)              \
    X(av_packet_ref)                   \
    X(av_packet_rescale_ts)            \
    X(av_packet_unref)                 \
    X(avcodec_alloc_context3)          \
    X(avcodec_close)                   \
    X(avcodec_decode_subtitle2)        \
    X(avcodec_descriptor_get)          \
    X(avcodec_descriptor_get_by_name)  \
    X(avcodec_encode_subtitle)         \
    X(avcodec_find_decoder)            \
    X(avcodec_find_decoder_by_name)    \
    X(avcodec_find_encoder)            \
    X(avcodec_find_encoder_by_name)    \
    X(avcodec_flush_buffers)           \
    X(avcodec_free_context)            \
    X(avcodec_get_class)               \
    X(avcodec_get_name)                \
    X(avcodec_open2)                   \
    X(avcodec_parameters_copy)         \
    X(avcodec_parameters_from_context) \
    X(avcodec_parameters_to_context)   \
    X(avcodec_receive_frame)           \
    X(avcodec_receive_packet)          \
    X(avcodec_send_frame)              \
    X(avcodec_send_packet)             \
    X(avcodec_string)                  \
    X(avsubtitle_free)

// libavdevice: bound for completeness of the set; no component requests it.
#define CONVOY_AVDEVICE_ENTRY_POINTS(X) \
    X(avdevice_register_all)

// libavfilter: video filter graphs (engine).
#define CONVOY_AVFILTER_ENTRY_POINTS(X) \
    X(av_buffersink_get_frame)          \
    X(av_buffersink_get_h)              \
    X(av_buffersink_get_sample_aspect_ratio) \
    X(av_buffersink_get_time_base)      \
    X(av_buffersink_get_w)              \
    X(av_buffersrc_add_frame_flags)     \
    X(avfilter_get_by_name)             \
    X(avfilter_graph_alloc)             \
    X(avfilter_graph_config)            \
    X(avfilter_graph_create_filter)     \
    X(avfilter_graph_free)              \
    X(avfilter_graph_parse_ptr)         \
    X(avfilter_graph_set_auto_convert)  \
    X(avfilter_inout_alloc)             \
    X(avfilter_inout_free)              \
    X(avfilter_link)

// libavformat: containers and I/O (engine, probe, player).
#define CONVOY_AVFORMAT_ENTRY_POINTS(X) \
    X(av_codec_get_id)                  \
    X(av_codec_get_tag)                 \
    X(av_demuxer_iterate)               \
    X(av_dump_format)                   \
    X(av_filename_number_test)          \
    X(av_find_best_stream)              \
    X(av_find_input_format)             \
    X(av_guess_codec)                   \
    X(av_guess_format)                  \
    X(av_guess_frame_rate)              \
    X(av_interleaved_write_frame)       \
    X(av_muxer_iterate)                 \
    X(av_pkt_dump_log2)                 \
    X(av_probe_input_buffer2)           \
    X(av_read_frame)                    \
    X(av_read_pause)                    \
    X(av_read_play)                     \
    X(av_stream_get_side_data)          \
    X(av_stream_new_side_data)          \
    X(av_write_frame)                   \
    X(av_write_trailer)                 \
    X(avformat_alloc_context)           \
    X(avformat_alloc_output_context2)   \
    X(avformat_close_input)             \
    X(avformat_find_stream_info)        \
    X(avformat_free_context)            \
    X(avformat_new_stream)              \
    X(avformat_open_input)              \
    X(avformat_query_codec)             \
    X(avformat_seek_file)               \
    X(avformat_write_header)            \
    X(avio_alloc_context)               \
    X(avio_close)                       \
    X(avio_closep)                      \
    X(avio_context_free)                \
    X(avio_enum_protocols)              \
    X(avio_flush)                       \
    X(avio_open)                        \
    X(avio_open2)                       \
    X(avio_seek)                        \
    X(avio_size)                        \
    X(avio_write)

// libavutil: memory, options, dictionaries, frames, logging (all components).
#define CONVOY_AVUTIL_ENTRY_POINTS(X)   \
    X(av_audio_fifo_alloc)              \
    X(av_audio_fifo_free)               \
    X(av_audio_fifo_read)               \
    X(av_audio_fifo_realloc)            \
    X(av_audio_fifo_size)               \
    X(av_audio_fifo_write)              \
    X(av_channel_layout_compare)        \
    X(av_channel_layout_copy)           \
    X(av_channel_layout_default)        \
    X(av_channel_layout_describe)       \
    X(av_channel_layout_from_mask)      \
    X(av_channel_layout_uninit)         \
    X(av_dict_copy)                     \
    X(av_dict_free)                     \
    X(av_dict_get)                      \
    X(av_dict_set)                      \
    X(av_find_nearest_q_idx)            \
    X(av_frame_alloc)                   \
    X(av_frame_apply_cropping)          \
    X(av_frame_clone)                   \
    X(av_frame_copy)                    \
    X(av_frame_copy_props)              \
    X(av_frame_free)                    \
    X(av_frame_get_buffer)              \
    X(av_frame_make_writable)           \
    X(av_frame_unref)                   \
    X(av_free)                          \
    X(av_freep)                         \
    X(av_get_bytes_per_sample)          \
    X(av_get_media_type_string)         \
    X(av_get_packed_sample_fmt)         \
    X(av_get_picture_type_char)         \
    X(av_get_pix_fmt)                   \
    X(av_get_pix_fmt_name)              \
    X(av_get_pix_fmt_string)            \
    X(av_get_sample_fmt)                \
    X(av_get_sample_fmt_name)           \
    X(av_get_sample_fmt_string)         \
    X(av_gettime)                       \
    X(av_gettime_relative)              \
    X(av_image_copy)                    \
    X(av_log)                           \
    X(av_log_default_callback)          \
    X(av_log_get_level)                 \
    X(av_log_set_callback)              \
    X(av_log_set_level)                 \
    X(av_malloc)                        \
    X(av_mallocz)                       \
    X(av_opt_find)                      \
    X(av_opt_get)                       \
    X(av_opt_get_int)                   \
    X(av_opt_next)                      \
    X(av_opt_set)                       \
    X(av_opt_set_bin)                   \
    X(av_opt_set_defaults)              \
    X(av_opt_set_from_string)           \
    X(av_opt_set_int)                   \
    X(av_parse_time)                    \
    X(av_parse_video_rate)              \
    X(av_parse_video_size)              \
    X(av_pix_fmt_desc_get)              \
    X(av_reduce)                        \
    X(av_rescale)                       \
    X(av_rescale_q)                     \
    X(av_sample_fmt_is_planar)          \
    X(av_samples_set_silence)           \
    X(av_strdup)                        \
    X(av_strerror)

// libswscale: picture conversion and scaling (engine, player).
#define CONVOY_SWSCALE_ENTRY_POINTS(X) \
    X(sws_freeContext)                 \
    X(sws_getCachedContext)            \
    X(sws_getContext)                  \
    X(sws_get_class)                   \
    X(sws_scale)

// libswresample: sample-format conversion and resampling (engine, player).
#define CONVOY_SWRESAMPLE_ENTRY_POINTS(X) \
    X(swr_alloc_set_opts2)                \
    X(swr_convert)                        \
    X(swr_free)                           \
    X(swr_get_delay)                      \
    X(swr_get_out_samples)                \
    X(swr_init)                           \
    X(swr_set_compensation)

// The C library the media libraries use: the log sink formats their messages
// and the engine writes its pass and statistics files with it.
#define CONVOY_MYUTIL_ENTRY_POINTS(X) \
    X(fclose)                         \
    X(fopen)                          \
    X(fprintf)                        \
    X(fread)                          \
    X(fseek)                          \
    X(ftell)                          \
    X(fwrite)                         \
    X(snprintf)                       \
    X(strtod)                         \
    X(strtok_r)                       \
    X(strtol)                         \
    X(vsnprintf)

// SDL 2: the preview player's sound output, threads and events.
#define CONVOY_SDL_ENTRY_POINTS(X) \
    X(SDL_CloseAudioDevice)        \
    X(SDL_GetError)                \
    X(SDL_Init)                    \
    X(SDL_InitSubSystem)           \
    X(SDL_MixAudioFormat)          \
    X(SDL_OpenAudioDevice)         \
    X(SDL_PauseAudioDevice)        \
    X(SDL_Quit)                    \
    X(SDL_QuitSubSystem)           \
    X(SDL_SetHint)                 \
    X(SDL_TLSCleanup)              \
    X(SDL_WasInit)

#define CONVOY_DECLARE_SLOT(name) decltype(&::name) name = nullptr;

struct TAVCodecEntryPoints { CONVOY_AVCODEC_ENTRY_POINTS(CONVOY_DECLARE_SLOT) };
struct TAVDeviceEntryPoints { CONVOY_AVDEVICE_ENTRY_POINTS(CONVOY_DECLARE_SLOT) };
struct TAVFilterEntryPoints { CONVOY_AVFILTER_ENTRY_POINTS(CONVOY_DECLARE_SLOT) };
struct TAVFormatEntryPoints { CONVOY_AVFORMAT_ENTRY_POINTS(CONVOY_DECLARE_SLOT) };
struct TAVUtilEntryPoints { CONVOY_AVUTIL_ENTRY_POINTS(CONVOY_DECLARE_SLOT) };
struct TSwScaleEntryPoints { CONVOY_SWSCALE_ENTRY_POINTS(CONVOY_DECLARE_SLOT) };
struct TSwResampleEntryPoints { CONVOY_SWRESAMPLE_ENTRY_POINTS(CONVOY_DECLARE_SLOT) };
struct TMyUtilEntryPoints { CONVOY_MYUTIL_ENTRY_POINTS(CONVOY_DECLARE_SLOT) };
struct TSDLEntryPoints { CONVOY_SDL_ENTRY_POINTS(CONVOY_DECLARE_SLOT) };

#undef CONVOY_DECLARE_SLOT

// The process-wide tables.
extern TAVCodecEntryPoints AVCodecLib;
extern TAVDeviceEntryPoints AVDeviceLib;
extern TAVFilterEntryPoints AVFilterLib;
extern TAVFormatEntryPoints AVFormatLib;
extern TAVUtilEntryPoints AVUtilLib;
extern TSwScaleEntryPoints SwScaleLib;
extern TSwResampleEntryPoints SwResampleLib;
extern TMyUtilEntryPoints MyUtilLib;
extern TSDLEntryPoints SDLLib;

// A double as a rational with numerator and denominator bounded by `max`
// (computed here rather than taken from the library).
AVRational DoubleToRational(double value, int max);

// av_err2str without the library's inline helper: the text of an error code.
std::string AVErrorText(int errorCode);
