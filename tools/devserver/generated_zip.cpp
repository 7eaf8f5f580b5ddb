/*
 * Describes a ZIP archive of stored (uncompressed) small files followed by one large payload entry
 * whose bytes are never held in memory. The constructor writes, in order, each file's local header
 * and content, the payload's header and payload, the central directory, and the end records. It
 * records these as segments: literal byte arrays, or stretches of the repeating pseudo-random
 * block. The segments are sorted by start and never empty, and read() depends on both. The payload
 * CRC is derived from the block's CRC, so no payload byte is ever generated. ZIP64 fields appear
 * when a size or offset reaches sizeMarker, or when forced.
 */
#include "generated_zip.h"

#include <QtEndian>

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace {
// The payload's period; payloadByte, payloadCrc and read() all rely on it.
constexpr quint64 blockSize = 64 * 1024;
// Stands in a 32-bit field when the real value sits in the ZIP64 extra field; also the threshold
// for using ZIP64.
constexpr quint32 sizeMarker = 0xFFFFFFFFu;
// 2024-01-01 00:00 in MS-DOS form.
constexpr quint16 dosTime = 0;
constexpr quint16 dosDate = ((2024 - 1980) << 9) | (1 << 5) | 1;

// The payload repeats one block of pseudo-random bytes; its CRC then follows from the block's.
const std::array<char, blockSize>& block() {
    // Built once, on the first call. It is a fixed-seed xorshift sequence, so every run gives the
    // same bytes and the same CRC.
    static const std::array<char, blockSize> bytes = [] {
        std::array<char, blockSize> out{};
        quint64 state = 0x9E3779B97F4A7C15ull;
        for (char& byte : out) {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            byte = char(state & 0xFF);
        }
        return out;
    }();
    return bytes;
}

quint32 crcOf(const char* data, quint64 length) {
    return quint32(crc32_z(0, reinterpret_cast<const Bytef*>(data), z_size_t(length)));
}

// ZIP integers are little-endian. take() moves the buffer out and leaves the writer empty.
class Writer {
public:
    void u16(quint16 value) { put(qToLittleEndian(value)); }
    void u32(quint32 value) { put(qToLittleEndian(value)); }
    void u64(quint64 value) { put(qToLittleEndian(value)); }
    void bytes(const QByteArray& data) { out_.append(data); }
    QByteArray take() { return std::move(out_); }

private:
    template <typename T> void put(T value) {
        out_.append(reinterpret_cast<const char*>(&value), sizeof value);
    }
    QByteArray out_;
};

// The default mode is octal 0644. Only the payload entry can be zip64.
struct EntryInfo {
    QByteArray name;
    quint64 size = 0;
    quint32 crc = 0;
    quint32 mode = 0644;
    quint64 localOffset = 0;
    bool zip64 = false;
};

// Both size fields hold the same value because the entry is stored. The ZIP64 extra field (id 1,
// 16 bytes) repeats both sizes.
QByteArray localHeader(const EntryInfo& entry) {
    Writer w;
    w.u32(0x04034b50);
    w.u16(entry.zip64 ? 45 : 20);
    w.u16(0x0800); // names are UTF-8
    w.u16(0);      // stored
    w.u16(dosTime);
    w.u16(dosDate);
    w.u32(entry.crc);
    w.u32(entry.zip64 ? sizeMarker : quint32(entry.size));
    w.u32(entry.zip64 ? sizeMarker : quint32(entry.size));
    w.u16(quint16(entry.name.size()));
    w.u16(entry.zip64 ? 20 : 0);
    w.bytes(entry.name);
    if (entry.zip64) {
        w.u16(0x0001);
        w.u16(16);
        w.u64(entry.size);
        w.u64(entry.size);
    }
    return w.take();
}

QByteArray centralHeader(const EntryInfo& entry) {
    const bool bigOffset = entry.localOffset >= sizeMarker;
    // For a zip64 entry at an offset of 4 GiB or more: 16 + 8 = 24 bytes of data, and 28 with the
    // extra field's own id and length.
    const quint16 extraData = (entry.zip64 ? 16 : 0) + (bigOffset ? 8 : 0);
    Writer w;
    w.u32(0x02014b50);
    w.u16((3 << 8) | 45); // made by Unix, so the mode below counts
    w.u16(entry.zip64 || bigOffset ? 45 : 20);
    w.u16(0x0800);
    w.u16(0);
    w.u16(dosTime);
    w.u16(dosDate);
    w.u32(entry.crc);
    w.u32(entry.zip64 ? sizeMarker : quint32(entry.size));
    w.u32(entry.zip64 ? sizeMarker : quint32(entry.size));
    w.u16(quint16(entry.name.size()));
    w.u16(extraData ? extraData + 4 : 0);
    w.u16(0); // comment
    w.u16(0); // disk
    w.u16(0); // internal attributes
    // The high 16 bits are the Unix mode with the regular-file type bits; for example, mode 0755
    // becomes 0100755 shifted left by 16.
    w.u32((0100000u | entry.mode) << 16);
    w.u32(bigOffset ? sizeMarker : quint32(entry.localOffset));
    w.bytes(entry.name);
    if (extraData) {
        w.u16(0x0001);
        w.u16(extraData);
        if (entry.zip64) {
            w.u64(entry.size);
            w.u64(entry.size);
        }
        if (bigOffset)
            w.u64(entry.localOffset);
    }
    return w.take();
}
} // namespace

