// The AVI file as RIFF lists, with OpenDML past the size limit (see avi_writer.h).
#include "recorders/avi_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "files/ending_signals.h"
#include "files/file_id.h"
#include "files/shown.h"
#include "files/whole_file.h"
#include "files/write_way.h"
#include "recorders/new_file.h"

namespace {

constexpr uint32_t AvifHasIndex = 0x10;
constexpr uint32_t AvifIsInterleaved = 0x100;
constexpr uint32_t AviifKeyFrame = 0x10;
constexpr uint32_t IndxBytes = 24 + 16 * AviWriter::SuperIndexCapacity;
constexpr uint32_t OdmlBytes = 4 + 8 + 248;  // 'odml', then 'dmlh' and its body
// Uncompressed frames are '00db', compressed ones '00dc'.
const char* ChunkId(int stream, bool compressed) { return stream == 1 ? "01wb" : compressed ? "00dc" : "00db"; }
const char* const IndexIds[2] = {"ix00", "ix01"};

class Bytes {
public:
    void FourCc(const char* s) { data.insert(data.end(), s, s + 4); }
    void U8(uint8_t v) { data.push_back(v); }
    void U16(uint32_t v) {
        U8(static_cast<uint8_t>(v));
        U8(static_cast<uint8_t>(v >> 8));
    }
    void U32(uint32_t v) {
        U16(v & 0xFFFF);
        U16(v >> 16);
    }
    void U64(uint64_t v) {
        U32(static_cast<uint32_t>(v));
        U32(static_cast<uint32_t>(v >> 32));
    }
    void Zeros(size_t n) { data.insert(data.end(), n, 0); }
    size_t Size() const { return data.size(); }
    void Set32(size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) data[at + i] = static_cast<uint8_t>(v >> (8 * i));
    }
    std::vector<uint8_t> data;
};

}  // namespace

AviWriter* AviWriter::Open(const char* path, int framePeriodMs, int width, int height, const AviAudioFormat* audio,
                           bool replace, uint64_t riffLimit) {
    if (path == nullptr || path[0] == '\0' || framePeriodMs <= 0 || width <= 0 || height <= 0) return nullptr;
    AviWriter* w = new AviWriter();
    w->path = path;
    w->replace = replace;
    w->framePeriodMs = framePeriodMs;
    w->width = width;
    w->height = height;
    w->riffLimit = riffLimit;
    if (audio != nullptr && audio->channels != 0) {
        w->audioFormat = *audio;
        w->streams = 2;
    }
    // What the name leads to is taken now, as the user agreed to replace it,
    // and only that file is replaced, however long the compression dialog
    // stays open.
    if (replace) {
        std::string why;
        if (!TakeChosenFile(w->path, w->chosen, why)) {
            w->Refuse(errno, why);
        } else if (w->chosen.there && S_ISREG(w->chosen.kind)) {
            const AtomicFile::WayChoice way = AtomicFile::ChooseWay(w->chosen.folder);
            if (way.way == AtomicFile::Way::None) w->Refuse(way.error, way.why);
        }
    }
    return w;
}

bool AviWriter::Refuse(int systemError, std::string reason) {
    if (systemFailure.error == 0) systemFailure.error = systemError;
    words.reason = std::move(reason);
    failed = true;
    error = AviError::FileWrite;
    return false;
}

