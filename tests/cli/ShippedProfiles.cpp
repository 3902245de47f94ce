/*
 * Keeps one table of expected probe results and hands it out as a span, so tests can walk the
 * profiles by index and turn a row into the path of its profile. The span views static storage, so
 * it stays valid after the call.
 */
#include "ShippedProfiles.h"

namespace {

// A missing value is an empty string and not null, as the everyday sources test dereferences these
// pointers to check for it. That test compares format names whole, hence the full list in the MP4
// and MOV rows, and takes the DV frame size from its source instead of this row.
const TProfileCase Cases[] = {
    {"3GP.xml", "mov,mp4,m4a,3gp,3g2,mj2", "h263", "aac", "176x144"},
    {"AC3.xml", "ac3", "", "ac3", ""},
    {"AVI-DivX.xml", "avi", "mpeg4", "mp3", ""},
    {"DV.xml", "dv", "dvvideo", "pcm_s16le", "720x576"},
    {"DVD.xml", "mpeg", "mpeg2video", "ac3", "720x576"},
    {"FLAC.xml", "flac", "", "flac", ""},
    {"FLV.xml", "flv", "flv1", "mp3", ""},
    {"M4A.xml", "mov,mp4,m4a,3gp,3g2,mj2", "", "aac", ""},
    {"MKV.xml", "matroska,webm", "h264", "aac", ""},
    {"MOV.xml", "mov,mp4,m4a,3gp,3g2,mj2", "h264", "aac", ""},
    {"MP2.xml", "mp3", "", "mp2", ""},
    {"MP3.xml", "mp3", "", "mp3", ""},
    {"MP4-AV1.xml", "mov,mp4,m4a,3gp,3g2,mj2", "av1", "aac", ""},
    {"MP4-HEVC.xml", "mov,mp4,m4a,3gp,3g2,mj2", "hevc", "aac", ""},
    {"MP4.xml", "mov,mp4,m4a,3gp,3g2,mj2", "h264", "aac", ""},
    {"OGG.xml", "ogg", "", "vorbis", ""},
    {"OGV.xml", "ogg", "theora", "vorbis", ""},
    {"Opus.xml", "ogg", "", "opus", ""},
    {"Phone-360p.xml", "mov,mp4,m4a,3gp,3g2,mj2", "h264", "aac", "640x360"},
    {"Phone-480p.xml", "mov,mp4,m4a,3gp,3g2,mj2", "h264", "aac", "854x480"},
    {"Player-QVGA.xml", "mov,mp4,m4a,3gp,3g2,mj2", "mpeg4", "aac", "320x240"},
    {"SVCD.xml", "mpeg", "mpeg2video", "mp2", "480x576"},
    {"Tablet-720p.xml", "mov,mp4,m4a,3gp,3g2,mj2", "h264", "aac", "1280x720"},
    {"VCD.xml", "mpeg", "mpeg1video", "mp2", "352x288"},
    {"WAV.xml", "wav", "", "pcm_s16le", ""},
    {"WMA.xml", "asf", "", "wmav2", ""},
    {"WMV.xml", "asf", "wmv2", "wmav2", ""},
    {"WebM-AV1.xml", "matroska,webm", "av1", "opus", ""},
    {"WebM-VP8.xml", "matroska,webm", "vp8", "vorbis", ""},
    {"WebM.xml", "matroska,webm", "vp9", "opus", ""},
};

}  // namespace

std::span<const TProfileCase> ShippedProfileCases()
{
    return Cases;
}

std::string ShippedProfile(const TProfileCase& c)
{
    // The macro has to be a string literal, since it is joined to the folder name at compile time.
    return std::string(CONVOY_PROGRAM_DIR "/Profiles/") + c.File;
}
