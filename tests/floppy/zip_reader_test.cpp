// ZIP reader on archives written by the tests.
#include "floppy/zip_reader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "tests/floppy/disk_fixtures.h"

namespace {

// With elements of one byte, the count returned is a count of bytes. The reader must still be at
// the member's start, because the full size is asked for.
Bytes ReadAll(ZipReader* r) {
    Bytes out(size_t(ZipReader::Size(r)));
    EXPECT_EQ(ZipReader::Read(out.data(), 1, out.size(), r), out.size());
    return out;
}

std::vector<std::string> ListMembers(const std::string& path) {
    std::vector<std::string> names;
    ZipReader* r = ZipReader::Open(path.c_str());
    EXPECT_NE(r, nullptr);
    // A newly opened reader already stands on the first member, so its name is taken before the
    // first step. NextMember returns 0 as long as it found another.
    do {
        const char* name = ZipReader::MemberName(r);
        names.push_back(name ? name : "<none>");
    } while (ZipReader::NextMember(r) == 0);
    ZipReader::Close(r);
    return names;
}

}  // namespace

TEST(ZipReader, APlainFileIsOneStoredMemberWithoutAName) {
    TempDir dir;
    const Bytes image = RawImage(1, 2, 9);
    WriteFile(dir.File("disk.st"), image);
    ZipReader* r = ZipReader::OpenPath(dir.File("disk.st").c_str());
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(ZipReader::MemberName(r), nullptr);
    EXPECT_FALSE(ZipReader::IsZip(r));
    EXPECT_EQ(ZipReader::Size(r), int64_t(image.size()));
    EXPECT_TRUE(ReadAll(r) == image);
    // There is nothing to step to after the single member, so a plain file ends a walk just as the
    // last member of an archive does.
    EXPECT_EQ(ZipReader::NextMember(r), -1);
    ZipReader::Close(r);
}

TEST(ZipReader, MembersAreFoundByTheirStoredName) {
    TempDir dir;
    const Bytes a = RawImage(1, 1, 9), b = RawImage(2, 1, 9), c = RawImage(1, 2, 10);
    // The last number is the ZIP method, 0 for stored and 8 for deflated. Two names differ only in
    // case and hold different data, so the lookups below can tell which one was picked.
    WriteFile(dir.File("set.zip"), MakeZip({{"A.ST", a, 0}, {"b.msa", b, 8}, {"sub/c.st", c, 8}, {"B.MSA", a, 0}}));
    EXPECT_EQ(ListMembers(dir.File("set.zip")), (std::vector<std::string>{"A.ST", "b.msa", "sub/c.st", "B.MSA"}));
    // A null `expected` means that the path must not open and that an error text must be given. A
    // member in a folder needs its full stored name, so "/c.st" does not find "sub/c.st".
    struct Case {
        const char* path;
        const Bytes* expected;
    };
    const Case cases[] = {
        {"/A.ST", &a},     {"\\A.ST", &a},     {"/b.msa", &b}, {"/B.MSA", &a},  // the exact name wins over case
        {"/a.st", &a},                                                          // else the name ignoring case
        {"/sub/c.st", &c}, {"/c.st", nullptr}, {"/", nullptr}, {"/D.ST", nullptr},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.path);
        const char* error = nullptr;
        ZipReader* r = ZipReader::OpenPath((dir.File("set.zip") + k.path).c_str(), &error);
        if (!k.expected) {
            EXPECT_EQ(r, nullptr);
            EXPECT_NE(error, nullptr);
            continue;
        }
        ASSERT_NE(r, nullptr);
        EXPECT_TRUE(ZipReader::IsZip(r));
        EXPECT_TRUE(ReadAll(r) == *k.expected);
        EXPECT_TRUE(ZipReader::MemberIntact(r));
        // Close returns 0 here because the member was read to its end with a matching CRC; the
        // tests below get 1 for a partial read or a wrong CRC.
        EXPECT_EQ(ZipReader::Close(r), 0);
    }
}