bool AviWriter::OpenChosen() {
    std::string why;
    if (const int changed = StillChosen(chosen, why)) return Refuse(changed, why);
    if (!S_ISREG(chosen.kind)) {
        // A device or a FIFO the user chose takes the movie as it comes,
        // unless its folder has been opened to others since it was chosen.
        if (const int refused = AtomicFile::StraightRefusal(chosen.folder, chosen.folder.Judged(), why))
            return Refuse(refused, why);
        const int fd = chosen.folder.OpenFile(chosen.folder.Name(), O_WRONLY);
        if (!systemFailure.Check(fd >= 0)) return false;
        if (!IsChosen(fd, chosen)) {
            ::close(fd);
            return Refuse(AtomicFile::ChangedFile, NotChosenText);
        }
        file = ::fdopen(fd, "wb");
        if (!systemFailure.Check(file != nullptr)) {
            ::close(fd);
            return false;
        }
        output = Output::Straight;
        return true;
    }
    const AtomicFile::WayChoice way = AtomicFile::ChooseWay(chosen.folder);
    if (way.way == AtomicFile::Way::None) return Refuse(way.error, way.why);
    intoChosen = way.way == AtomicFile::Way::InPlace;
    if (!AtomicFile::BeginReplace(chosen.folder, beside, &why)) {
        // The file at the name is no longer one the links may lead to.
        if (errno == AtomicFile::LinkRefused || errno == AtomicFile::ChangedFile) return Refuse(errno, why);
        return systemFailure.Check(false);
    }
    // The writes go through a stream of their own; the replace keeps its
    // descriptor for the new file's permissions and its trip to the disk.
    const int fd = ::fcntl(beside.fd, F_DUPFD_CLOEXEC, 0);
    file = fd >= 0 ? ::fdopen(fd, "w+b") : nullptr;
    if (!systemFailure.Check(file != nullptr)) {
        if (fd >= 0) ::close(fd);
        AtomicFile::AbandonReplace(beside);
        return false;
    }
    output = Output::Beside;
    return true;
}

bool AviWriter::CreateFile() {
    if (file != nullptr) return true;
    bool opened;
    if (replace && chosen.there) {
        opened = OpenChosen();
    } else {
        file = CreateNewFile(path.c_str());
        opened = systemFailure.Check(file != nullptr);
    }
    if (!opened) {
        failed = true;
        error = AviError::FileWrite;
        return false;
    }
    position = 0;
    if (WriteHeader() && systemFailure.Check(std::fflush(file) == 0)) return true;
    const MadeFile made = MadeFileOf(file);
    std::fclose(file);
    file = nullptr;
    if (output == Output::Beside)
        AtomicFile::AbandonReplace(beside);
    else
        RemoveMadeFile(path.c_str(), made);
    failed = true;
    error = AviError::FileWrite;
    return false;
}

bool AviWriter::Write(const void* data, size_t n) {
    if (!systemFailure.Check(std::fwrite(data, 1, n, file) == n)) return false;
    position += n;
    return true;
}

bool AviWriter::WriteAt(uint64_t offset, const void* data, size_t n) {
    if (!systemFailure.Check(::fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0)) return false;
    const bool ok = systemFailure.Check(std::fwrite(data, 1, n, file) == n);
    return systemFailure.Check(::fseeko(file, static_cast<off_t>(position), SEEK_SET) == 0) && ok;
}

