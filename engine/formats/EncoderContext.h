#pragma once

#include "base/StopRequest.h"
#include "formats/lz/LzParse.h"
#include "formats/lz/MatchFinder.h"
#include "formats/lz/SmallestParse.h"

namespace pimbrook {

// An encoder's working memory: the match finder's tables and memo, the smallest parse's costs,
// and the parse. A caller that
// encodes many blocks keeps one per thread, as fresh pages for the tables cost more than the
// encoding of a small block; each encoding starts afresh in it.
struct EncoderContext {
  MatchFinder::Tables tables;
  SmallestParseMemory smallest;
  LzParse parse;
  const StopRequest* stop = nullptr;  // asked between pieces of the input (see StopRequest)
};

}  // namespace pimbrook
