#pragma once

#include "media/MediaHeaders.h"

#include <string>

// File names on their way to and from the media libraries.
//
// Every place that hands a file name to the libraries converts it with
// ToLibFileName, and every name that comes back from them goes through
// FromLibFileName. A name the libraries could not take as it is travels as the
// URL "unicode:utf8:" + its UTF-8 bytes. Linux file calls take UTF-8 names
// directly, so the program itself never needs that form (NeedsUnicodeProtocol
// is false for every name); a name given in that form still opens the file it
// names, as long as the context was opened through the helpers below.
//
// The library of this generation has no public way to add a protocol, so the
// "unicode" protocol lives in the format context's io_open callback, which the
// library uses for the main input and for every further file a demuxer or
// muxer opens: it turns the URL back into the plain file name and passes it to
// the library's own file protocol. Contexts opened through OpenInputContext
// get the callback; output contexts get it from InstallUnicodeIO, and the
// output file itself is opened with OpenFileIO.

inline constexpr char UnicodeURLPrefix[] = "unicode:utf8:";

bool NeedsUnicodeProtocol(const std::string& name);
std::string EncodeUnicodeURL(const std::string& name);
// At least one byte behind the prefix.
bool IsUnicodeURL(const std::string& url);
// Everything up to and including the first ":", twice.
std::string DecodeUnicodeURL(const std::string& url);

// True when the library should take the name as an address of one of its
// protocols ("http://...", "file:...", "pipe:..."), false for a file name,
// even one with a colon of its own.
bool IsLibraryAddress(const std::string& name);

// A file name whose start the library would take for a protocol travels as
// "file:" + name, and comes back without that prefix.
std::string ToLibFileName(const std::string& name);
std::string FromLibFileName(const std::string& libName);

// The hook after avformat binds: checks that what the protocol needs is bound.
void RegisterUnicodeProtocol();

// Points the context's io_open at the protocol (the library's own callback
// serves every other URL). Call it on a fresh context, before the context
// opens anything.
void InstallUnicodeIO(AVFormatContext* context);

// avformat_open_input for a library file name (ToLibFileName): allocates the
// context when *context is null, installs the protocol and opens the input.
// The name is taken as it stands, never as an image-sequence pattern, unless
// `format` is the image demuxer or `options` set its "pattern_type".
// Gives the library's result; on failure *context is freed and null, as the
// library does.
int OpenInputContext(AVFormatContext** context, const std::string& libFileName, const AVInputFormat* format,
    AVDictionary** options);

// avio_open2 for a library file name: the output file of a muxer, or any
// file read or written through the library's I/O.
int OpenFileIO(AVIOContext** io, const std::string& libFileName, int flags, const AVIOInterruptCB* interrupt,
    AVDictionary** options);