bool AviWriter::WriteHeader() {
    const uint32_t frameBytes = static_cast<uint32_t>(width * height * 3);
    const VideoStreamFormat& vf = videoFormat;
    const uint32_t extra = static_cast<uint32_t>(vf.extraData.size());
    Bytes b;
    b.FourCc("RIFF");
    b.U32(0);
    b.FourCc("AVI ");
    b.FourCc("LIST");
    const size_t hdrlSize = b.Size();
    b.U32(0);
    b.FourCc("hdrl");

    b.FourCc("avih");
    b.U32(56);
    avihOffset = b.Size();
    b.U32(static_cast<uint32_t>(framePeriodMs) * 1000);
    b.U32(frameBytes * (1000 / framePeriodMs) + audioFormat.bytesPerSecond);
    b.U32(0);
    b.U32(AvifHasIndex | AvifIsInterleaved);
    b.U32(0);  // frames in the first RIFF
    b.U32(0);
    b.U32(static_cast<uint32_t>(streams));
    b.U32(frameBytes + 8);
    b.U32(static_cast<uint32_t>(width));
    b.U32(static_cast<uint32_t>(height));
    b.Zeros(16);

    for (int s = 0; s < streams; ++s) {
        b.FourCc("LIST");
        const size_t strlSize = b.Size();
        b.U32(0);
        b.FourCc("strl");
        b.FourCc("strh");
        b.U32(56);
        strhOffset[s] = b.Size();
        if (s == 0) {
            b.FourCc("vids");
            b.U32(vf.compression == 0 ? 0 : vf.handler);
            b.U32(0);
            b.U16(0);
            b.U16(0);
            b.U32(0);
            b.U32(static_cast<uint32_t>(framePeriodMs));  // scale / rate: the frame period
            b.U32(1000);
            b.U32(0);
            b.U32(0);  // length in frames
            b.U32(frameBytes);
            b.U32(0xFFFFFFFF);
            b.U32(0);
            b.U16(0);
            b.U16(0);
            b.U16(static_cast<uint32_t>(width));
            b.U16(static_cast<uint32_t>(height));
            b.FourCc("strf");
            b.U32(40 + extra);
            b.U32(40 + extra);
            b.U32(static_cast<uint32_t>(width));
            b.U32(static_cast<uint32_t>(height));  // positive: bottom row first
            b.U16(1);
            b.U16(vf.bitCount);
            b.U32(vf.compression);
            b.U32(static_cast<uint32_t>(width * height) * vf.bitCount / 8);
            b.U32(10000);
            b.U32(10000);
            b.U32(0);
            b.U32(0);
            b.data.insert(b.data.end(), vf.extraData.begin(), vf.extraData.end());
            if (extra & 1) b.U8(0);
        } else {
            const AviAudioFormat& a = audioFormat;
            b.FourCc("auds");
            b.U32(0);
            b.U32(0);
            b.U16(0);
            b.U16(0);
            b.U32(0);
            b.U32(a.blockAlign);
            b.U32(a.samplesPerSecond * a.blockAlign);
            b.U32(0);
            b.U32(0);  // length in samples
            b.U32(a.bytesPerSecond);
            b.U32(0xFFFFFFFF);
            // Sample size 0, the length in blocks: readers then time each
            // chunk as its bytes / block size and give the stream a duration,
            // which they leave unknown for a sample size of one block.
            b.U32(0);
            b.Zeros(8);
            b.FourCc("strf");
            b.U32(18);
            b.U16(a.formatTag);
            b.U16(a.channels);
            b.U32(a.samplesPerSecond);
            b.U32(a.bytesPerSecond);
            b.U16(a.blockAlign);
            b.U16(a.bitsPerSample);
            b.U16(0);
        }
        // Room for the OpenDML super index.
        indxOffset[s] = b.Size();
        b.FourCc("JUNK");
        b.U32(IndxBytes);
        b.Zeros(IndxBytes);
        b.Set32(strlSize, static_cast<uint32_t>(b.Size() - strlSize - 4));
    }
    odmlOffset = b.Size();
    b.FourCc("JUNK");
    b.U32(OdmlBytes);
    b.Zeros(OdmlBytes);
    b.Set32(hdrlSize, static_cast<uint32_t>(b.Size() - hdrlSize - 4));

    moviStart = b.Size();
    b.FourCc("LIST");
    b.U32(0);
    b.FourCc("movi");
    riffStart = 0;
    riffIndex = 0;
    if (!Write(b.data.data(), b.Size())) return false;
    goodEnd = position;
    return true;
}

uint64_t AviWriter::ClosingBytes(size_t extraEntries) const {
    const uint64_t n = riffEntries.size() + extraEntries;
    uint64_t bytes = streams * (8 + 24) + 8 * n;  // the ix## chunks
    if (riffIndex == 0) bytes += 8 + 16 * n;      // idx1
    return bytes;
}

bool AviWriter::StartRiff() {
    Bytes b;
    b.FourCc("RIFF");
    b.U32(0);
    b.FourCc("AVIX");
    b.FourCc("LIST");
    b.U32(0);
    b.FourCc("movi");
    const uint64_t start = position;
    if (!Write(b.data.data(), b.Size())) return false;
    ++riffIndex;
    riffStart = start;
    moviStart = start + 12;
    riffOpen = true;
    goodEnd = position;
    return true;
}

