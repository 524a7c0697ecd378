#include "client/platform/Inflater.h"

#include <zlib.h>

#include <algorithm>

namespace q5 {

struct Inflater::Stream {
    z_stream z{};
    bool ready = false;
};

Inflater::Inflater() : stream_(std::make_unique<Stream>()) {
    // 15 + 32: a zlib or a gzip header, whichever the server sent ("deflate" is zlib's format).
    stream_->ready = inflateInit2(&stream_->z, 15 + 32) == Z_OK;
}

Inflater::~Inflater() {
    if (stream_->ready)
        inflateEnd(&stream_->z);
}

Inflater::Result Inflater::Feed(QByteArrayView compressed, QByteArray* text, qsizetype limit) {
    if (!stream_->ready || corrupt_)
        return Result::Corrupt;
    if (ended_)
        return Result::Ended;
    z_stream& z = stream_->z;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
    z.avail_in = static_cast<uInt>(compressed.size());
    char buffer[16 * 1024];
    while (text->size() < limit) {
        const qsizetype room = std::min<qsizetype>(sizeof buffer, limit - text->size());
        z.next_out = reinterpret_cast<Bytef*>(buffer);
        z.avail_out = static_cast<uInt>(room);
        const int status = inflate(&z, Z_NO_FLUSH);
        text->append(buffer, room - static_cast<qsizetype>(z.avail_out));
        if (status == Z_STREAM_END) {
            ended_ = true;
            return Result::Ended;
        }
        if (status != Z_OK && status != Z_BUF_ERROR) {
            corrupt_ = true;
            return Result::Corrupt;
        }
        // Everything given is inflated and zlib has no more output waiting.
        if (z.avail_in == 0 && z.avail_out != 0)
            return Result::More;
    }
    return Result::Full;
}

bool IsInflatable(QByteArrayView contentEncoding) {
    const QByteArray e = contentEncoding.toByteArray().trimmed().toLower();
    return e == "gzip" || e == "x-gzip" || e == "deflate";
}

}  // namespace q5
