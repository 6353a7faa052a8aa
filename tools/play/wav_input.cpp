#include "wav_input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>

namespace klevra::play {

namespace {

uint32_t Get16(const uint8_t *p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
uint32_t Get32(const uint8_t *p) { return Get16(p) | Get16(p + 2) << 16; }

constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatExtensible = 0xFFFE;
// The PCM sub-format GUID's first bytes; its other 14 bytes are the fixed audio-family tail.
const uint8_t kPcmSubFormat[16] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                   0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
constexpr uint32_t kMaxFormatChunk = 1024;

// A chunk's identifier as it can be printed: "LIST", or its bytes in hex.
std::string ChunkName(const uint8_t *id) {
    std::string name = "\"";
    for (int i = 0; i < 4; ++i) {
        if (id[i] < 0x20 || id[i] > 0x7E) {
            char hex[16];
            std::snprintf(hex, sizeof(hex), "0x%02X%02X%02X%02X", id[0], id[1], id[2], id[3]);
            return hex;
        }
        name += char(id[i]);
    }
    return name + "\"";
}

bool Fail(std::string *error, const std::string &why) {
    *error = why;
    return false;
}

class WavFile : public SoundSource {
public:
    ~WavFile() override {
        if (fd_ >= 0) close(fd_);
    }

    bool Open(const std::string &path, std::string *error) {
        path_ = path;
        fd_ = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd_ < 0) return Fail(error, "cannot open " + path + ": " + std::strerror(errno));
        struct stat st = {};
        if (fstat(fd_, &st) != 0) return Fail(error, "cannot read " + path + ": " + std::strerror(errno));
        if (S_ISDIR(st.st_mode)) return Fail(error, "cannot open " + path + ": " + std::strerror(EISDIR));
        if (S_ISREG(st.st_mode)) size_ = uint64_t(st.st_size);
        exact_ = size_.has_value();
        if (!ParseHeader(error)) {
            if (error->find(path) == std::string::npos) *error = path + ": " + *error;
            return false;
        }
        return true;
    }

    size_t Read(uint8_t *data, size_t bytes, std::string *error) override {
        const uint32_t frameBytes = format_.FrameBytes();
        const uint64_t left = frames_ * frameBytes;
        if (bytes > left) bytes = size_t(left);
        bytes -= bytes % frameBytes;
        size_t got = 0;
        if (!ReadFully(data, bytes, &got)) *error = "cannot read " + path_ + ": " + std::strerror(errno);
        got -= got % frameBytes;
        frames_ = got < bytes ? 0 : frames_ - got / frameBytes;
        return got;
    }

private:
    // False only on a read error; *got short of bytes at the end of the file.
    bool ReadFully(uint8_t *data, size_t bytes, size_t *got) {
        *got = 0;
        while (*got < bytes) {
            const ssize_t n = read(fd_, data + *got, bytes - *got);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return false;
            if (n == 0) break;
            *got += size_t(n);
            position_ += uint64_t(n);
        }
        return true;
    }

    bool Skip(uint64_t bytes) {
        uint8_t scratch[4096];
        while (bytes > 0) {
            size_t got = 0;
            const size_t n = bytes < sizeof(scratch) ? size_t(bytes) : sizeof(scratch);
            if (!ReadFully(scratch, n, &got) || got < n) return false;
            bytes -= n;
        }
        return true;
    }

    // What the file still holds from the current position; unknown (a pipe) counts as all.
    uint64_t Available(uint64_t wanted) const {
        if (!size_) return wanted;
        const uint64_t left = *size_ > position_ ? *size_ - position_ : 0;
        return wanted < left ? wanted : left;
    }

    bool ParseFormat(const uint8_t *f, uint32_t length, std::string *error) {
        if (length < 16) return Fail(error, "the format chunk is too short (" + std::to_string(length) + " bytes)");
        const uint16_t tag = uint16_t(Get16(f));
        format_.channels = uint16_t(Get16(f + 2));
        format_.rate = Get32(f + 4);
        const uint16_t blockAlign = uint16_t(Get16(f + 12));
        format_.bits = uint16_t(Get16(f + 14));
        if (tag == kFormatExtensible) {
            if (length < 40 || Get16(f + 16) < 22) return Fail(error, "the extensible format chunk is too short");
            const uint16_t valid = uint16_t(Get16(f + 18));
            if (valid != format_.bits)
                return Fail(error, std::to_string(valid) + "-bit samples in " + std::to_string(format_.bits) +
                                       "-bit containers are not supported (only fully used containers)");
            format_.channelMask = Get32(f + 20);
            format_.extensible = true;
            if (std::memcmp(f + 24, kPcmSubFormat, 16) != 0)
                return Fail(error, "only integer PCM is supported (the file's sub-format is another)");
        } else if (tag != kFormatPcm) {
            return Fail(error, "only integer PCM is supported (format tag " + std::to_string(tag) + ")");
        }
        if (format_.bits != 8 && format_.bits != 16 && format_.bits != 24 && format_.bits != 32)
            return Fail(error, "unsupported sample width of " + std::to_string(format_.bits) + " bits");
        if (format_.channels < 1 || format_.channels > 8)
            return Fail(error, "unsupported channel count " + std::to_string(format_.channels));
        if (format_.rate < 8000 || format_.rate > 192000)
            return Fail(error, "unsupported sample rate " + std::to_string(format_.rate) + " Hz");
        if (blockAlign != format_.FrameBytes()) return Fail(error, "the block alignment does not match the format");
        return true;
    }

    bool ParseHeader(std::string *error) {
        uint8_t header[12];
        size_t got = 0;
        if (!ReadFully(header, sizeof(header), &got)) return Fail(error, std::string("cannot read: ") + std::strerror(errno));
        if (got < sizeof(header) || std::memcmp(header, "RIFF", 4) != 0 || std::memcmp(header + 8, "WAVE", 4) != 0)
            return Fail(error, "not a WAVE file (no RIFF/WAVE header)");
        bool haveFormat = false;
        bool dataFirst = false;
        for (;;) {
            uint8_t chunk[8];
            if (!ReadFully(chunk, sizeof(chunk), &got)) return Fail(error, std::string("cannot read: ") + std::strerror(errno));
            if (got < sizeof(chunk)) break;
            const uint32_t length = Get32(chunk + 4);
            if (std::memcmp(chunk, "fmt ", 4) == 0) {
                if (length > kMaxFormatChunk) return Fail(error, "the format chunk is damaged (" + std::to_string(length) + " bytes)");
                if (Available(length) < length) return Fail(error, "the file ends inside the format chunk");
                uint8_t body[kMaxFormatChunk];
                if (!ReadFully(body, length, &got) || got < length)
                    return Fail(error, "the file ends inside the format chunk");
                if (dataFirst) return Fail(error, "the data chunk comes before the format chunk");
                if (!ParseFormat(body, length, error)) return false;
                haveFormat = true;
                if ((length & 1) && !Skip(1)) break;
                continue;
            }
            if (std::memcmp(chunk, "data", 4) == 0 && haveFormat) {
                // A file cut short keeps what it has: players do the same.
                frames_ = Available(length) / format_.FrameBytes();
                if (frames_ == 0) return Fail(error, "the file holds no sound");
                return true;
            }
            if (std::memcmp(chunk, "data", 4) == 0) dataFirst = true;
            if (Available(length) < length) {
                return Fail(error, "the file is damaged: its " + ChunkName(chunk) + " chunk claims " +
                                       std::to_string(length) + " bytes, more than the " +
                                       std::to_string(Available(UINT64_MAX)) + " left in the file");
            }
            if (!Skip(length)) return Fail(error, "the file ends inside its " + ChunkName(chunk) + " chunk");
            if ((length & 1) && !Skip(1)) break;  // a last chunk without its padding byte
        }
        return Fail(error, haveFormat ? "the file has no data chunk" : "the file has no format chunk");
    }

    std::string path_;
    int fd_ = -1;
    std::optional<uint64_t> size_;  // regular files only
    uint64_t position_ = 0;
};

class SineSignal : public SoundSource {
public:
    explicit SineSignal(double seconds) {
        format_.channels = 2;
        format_.rate = 48000;
        format_.bits = 16;
        frames_ = uint64_t(seconds * format_.rate);
    }

    size_t Read(uint8_t *data, size_t bytes, std::string *) override {
        const double kTwoPi = 6.283185307179586;
        size_t done = 0;
        for (; done + 4 <= bytes && frames_ > 0; done += 4, --frames_, ++frame_) {
            const double t = double(frame_) / format_.rate;
            const int16_t left = int16_t(std::lround(8192.0 * std::sin(kTwoPi * 440.0 * t)));
            const int16_t right = int16_t(std::lround(8192.0 * std::sin(kTwoPi * 1000.0 * t)));
            std::memcpy(data + done, &left, 2);
            std::memcpy(data + done + 2, &right, 2);
        }
        return done;
    }

private:
    uint64_t frame_ = 0;
};

}  // namespace

std::unique_ptr<SoundSource> OpenPcmWav(const std::string &path, std::string *error) {
    auto file = std::make_unique<WavFile>();
    if (!file->Open(path, error)) return nullptr;
    return file;
}

std::unique_ptr<SoundSource> TestSignal(double seconds) { return std::make_unique<SineSignal>(seconds); }

}  // namespace klevra::play