bool AviWriter::EndRiff(bool openDml) {
    const size_t superSizes[2] = {superIndex[0].size(), superIndex[1].size()};
    auto undo = [&] {
        for (int s = 0; s < 2; ++s) superIndex[s].resize(superSizes[s]);
        return false;
    };
    if (openDml) {
        for (int s = 0; s < streams; ++s) {
            uint32_t count = 0;
            for (const IndexEntry& e : riffEntries) count += e.stream == s;
            if (count == 0) continue;
            if (superIndex[s].size() >= SuperIndexCapacity) {
                error = AviError::TooLarge;
                return undo();
            }
            Bytes b;
            b.FourCc(IndexIds[s]);
            b.U32(24 + 8 * count);
            b.U16(2);
            b.U8(0);
            b.U8(1);  // an index of chunks
            b.U32(count);
            b.FourCc(ChunkId(s, encoder != nullptr));
            b.U64(moviStart);
            b.U32(0);
            for (const IndexEntry& e : riffEntries) {
                if (e.stream != s) continue;
                b.U32(static_cast<uint32_t>(e.offset + 8 - moviStart));
                b.U32(e.size | (e.key ? 0 : 0x80000000u));  // bit 31 set: not a key frame
            }
            superIndex[s].push_back({position, static_cast<uint32_t>(b.Size()), riffDuration[s]});
            if (!Write(b.data.data(), b.Size())) return undo();
        }
    }
    Bytes size;
    size.U32(static_cast<uint32_t>(position - moviStart - 8));
    if (!WriteAt(moviStart + 4, size.data.data(), 4)) return undo();
    if (riffIndex == 0) {
        Bytes b;
        b.FourCc("idx1");
        b.U32(static_cast<uint32_t>(16 * riffEntries.size()));
        firstRiffFrames = 0;
        for (const IndexEntry& e : riffEntries) {
            b.FourCc(ChunkId(e.stream, encoder != nullptr));
            b.U32(e.key ? AviifKeyFrame : 0);
            b.U32(static_cast<uint32_t>(e.offset - (moviStart + 8)));
            b.U32(e.size);
            firstRiffFrames += e.stream == 0;
        }
        if (!Write(b.data.data(), b.Size())) return undo();
    }
    Bytes riffSize;
    riffSize.U32(static_cast<uint32_t>(position - riffStart - 8));
    if (!WriteAt(riffStart + 4, riffSize.data.data(), 4)) return undo();
    riffEntries.clear();
    riffDuration[0] = riffDuration[1] = 0;
    riffOpen = false;
    goodEnd = position;
    return true;
}

int AviWriter::AddChunk(int stream, const void* data, uint32_t bytes, uint32_t duration, bool key) {
    const uint32_t padded = bytes + (bytes & 1);
    if (!riffEntries.empty() && position - riffStart + 8 + padded + ClosingBytes(1) > riffLimit) {
        if (!EndRiff(true) || !StartRiff()) {
            failed = true;
            if (error == AviError::Ok) error = AviError::FileWrite;
            return error;
        }
    }
    if (!CreateFile()) return error;
    const uint64_t offset = position;
    Bytes head;
    head.FourCc(ChunkId(stream, encoder != nullptr));
    head.U32(bytes);
    const uint8_t pad = 0;
    // Flushed chunk by chunk, so that a failure is seen at the chunk that
    // did not reach the file and everything before it is whole.
    if (!Write(head.data.data(), head.Size()) || !Write(data, bytes) || (padded != bytes && !Write(&pad, 1)) ||
        !systemFailure.Check(std::fflush(file) == 0)) {
        failed = true;
        error = AviError::FileWrite;
        return error;
    }
    riffEntries.push_back({offset, bytes, static_cast<uint8_t>(stream), key});
    riffDuration[stream] += duration;
    goodEnd = position;
    return AviError::Ok;
}