TEST(ZipReader, ReadsWholeElementsAndSeeksInsideTheMember) {
    TempDir dir;
    const Bytes image = RawImage(2, 20, 9);
    WriteFile(dir.File("d.zip"), MakeZip({{"D.ST", image, 8}}));
    ZipReader* r = ZipReader::OpenPath(dir.File("d.zip/D.ST").c_str());
    ASSERT_NE(r, nullptr);
    const int64_t size = int64_t(image.size());
    // The third argument is the origin, as in fseek: 0 the start, 1 the current position, 2 the
    // end. The end itself is a valid position.
    EXPECT_EQ(ZipReader::Seek(r, 0, 2), 0);
    EXPECT_EQ(ZipReader::Tell(r), size);
    // One byte past the end is refused, and the position stays where it was.
    EXPECT_EQ(ZipReader::Seek(r, 1, 2), -1);
    EXPECT_EQ(ZipReader::Tell(r), size);
    EXPECT_EQ(ZipReader::Seek(r, -512, 2), 0);
    EXPECT_EQ(ZipReader::Tell(r), size - 512);
    Bytes buffer(1024);
    ASSERT_EQ(ZipReader::Read(buffer.data(), 512, 1, r), 1u);
    EXPECT_EQ(std::memcmp(buffer.data(), image.data() + size - 512, 512), 0);
    ASSERT_EQ(ZipReader::Seek(r, size - 300, 0), 0);
    // Only 300 bytes are left, less than one element of 512, so no element is read and the
    // position does not move, where fread could have taken the remainder.
    EXPECT_EQ(ZipReader::Read(buffer.data(), 512, 2, r), 0u);
    EXPECT_EQ(ZipReader::Tell(r), size - 300);
    EXPECT_EQ(ZipReader::Seek(r, -10, 1), 0);
    // The position is now size - 310, so going back by the full size would land at -310, before
    // the start.
    EXPECT_EQ(ZipReader::Seek(r, -size, 1), -1);
    EXPECT_EQ(ZipReader::Seek(r, 0, 3), -1);
    // This goes back in a deflated member after its end has been reached, so the bytes must match
    // although the stream itself only decodes forwards.
    ASSERT_EQ(ZipReader::Seek(r, 1000, 0), 0);
    ASSERT_EQ(ZipReader::Read(buffer.data(), 1, 100, r), 100u);
    EXPECT_EQ(std::memcmp(buffer.data(), image.data() + 1000, 100), 0);
    ZipReader::Close(r);
}

// Large members decode into a temporary file, small ones into memory pages;
// both read back whole and in part.
TEST(ZipReader, LargeAndSmallDeflatedMembers) {
    TempDir dir;
    const Bytes large = RawImage(2, 40, 9);  // 720 KB
    const Bytes small = RawImage(2, 11, 9);  // about 200 KB
    WriteFile(dir.File("two.zip"), MakeZip({{"LARGE.ST", large, 8}, {"SMALL.ST", small, 8}}));
    for (const auto& [name, data] : {std::pair{"LARGE.ST", &large}, std::pair{"SMALL.ST", &small}}) {
        SCOPED_TRACE(name);
        ZipReader* r = ZipReader::OpenPath((dir.File("two.zip") + "/" + name).c_str());
        ASSERT_NE(r, nullptr);
        // A first read of one sector must work before the rest of the member has been asked for.
        Bytes head(512);
        ASSERT_EQ(ZipReader::Read(head.data(), 512, 1, r), 1u);
        EXPECT_EQ(std::memcmp(head.data(), data->data(), 512), 0);
        // Only partly read: the stream is unfinished when the reader closes.
        EXPECT_EQ(ZipReader::Close(r), 1);
        // A fresh reader is needed to take the member from the start to its end, and then the
        // close reports 0.
        r = ZipReader::OpenPath((dir.File("two.zip") + "/" + name).c_str());
        ASSERT_NE(r, nullptr);
        EXPECT_TRUE(ReadAll(r) == *data);
        EXPECT_EQ(ZipReader::Close(r), 0);
    }
}