char GeneratedZip::payloadByte(quint64 position) {
    return block()[position % blockSize];
}

// Square-and-multiply over the block count. For 3 blocks plus 10 bytes: bit 1 gives result = crc(1
// block), and power becomes crc(2 blocks); the next bit combines them into crc(3 blocks); then the
// 10-byte tail is appended. Size 0 gives 0.
quint32 GeneratedZip::payloadCrc(quint64 size) {
    const quint64 fullBlocks = size / blockSize;
    const quint64 rest = size % blockSize;
    // Doubling: crc(block repeated 2^k times) from crc(block repeated 2^(k-1) times).
    quint32 result = 0;
    quint32 power = crcOf(block().data(), blockSize);
    quint64 powerLength = blockSize;
    for (quint64 count = fullBlocks; count; count >>= 1) {
        if (count & 1)
            result = quint32(crc32_combine64(result, power, z_off64_t(powerLength)));
        power = quint32(crc32_combine64(power, power, z_off64_t(powerLength)));
        powerLength *= 2;
    }
    if (rest)
        result = quint32(crc32_combine64(result, crcOf(block().data(), rest), z_off64_t(rest)));
    return result;
}

GeneratedZip::GeneratedZip(const QList<PackageBuilder::File>& files, const QString& payloadName,
                           quint64 payloadSize, bool forceZip64) {
    std::vector<EntryInfo> entries;
    for (const PackageBuilder::File& file : files) {
        EntryInfo entry;
        entry.name = file.name.toUtf8();
        entry.size = quint64(file.content.size());
        entry.crc = crcOf(file.content.constData(), entry.size);
        entry.mode = quint32(file.mode);
        // size_ before this header is appended is where the header starts.
        entry.localOffset = size_;
        appendLiteral(localHeader(entry));
        appendLiteral(file.content);
        entries.push_back(entry);
    }
    EntryInfo payload;
    payload.name = payloadName.toUtf8();
    payload.size = payloadSize;
    payload.crc = payloadCrc(payloadSize);
    payload.localOffset = size_;
    payload.zip64 = forceZip64 || payloadSize >= sizeMarker;
    appendLiteral(localHeader(payload));
    appendPayload(payloadSize);
    entries.push_back(payload);

    const quint64 directoryOffset = size_;
    Writer directory;
    for (const EntryInfo& entry : entries)
        directory.bytes(centralHeader(entry));
    const QByteArray directoryBytes = directory.take();
    const quint64 directorySize = quint64(directoryBytes.size());
    appendLiteral(directoryBytes);

    // The end record's 32-bit directory offset field is then sizeMarker, and readers take the real
    // offset from the ZIP64 record.
    const bool zip64End = forceZip64 || directoryOffset >= sizeMarker;
    Writer end;
    if (zip64End) {
        const quint64 recordOffset = size_;
        end.u32(0x06064b50);
        // The bytes after this field: 2 + 2 + 4 + 4 + 8 + 8 + 8 + 8 = 44.
        end.u64(44);
        end.u16((3 << 8) | 45);
        end.u16(45);
        end.u32(0);
        end.u32(0);
        end.u64(entries.size());
        end.u64(entries.size());
        end.u64(directorySize);
        end.u64(directoryOffset);
        // The locator points back at the ZIP64 record's offset and gives one disk in total.
        end.u32(0x07064b50); // locator
        end.u32(0);
        end.u64(recordOffset);
        end.u32(1);
    }
    end.u32(0x06054b50);
    end.u16(0);
    end.u16(0);
    end.u16(quint16(entries.size()));
    end.u16(quint16(entries.size()));
    end.u32(quint32(directorySize));
    end.u32(zip64End ? sizeMarker : quint32(directoryOffset));
    end.u16(0);
    appendLiteral(end.take());
}

// Skipping empty input keeps every segment non-empty, which read() needs to advance.
void GeneratedZip::appendLiteral(const QByteArray& bytes) {
    if (bytes.isEmpty())
        return;
    segments_.push_back({size_, quint64(bytes.size()), bytes, false});
    size_ += quint64(bytes.size());
}

void GeneratedZip::appendPayload(quint64 length) {
    if (length == 0)
        return;
    segments_.push_back({size_, length, {}, true});
    size_ += length;
}

// Fills exactly `length` bytes starting at `offset`. The range must lie within size_, and the
// segments must be non-empty, because the loop steps through them without bound checks.
void GeneratedZip::read(quint64 offset, char* destination, quint64 length) const {
    auto it = std::upper_bound(segments_.begin(), segments_.end(), offset,
                               [](quint64 value, const Segment& s) { return value < s.start; });
    // `it` is the first segment starting after `offset`; the one before holds it.
    for (--it; length > 0; ++it) {
        const quint64 inside = offset - it->start;
        const quint64 count = std::min(length, it->length - inside);
        if (!it->payload) {
            std::memcpy(destination, it->bytes.constData() + inside, count);
        } else {
            quint64 done = 0;
            while (done < count) {
                // The position is counted from the payload's own start, not the archive's, which
                // matches payloadByte and payloadCrc.
                const quint64 position = (inside + done) % blockSize;
                const quint64 piece = std::min(count - done, blockSize - position);
                std::memcpy(destination + done, block().data() + position, piece);
                done += piece;
            }
        }
        // After the first segment, `offset` equals the next segment's start, so `inside` is 0
        // there.
        destination += count;
        offset += count;
        length -= count;
    }
}
