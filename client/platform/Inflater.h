#pragma once
// A gzip or deflate answer inflated piece by piece as it arrives, never past a bound of the
// inflated size: a few KiB on the wire may stand for gigabytes.

#include <QByteArray>
#include <QByteArrayView>
#include <memory>

namespace q5 {

class Inflater {
  public:
    enum class Result {
        More,     // everything given was inflated; the stream goes on
        Ended,    // the compressed stream is complete
        Full,     // the inflated text reached the limit; the rest was not inflated
        Corrupt,  // not a gzip or zlib stream
    };

    Inflater();
    ~Inflater();
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;

    // Appends what `compressed` inflates to onto *text, stopping once text holds `limit` bytes.
    Result Feed(QByteArrayView compressed, QByteArray* text, qsizetype limit);

  private:
    struct Stream;
    std::unique_ptr<Stream> stream_;
    bool ended_ = false;
    bool corrupt_ = false;
};

// True for the Content-Encoding values Inflater reads (gzip, x-gzip, deflate); identity or none
// means the answer is not compressed.
bool IsInflatable(QByteArrayView contentEncoding);

}  // namespace q5