int AviWriter::AddVideoFrame(AviWriter* w, const uint8_t* bits, uint32_t bytes) {
    if (w == nullptr) return AviError::BadHandle;
    if (bits == nullptr) return AviError::BadParam;
    if (w->failed) return AviError::Failed;
    if (bytes != static_cast<uint32_t>(w->width * w->height * 3)) return AviError::BadParam;
    w->compressionSet = true;
    int r;
    if (w->encoder == nullptr) {
        r = w->AddChunk(0, bits, bytes, 1, true);
    } else {
        bool key = false;
        if (!w->encoder->Encode(bits, w->packet, key)) {
            w->failed = true;
            w->error = AviError::Compressor;
            return w->error;
        }
        r = w->AddChunk(0, w->packet.data(), static_cast<uint32_t>(w->packet.size()), 1, key);
    }
    if (r == AviError::Ok) ++w->videoFrames;
    return r;
}

int AviWriter::SetVideoCompression(AviWriter* w, CompressOptions& options, const CompressionAsk* ask) {
    if (w == nullptr) return AviError::BadHandle;
    if (w->failed) return AviError::Failed;
    // The header is laid out again for the chosen format: only before the
    // first chunk.
    if (w->compressionSet || w->riffIndex > 0 || !w->riffEntries.empty()) return AviError::Compressor;
    if (ask != nullptr && *ask && !(*ask)(options)) {
        w->failed = true;
        return AviError::UserAbort;
    }
    const VideoCodecEntry* entry = FindVideoCodec(options.handler);
    std::unique_ptr<VideoEncoder> encoder;
    if (entry == nullptr || entry->encoder != nullptr) {
        encoder = VideoEncoder::Open(options, w->width, w->height, 1000 / w->framePeriodMs);
        if (encoder == nullptr) {
            w->failed = true;
            return AviError::Compressor;
        }
    }
    w->videoFormat = encoder != nullptr ? encoder->Format() : VideoStreamFormat{};
    w->encoder = std::move(encoder);
    w->compressionSet = true;
    // The header states the chosen format: the file is made now, not before.
    return w->CreateFile() ? AviError::Ok : w->error;
}

int AviWriter::AddAudio(AviWriter* w, const void* data, int bytes) {
    if (w == nullptr) return AviError::BadHandle;
    if (data == nullptr || bytes <= 0) return AviError::BadParam;
    if (w->failed) return AviError::Failed;
    const AviAudioFormat& a = w->audioFormat;
    if (a.channels == 0 || a.bitsPerSample == 0 || a.blockAlign == 0) return AviError::BadFormat;
    const uint64_t samples = uint64_t{static_cast<uint32_t>(bytes)} * 8 / a.bitsPerSample;
    if (samples * a.bitsPerSample / 8 != static_cast<uint64_t>(bytes) || bytes % a.blockAlign != 0)
        return AviError::BadParam;
    const uint32_t blocks = static_cast<uint32_t>(bytes) / a.blockAlign;
    const int r = w->AddChunk(1, data, static_cast<uint32_t>(bytes), blocks, true);
    if (r == AviError::Ok) w->audioSamples += blocks;
    return r;
}

bool AviWriter::PatchHeader() {
    const bool openDml = riffIndex > 0 || !superIndex[0].empty();
    Bytes v;
    v.U32(openDml ? firstRiffFrames : videoFrames);
    bool ok = WriteAt(avihOffset + 16, v.data.data(), 4);
    for (int s = 0; s < streams; ++s) {
        Bytes length;
        length.U32(s == 0 ? videoFrames : static_cast<uint32_t>(audioSamples));
        ok = WriteAt(strhOffset[s] + 32, length.data.data(), 4) && ok;
    }
    if (!openDml) return ok;
    for (int s = 0; s < streams; ++s) {
        Bytes b;
        b.FourCc("indx");
        b.U32(IndxBytes);
        b.U16(4);
        b.U8(0);
        b.U8(0);  // an index of indexes
        b.U32(static_cast<uint32_t>(superIndex[s].size()));
        b.FourCc(ChunkId(s, encoder != nullptr));
        b.Zeros(12);
        for (const SuperEntry& e : superIndex[s]) {
            b.U64(e.offset);
            b.U32(e.size);
            b.U32(e.duration);
        }
        b.Zeros(IndxBytes + 8 - b.Size());
        ok = WriteAt(indxOffset[s], b.data.data(), b.Size()) && ok;
    }
    Bytes o;
    o.FourCc("LIST");
    o.U32(OdmlBytes);
    o.FourCc("odml");
    o.FourCc("dmlh");
    o.U32(248);
    o.U32(videoFrames);
    o.Zeros(244);
    return WriteAt(odmlOffset, o.data.data(), o.Size()) && ok;
}

