#include "platform/DicomFile.h"

#include <sys/stat.h>

#include <algorithm>
#include <exception>
#include <memory>
#include <new>
#include <string>

#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcistrmf.h>

namespace platform {

namespace {

// Our own conditions, beside the toolkit's module numbers.
constexpr unsigned short kConditionModule = 1024;

} // namespace

makeOFConditionConst(kDicomNotARegularFile, kConditionModule, 1, OF_error, "Not a regular file");
makeOFConditionConst(kDicomInflatesTooFar, kConditionModule, 2, OF_error,
                     "Deflated data set inflates past its bound");
makeOFConditionConst(kDicomToolkitThrew, kConditionModule, 3, OF_error,
                     "Exception while reading the file");

namespace {

// The most a deflated data set of compressed bytes may inflate to.
offile_off_t InflationLimit(offile_off_t compressed) {
    return std::max<offile_off_t>(compressed, 0) * kDicomInflationRatio +
           static_cast<offile_off_t>(kDicomInflationAllowance);
}

// The toolkit's file stream, with two changes. A deflated data set delivers at most its
// inflation limit. And it can always hand out a factory for reading a value later: the
// toolkit then skips a long value instead of allocating it, and finds a length larger than
// the data left before anything is allocated; without a factory (its own deflated stream has
// none) it allocates every value at its declared length first.
class BoundedFileStream : public DcmInputFileStream {
public:
    BoundedFileStream(const std::string& path, offile_off_t fileOffset, offile_off_t fileSize)
        : DcmInputFileStream(OFFilename(path.c_str()), fileOffset), m_path(path),
          m_fileOffset(fileOffset), m_fileSize(fileSize) {}

    OFCondition installCompressionFilter(E_StreamCompression filterType) override {
        const OFCondition result = DcmInputFileStream::installCompressionFilter(filterType);
        if (result.good()) {
            m_compression = filterType;
            m_filterTell = tell();
            m_limit = InflationLimit(m_fileSize - RawStart());
        }
        return result;
    }

    offile_off_t read(void* buf, offile_off_t buflen) override {
        const offile_off_t allowed = Allowed(buflen);
        const offile_off_t done = DcmInputFileStream::read(buf, allowed);
        NoteLimit(buflen, allowed);
        return done;
    }

    offile_off_t skip(offile_off_t skiplen) override {
        const offile_off_t allowed = Allowed(skiplen);
        const offile_off_t done = DcmInputFileStream::skip(allowed);
        NoteLimit(skiplen, allowed);
        return done;
    }

    OFBool eos() override { return m_limitReached || DcmInputFileStream::eos(); }

    offile_off_t avail() override { return Allowed(DcmInputFileStream::avail()); }

    DcmInputStreamFactory* newFactory() const override;

    // True when a deflated data set went on past its limit.
    bool LimitReached() const { return m_limitReached; }

private:
    bool Inflating() const { return m_compression != ESC_none; }
    offile_off_t RawStart() const { return m_fileOffset + m_filterTell; }
    offile_off_t Inflated() const { return tell() - m_filterTell; }

    offile_off_t Allowed(offile_off_t wanted) const {
        if (!Inflating()) {
            return wanted;
        }
        return std::clamp<offile_off_t>(m_limit - Inflated(), 0, wanted);
    }

    // A request cut short at the limit while the data set goes on is the limit reached.
    void NoteLimit(offile_off_t wanted, offile_off_t allowed) {
        if (allowed < wanted && Inflated() >= m_limit && !DcmInputFileStream::eos()) {
            m_limitReached = true;
        }
    }

    friend class InflatedValueFactory;

    std::string m_path;
    offile_off_t m_fileOffset = 0; // where this stream started reading the file
    offile_off_t m_fileSize = 0;
    E_StreamCompression m_compression = ESC_none;
    offile_off_t m_filterTell = 0; // tell() when the data set's compression began
    offile_off_t m_limit = 0;
    bool m_limitReached = false;
};

// Reads a deflated data set's value later: the file is inflated again from the start of the
// data set up to the value.
class InflatedValueFactory : public DcmInputStreamFactory {
public:
    InflatedValueFactory(const BoundedFileStream& stream)
        : m_path(stream.m_path), m_rawStart(stream.RawStart()), m_fileSize(stream.m_fileSize),
          m_compression(stream.m_compression), m_inflatedOffset(stream.Inflated()) {}

    DcmInputStream* create() const override {
        auto stream = std::make_unique<BoundedFileStream>(m_path, m_rawStart, m_fileSize);
        if (stream->good() && stream->installCompressionFilter(m_compression).good()) {
            stream->skip(m_inflatedOffset);
        }
        return stream.release();
    }

    DcmInputStreamFactory* clone() const override { return new InflatedValueFactory(*this); }

    // The toolkit knows only its own kinds; this one reads a file as its file factory does.
    DcmInputStreamFactoryType ident() const override { return DFT_DcmInputFileStreamFactory; }

private:
    std::string m_path;
    offile_off_t m_rawStart = 0;
    offile_off_t m_fileSize = 0;
    E_StreamCompression m_compression = ESC_none;
    offile_off_t m_inflatedOffset = 0;
};

DcmInputStreamFactory* BoundedFileStream::newFactory() const {
    if (!Inflating()) {
        return DcmInputFileStream::newFactory();
    }
    return new InflatedValueFactory(*this);
}

void ClearQuietly(DcmFileFormat& file) {
    try {
        file.clear();
    } catch (...) {
        // Nothing more can be done; the file object is still destroyed by its owner.
    }
}

OFCondition Read(DcmFileFormat& file, const std::string& path, offile_off_t size,
                 E_GrpLenEncoding groupLength) {
    BoundedFileStream stream(path, 0, size);
    OFCondition result = stream.status();
    if (result.good()) {
        result = file.clear();
    }
    if (result.bad()) {
        return result;
    }
    const E_FileReadMode mode = file.getReadMode();
    file.setReadMode(ERM_autoDetect);
    file.transferInit();
    result = file.read(stream, EXS_Unknown, groupLength, kDicomMaxReadLength);
    file.transferEnd();
    file.setReadMode(mode);
    if (stream.LimitReached()) {
        result = kDicomInflatesTooFar;
    }
    return result;
}

} // namespace

OFCondition LoadDicomFile(DcmFileFormat& file, const std::string& path,
                          E_GrpLenEncoding groupLength) {
    struct stat st {};
    OFCondition result;
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        // A device or a pipe could hand out data for ever.
        result = kDicomNotARegularFile;
    } else {
        try {
            result = Read(file, path, static_cast<offile_off_t>(st.st_size), groupLength);
        } catch (const std::bad_alloc&) {
            result = EC_MemoryExhausted;
        } catch (const std::exception& e) {
            const std::string text = std::string(kDicomToolkitThrew.theText) + ": " + e.what();
            result = makeOFCondition(kDicomToolkitThrew.theModule, kDicomToolkitThrew.theCode,
                                     OF_error, text.c_str());
        } catch (...) {
            result = kDicomToolkitThrew;
        }
    }
    if (result.bad()) {
        ClearQuietly(file);
    }
    return result;
}

} // namespace platform
