#pragma once

// Which input streams the engine takes by itself, where no stream map names
// them: a damaged file may hold a stream that no decoder reads or that has
// no sample rate, channels or picture size, and such a stream must not sink
// the conversion of the good ones.

#include "media/MediaHeaders.h"

#include <string>

class TDecoder;

enum TStreamFlaw : uint8_t {
    sfNone,
    sfNoDecoder,     // can still be copied
    sfNoParameters,  // no sample rate or channels, or no picture size
};

// The flaw of a stream with the decoder the input set-up made for it.
TStreamFlaw StreamFlaw(const AVStream* stream, const TDecoder& decoder);

// Whether an output stream may take a stream with the flaw: an encoded one
// needs a decoder, a copied one only the parameters.
inline bool TakesFlaw(TStreamFlaw flaw, bool copied)
{
    return flaw == sfNone || (flaw == sfNoDecoder && copied);
}

// "no decoder", "no sample rate or channels", "no picture size".
std::string FlawText(const AVStream* stream, TStreamFlaw flaw);

// Whether `stream` is a better choice than `other` of the same kind: a
// default stream before the others, then the larger picture or the more
// channels. Neither outranks the other when they are alike; the earlier
// one is taken then.
bool Outranks(const AVStream* stream, const AVStream* other);