void AviWriter::CutBack(uint64_t end) {
    std::fflush(file);
    std::clearerr(file);
    if (systemFailure.Check(::ftruncate(::fileno(file), static_cast<off_t>(end)) == 0)) {
        position = end;
        goodEnd = end;
        ::fseeko(file, static_cast<off_t>(position), SEEK_SET);
    }
}

bool AviWriter::DropLastChunk() {
    if (riffEntries.empty()) return false;
    const IndexEntry e = riffEntries.back();
    riffEntries.pop_back();
    const uint32_t duration = e.stream == 0 ? 1 : e.size / audioFormat.blockAlign;
    riffDuration[e.stream] -= duration;
    if (e.stream == 0)
        --videoFrames;
    else
        audioSamples -= duration;
    CutBack(e.offset);
    return position == e.offset;
}

int AviWriter::Close(AviWriter* w, int* systemError, AviFailureWords* words) {
    if (w == nullptr) return AviError::BadHandle;
    // A writer that took nothing still closes as an empty movie; one whose
    // start failed or was cancelled has made no file and makes none.
    if (w->file == nullptr && !w->failed) w->CreateFile();
    if (systemError != nullptr) *systemError = 0;
    int result = w->error;
    auto end = [&](int r) {
        if (systemError != nullptr) *systemError = w->SystemError();
        if (words != nullptr) *words = w->words;
        delete w;
        return r;
    };
    if (w->file == nullptr) return end(result);
    if (w->failed) {
        // Cut a chunk that went out half-way, then finish what is there.
        w->CutBack(w->goodEnd);
        w->failed = false;
    }
    const bool openDml = w->riffIndex > 0;
    bool ok = !w->riffOpen || w->EndRiff(openDml);
    // A full disk may have no room for the closing index: the last chunks
    // give theirs, so that the file still closes whole, only shorter.
    while (!ok && w->riffOpen && w->DropLastChunk()) {
        if (result == AviError::Ok) result = AviError::FileWrite;
        ok = w->EndRiff(openDml);
    }
    ok = w->PatchHeader() && ok;
    if (w->output == Output::Beside) {
        ok = w->systemFailure.Check(std::fflush(w->file) == 0) && ok;
        return end(w->FinishBeside(ok, result));
    }
    const MadeFile made = MadeFileOf(w->file);
    ok = w->systemFailure.Check(std::fclose(w->file) == 0) && ok;
    // A file that could not be finished is no movie: none is left behind.
    if (!ok) RemoveMadeFile(w->path.c_str(), made);
    if (result == AviError::Ok && !ok) result = w->error != AviError::Ok ? w->error : AviError::FileWrite;
    return end(result);
}

void AviWriter::KeepBeside(std::string left) {
    if (beside.fd >= 0) ::close(beside.fd);
    words.left = std::move(left);
    beside = {};
}