TEST(ZipReader, DamagedAndUnsupportedMembers) {
    TempDir dir;
    const Bytes image = RawImage(1, 4, 9);
    ZipMember badCrc{"CRC.ST", image, 8};
    badCrc.badCrc = true;
    ZipMember encrypted{"SECRET.ST", image, 0};
    // Bit 0 of the ZIP flags marks an encrypted member; bit 3, the 8 below, says that the sizes
    // and the CRC follow the data instead of standing in the local header.
    encrypted.flags = 1;
    ZipMember descriptor{"LATER.ST", image, 8};
    descriptor.flags = 8;
    ZipMember zip64{"BIG.ST", image, 0};
    zip64.overrideSizes = true;
    // All ones in the 32-bit sizes means that the real ones are in a ZIP64 extra field.
    zip64.compressedSize = zip64.uncompressedSize = 0xFFFFFFFF;
    ZipMember bzip{"BZ.ST", image, 12};
    ZipMember oversize{"MORE.ST", image, 8};  // decodes to more than it says
    oversize.overrideSizes = true;
    // The compressed size is the true one, so only the claimed length of 1000 is wrong.
    oversize.compressedSize = uint32_t(RawDeflate(image, 6).size());
    oversize.uncompressedSize = 1000;
    ZipMember mismatch{"STORED.ST", image, 0};
    mismatch.overrideSizes = true;
    mismatch.compressedSize = uint32_t(image.size());
    // A stored member must have equal sizes; here they differ by one sector.
    mismatch.uncompressedSize = uint32_t(image.size()) + 512;
    WriteFile(dir.File("bad.zip"), MakeZip({badCrc, encrypted, descriptor}));
    // ZIP64 sizes end the walk, so that member comes last.
    WriteFile(dir.File("more.zip"), MakeZip({bzip, oversize, mismatch, zip64}));

    // A wrong CRC reads normally; the member check and the close report it.
    ZipReader* r = ZipReader::OpenPath(dir.File("bad.zip/CRC.ST").c_str());
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(ReadAll(r) == image);
    EXPECT_FALSE(ZipReader::MemberIntact(r));
    EXPECT_NE(std::strstr(ZipReader::ErrorText(r), "CRC"), nullptr);
    EXPECT_EQ(ZipReader::Close(r), 1);

    for (const char* member :
         {"bad.zip/SECRET.ST", "bad.zip/LATER.ST", "more.zip/BIG.ST", "more.zip/BZ.ST", "more.zip/STORED.ST"}) {
        SCOPED_TRACE(member);
        r = ZipReader::OpenPath(dir.File(member).c_str());
        // Such a member still gives a reader, with the reason in ErrorText. Callers must look
        // there, since a reader that is not null does not mean that the data can be read.
        ASSERT_NE(r, nullptr);
        EXPECT_NE(ZipReader::ErrorText(r), nullptr);
        uint8_t byte;
        EXPECT_EQ(ZipReader::Read(&byte, 1, 1, r), 0u);
        EXPECT_EQ(ZipReader::Tell(r), -1);
        EXPECT_EQ(ZipReader::Seek(r, 0, 0), -1);
        EXPECT_EQ(ZipReader::Close(r), 1);
    }
    r = ZipReader::OpenPath(dir.File("more.zip/MORE.ST").c_str());
    ASSERT_NE(r, nullptr);
    Bytes buffer(1000);
    // Exactly the claimed 1000 bytes are asked for, as one element. The stream holds more than
    // that, and the element is not delivered.
    EXPECT_EQ(ZipReader::Read(buffer.data(), 1000, 1, r), 0u);
    ZipReader::Close(r);
}