int AviWriter::FinishBeside(bool finished, int result) {
    // The new file and the chosen one, as the words name them.
    const std::string temp = AtomicFile::Shown(beside.temp), target = AtomicFile::Shown(chosen.target);
    auto closeFile = [this] {
        const bool closed = systemFailure.Check(std::fclose(file) == 0);
        file = nullptr;
        return closed;
    };
    if (!finished) {
        // No movie: none is left behind, and the old one is as it was.
        closeFile();
        AtomicFile::AbandonReplace(beside);
        return result != AviError::Ok ? result : error != AviError::Ok ? error : AviError::FileWrite;
    }
    if (result != AviError::Ok) {
        // Finished shorter: what was recorded stays in the new file, and
        // the old movie stays as it was.
        if (closeFile() && (videoFrames > 0 || audioSamples > 0)) {
            KeepBeside("what was recorded is kept in " + temp + ", and " + target + " is left as it was");
        } else {
            AtomicFile::AbandonReplace(beside);
            words.left = "nothing was recorded, and " + target + " is left as it was";
        }
        return result;
    }
    // From here until the old movie is replaced or written whole, an ending
    // signal waits: the new file is all the movie there is.
    const AtomicFile::EndingSignalsHeld held;
    if (!intoChosen) {
        std::string why;
        const AtomicFile::NameCheck check = [this](std::string& text) { return StillChosen(chosen, text); };
        switch (AtomicFile::FinishReplace(beside, check, why)) {
            case AtomicFile::ReplaceResult::Done:
                // On the disk and in its place already: the stream has nothing left to say.
                closeFile();
                return AviError::Ok;
            case AtomicFile::ReplaceResult::Failed: {
                Refuse(errno, why);
                closeFile();
                // A temporary name taken from the movie leads to someone
                // else's file: why says where the movie went instead.
                KeepBeside(beside.temp.empty() ? "the movie was not saved, and " + target + " is left as it was"
                                               : "nothing was replaced; the movie is kept in " + temp);
                return AviError::FileWrite;
            }
            case AtomicFile::ReplaceResult::NotRenamed: break;
        }
    }
    const int copied = CopyIntoChosen();
    closeFile();
    return copied;
}

int AviWriter::CopyIntoChosen() {
    // The new file and the chosen one, as the words name them.
    const std::string temp = AtomicFile::Shown(beside.temp), target = AtomicFile::Shown(chosen.target);
    const int in = ::fileno(file);
    bool touched = false;  // the old movie may have been written over
    auto keep = [&](int systemError, std::string reason) {
        Refuse(systemError, std::move(reason));
        KeepBeside(touched ? target + " is left partly written; the whole movie is kept in " + temp
                           : target + " is left as it was; the movie is kept in " + temp);
        return AviError::FileWrite;
    };
    auto cannot = [&](const std::string& what, int systemError) {
        return keep(systemError, what + ": " + std::strerror(systemError));
    };
    // The new file is on the disk before the old one is written over.
    struct stat st {};
    if (::fstat(in, &st) != 0 || ::fsync(in) != 0) return cannot("cannot bring the movie to the disk", errno);
    const off_t length = st.st_size;
    std::string why;
    if (const int changed = StillChosen(chosen, why)) return keep(changed, why);
    const int out = chosen.folder.OpenFile(chosen.folder.Name(), O_WRONLY | O_NONBLOCK);
    if (out < 0) return cannot("cannot open " + target, errno);
    struct Closer {
        int fd;
        ~Closer() {
            if (fd >= 0) ::close(fd);
        }
    } closeOut{out};
    if (!IsChosen(out, chosen)) return keep(AtomicFile::ChangedFile, NotChosenText);
    // The room for the whole movie first, so that a full disk fails the copy
    // before a byte of the old movie is written over.
    if (const int error = AtomicFile::ReserveRoom(out, length))
        return cannot("there is no room for the movie in " + target, error);
    std::vector<char> buffer(size_t{1} << 20);
    for (off_t at = 0; at < length;) {
        const ssize_t n = ::pread(in, buffer.data(), std::min<off_t>(off_t(buffer.size()), length - at), at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return cannot("cannot read the movie back from " + temp, n < 0 ? errno : EIO);
        size_t done = 0;
        const bool wrote = AtomicFile::WriteAllAt(out, std::string_view(buffer.data(), size_t(n)), at, &done);
        touched = touched || done > 0;  // from the first byte on, the old movie is no longer whole
        if (!wrote) return cannot("cannot write the movie into " + target, errno);
        at += n;
    }
    if (::ftruncate(out, length) != 0) return cannot("cannot cut " + target + " to the movie's length", errno);
    if (::fsync(out) != 0) return cannot("cannot bring " + target + " to the disk", errno);
    closeOut.fd = -1;
    if (::close(out) != 0) return cannot("cannot write the movie into " + target, errno);
    AtomicFile::AbandonReplace(beside);
    beside.folder.Sync();
    return AviError::Ok;
}