// The reader needs no central directory: an archive that ends where its one
// member's data ends is read whole; one byte less and the member runs past
// the end of the archive.
TEST(ZipReader, AMemberEndingAtTheEndOfTheFile) {
    TempDir dir;
    const Bytes image = RawImage(1, 2, 9);
    const struct {
        const char* name;
        int method;
        int cut;  // bytes taken off the end of the member's data
        bool reads;
    } cases[] = {
        {"stored, ends at the end", 0, 0, true},
        {"stored, one byte short", 0, 1, false},
        {"deflated, ends at the end", 8, 0, true},
        {"deflated, one byte short", 8, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Compressed here only to learn the length; it must equal what MakeZip puts in the
        // archive, or the cut below would fall in the wrong place.
        const Bytes data = c.method == 8 ? RawDeflate(image, 6) : image;
        Bytes zip = MakeZip({{"DISK.ST", image, c.method}});
        // A local header is 30 bytes and the name "DISK.ST" is 7, so the member's data starts at
        // 37. Keeping all of the data leaves a complete member, and taking one more byte off makes
        // it too short.
        zip.resize(30 + 7 + data.size() - size_t(c.cut));  // the central directory and the data's end go
        WriteFile(dir.File("end.zip"), zip);
        const char* error = nullptr;
        ZipReader* r = ZipReader::OpenPath(dir.File("end.zip/DISK.ST").c_str(), &error);
        ASSERT_NE(r, nullptr) << error;
        if (c.reads) {
            EXPECT_EQ(ZipReader::ErrorText(r), nullptr) << ZipReader::ErrorText(r);
            EXPECT_TRUE(ReadAll(r) == image);
            EXPECT_TRUE(ZipReader::MemberIntact(r));
            EXPECT_EQ(ZipReader::Close(r), 0);
        } else {
            EXPECT_NE(ZipReader::ErrorText(r), nullptr);
            ZipReader::Close(r);
        }
    }
}

TEST(ZipReader, AWrappingSizeCannotLoopTheWalk) {
    TempDir dir;
    // In 32 bits, data offset + compressed size of the first member would come
    // back to its own header and list it forever.
    const Bytes image = RawImage(1, 1, 9);
    ZipMember wrap{"W.ST", image, 0};
    wrap.overrideSizes = true;
    // The data starts at 30 + 4 = 34. Adding 2^32 - 34 gives 2^32, which is 0 in 32 bits, the
    // offset of this very header.
    wrap.compressedSize = wrap.uncompressedSize = uint32_t(0x100000000ull - (30 + 4));
    WriteFile(dir.File("wrap.zip"), MakeZip({wrap, {"NEXT.ST", image, 0}}));
    // The walk stops after the first member, so the one behind it is neither listed nor found by
    // name.
    EXPECT_EQ(ListMembers(dir.File("wrap.zip")).size(), 1u);
    EXPECT_EQ(ZipReader::OpenPath(dir.File("wrap.zip/NEXT.ST").c_str()), nullptr);
}

// A member name is never a file-system path: ".." in it reaches nothing
// outside the archive.
TEST(ZipReader, MemberNamesWithDotsStayInsideTheArchive) {
    TempDir dir;
    const Bytes outside = RawImage(1, 2, 9), inside = RawImage(2, 2, 9);
    // A real file lies where "../x.st" would lead from the archive's folder. Its contents differ
    // from the member's, so the comparison shows which of the two was read.
    WriteFile(dir.File("x.st"), outside);
    std::filesystem::create_directory(dir.File("sub"));
    WriteFile(dir.File("sub/a.zip"), MakeZip({{"../x.st", inside, 8}, {"..\\..\\y.st", inside, 0}}));
    for (const char* path : {"sub/a.zip/../x.st", "sub/a.zip\\..\\..\\y.st"}) {
        ZipReader* r = ZipReader::OpenPath(dir.File(path).c_str());
        ASSERT_NE(r, nullptr) << path;
        EXPECT_TRUE(ZipReader::IsZip(r));
        EXPECT_TRUE(ReadAll(r) == inside);
        ZipReader::Close(r);
    }
    // This archive has no member of that name, so the open must fail and not fall back to the real
    // file.
    WriteFile(dir.File("sub/b.zip"), MakeZip({{"other.st", inside, 8}}));
    const char* error = nullptr;
    EXPECT_EQ(ZipReader::OpenPath(dir.File("sub/b.zip/../x.st").c_str(), &error), nullptr);
    EXPECT_NE(error, nullptr);
}
