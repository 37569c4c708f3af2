/*
 * Checks the byte reader first and then the 3DS model loader, on chunk trees built in memory. The
 * reader tests fix the rules for failed reads, refused skips and overlong strings, and the model
 * tests show what a load makes of whole, odd and cut files. A load returns a bool, adds its meshes
 * and materials to the model, and reports trouble as message boxes, which the tests compare
 * through the list of shown messages. Taking the objects empties the model, so a test has to keep
 * the result it gets.
 */
#include "ChunkFixture.h"

#include "gfx/ByteReader.h"
#include "gfx/Model.h"
#include "tests/support/MessageBoxTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace chunks;

TEST(ByteReaderTest, ReadsLittleEndianUpToTheLastByte) {
    const Bytes data = join({u16(0x1234), u32(0xA1B2C3D4), f32(-2.5f), {0x7F}});
    ByteReader reader(data.data(), data.size());
    EXPECT_EQ(reader.readU16(), 0x1234);
    EXPECT_EQ(reader.lastReadSize(), 2u);
    EXPECT_EQ(reader.readU32(), 0xA1B2C3D4u);
    EXPECT_EQ(reader.readFloat(), -2.5f);
    EXPECT_EQ(reader.readByte(), 0x7F);
    // All 11 bytes (2 + 4 + 4 + 1) are used up, yet the end is not flagged: a read has to fail for
    // that.
    EXPECT_FALSE(reader.atEnd());
    EXPECT_EQ(reader.position(), data.size());
}

TEST(ByteReaderTest, FailedReadYieldsZeroAndSetsTheEnd) {
    const Bytes data{1, 2, 3};
    ByteReader reader(data.data(), data.size());
    reader.readU16();
    // One byte is left and two are wanted. The read takes nothing, so the position stays at 2 and
    // the odd byte is not lost.
    EXPECT_EQ(reader.readU16(), 0);
    EXPECT_EQ(reader.lastReadSize(), 0u);
    EXPECT_EQ(reader.position(), 2u);
    EXPECT_TRUE(reader.atEnd());
    // The byte that is left can still be read; the flag stays.
    EXPECT_EQ(reader.readByte(), 3);
    EXPECT_TRUE(reader.atEnd());

    // A null pointer is fine with size 0: the read has to fail on the size before it touches the
    // data.
    ByteReader empty(nullptr, 0);
    EXPECT_EQ(empty.readFloat(), 0.0f);
    EXPECT_TRUE(empty.atEnd());
}

TEST(ByteReaderTest, SkipMovesOnlyWithinTheDataAndNeverSetsTheEnd) {
    const Bytes data(10, 0);
    struct Case {
        const char* what;
        std::uint32_t n;
        std::uint32_t position;
        std::uint32_t lastRead;
    };
    // A skip is done whole or not at all: 11 of 10 bytes stays at 0 instead of stopping at the
    // end. 0xFFFFFFFE is -2 in 32 bits, as when the 6 header bytes are taken from a chunk length
    // of 4.
    const Case cases[] = {
        {"to the end", 10, 10, 10},
        {"nothing", 0, 0, 0},
        {"beyond the end", 11, 0, 0},
        {"a negative rest", 0xFFFFFFFEu, 0, 0},
    };
    for (const Case& c : cases) {
        ByteReader reader(data.data(), data.size());
        reader.skip(c.n);
        EXPECT_EQ(reader.position(), c.position) << c.what;
        EXPECT_EQ(reader.lastReadSize(), c.lastRead) << c.what;
        EXPECT_FALSE(reader.atEnd()) << c.what;
    }
}

TEST(ByteReaderTest, Strings) {
    struct Case {
        const char* what;
        Bytes data;
        std::string text;
        std::uint32_t lastRead;
        bool atEnd;
    };
    Bytes longName(300, 'n');
    longName.push_back(0);
    // lastRead counts the bytes consumed, terminator included: "ab" with its zero is 3. Without a
    // terminator the text read so far is kept, but the end is flagged. The long name stops after
    // 256 bytes with no end flagged, and its other 45 bytes stay unread.
    const Case cases[] = {
        {"terminated", {'a', 'b', 0, 'c'}, "ab", 3, false},
        {"empty string", {0, 'x'}, "", 1, false},
        {"ends with the data", {'a', 'b'}, "ab", 2, true},
        {"no data left", {}, "", 0, true},
        {"300 characters: 255 kept, the 256th consumed", longName, std::string(255, 'n'), 256,
         false},
    };
    for (const Case& c : cases) {
        ByteReader reader(c.data.data(), c.data.size());
        EXPECT_EQ(reader.readString(), c.text) << c.what;
        EXPECT_EQ(reader.lastReadSize(), c.lastRead) << c.what;
        // Each reader starts at 0 and reads once, so the position must equal the size of that
        // read.
        EXPECT_EQ(reader.position(), c.lastRead) << c.what;
        EXPECT_EQ(reader.atEnd(), c.atEnd) << c.what;
    }
}

class ModelTest : public MessageBoxTest {
protected:
    // Copied into a buffer of exactly its size, so that a read past its end
    // is caught under AddressSanitizer.
    static bool loadInto(Model& target, const Bytes& data) {
        // The buffer is freed on return, so whatever the tests look at afterwards must be held by
        // the model itself.
        const auto exact = std::make_unique<std::uint8_t[]>(data.size());
        std::copy(data.begin(), data.end(), exact.get());
        return target.load(exact.get(), data.size());
    }
    bool load(const Bytes& data) { return loadInto(model, data); }

    Model model;
};

// The third vertex has y = 2 and the third texture coordinate v = 1, so a test can tell from the
// last entries that the lists were read in step.
const Bytes kTriangle =
    triangleMesh({vertexList({{0, 0, 0}, {1, 0, 0}, {0, 2, 0}}), faceList({{0, 1, 2}}),
                  texCoordList({{0, 0}, {1, 0}, {0, 1}})});

TEST_F(ModelTest, ReadsGeometryAndTextureCoordinates) {
    ASSERT_TRUE(load(file({object("tri", {kTriangle})})));
    // The result must be kept in a variable while the meshes are in use, because a second call
    // returns an empty list.
    const auto meshes = model.objects();
    ASSERT_EQ(meshes.size(), 1u);
    const Mesh& mesh = *meshes[0];
    EXPECT_EQ(mesh.verticesFilled(), 3u);
    EXPECT_EQ(mesh.facesFilled(), 1u);
    EXPECT_EQ(mesh.texCoordsFilled(), 3u);
    EXPECT_EQ(mesh.positions()[2].y, 2.0f);
    EXPECT_EQ(mesh.faces()[0].c, 2u);
    EXPECT_EQ(mesh.texCoords()[2].v, 1.0f);
    EXPECT_TRUE(shown.empty());
    EXPECT_TRUE(model.objects().empty()) << "the meshes were handed over";
}

TEST_F(ModelTest, FileWithoutMainChunkAddsNothing) {
    EXPECT_FALSE(load(chunk(0x3D3D, {object("tri", {kTriangle})})));
    EXPECT_EQ(shown, std::vector<std::string>{"Error|Unable to read MAIN3DS chuck from file"});
    EXPECT_TRUE(model.objects().empty());
}

// Data that stops exactly where a chunk ends is no early end, so there is no warning, unlike the
// cut files further down.
TEST_F(ModelTest, MainChunkHeaderAloneLoadsEmpty) {
    EXPECT_TRUE(load(chunk(0x4D4D, {})));
    EXPECT_TRUE(model.objects().empty());
    EXPECT_TRUE(shown.empty());
}

TEST_F(ModelTest, EveryNamedObjectIsAMeshInFileOrder) {
    const Bytes light = object("lamp", {chunk(0x4600, {f32(1), f32(2), f32(3)})});
    const Bytes quad = triangleMesh({vertexList({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}),
                                     faceList({{0, 1, 2}, {0, 2, 3}})});
    ASSERT_TRUE(load(file({object("a", {kTriangle}), light, object("b", {quad})})));
    // A second load into the same model appends: three meshes from the first file and one from
    // this make four.
    ASSERT_TRUE(load(file({object("c", {quad})})));
    const auto meshes = model.objects();
    ASSERT_EQ(meshes.size(), 4u);
    EXPECT_EQ(meshes[0]->facesFilled(), 1u);
    EXPECT_EQ(meshes[1]->vertexCount(), 0u) << "the light is an empty mesh";
    EXPECT_EQ(meshes[2]->facesFilled(), 2u);
    EXPECT_EQ(meshes[3]->verticesFilled(), 4u) << "the second file's mesh comes last";
    EXPECT_TRUE(shown.empty());
}

TEST_F(ModelTest, FaceListGroupsAreReadAndTheCountsStayRight) {
    // These chunks sit inside the face list, behind its faces: a material name with a count of one
    // and face index 0, then one 32-bit smoothing value for the single face. Neither may add to
    // the number of faces.
    const Bytes groups =
        join({chunk(0x4130, {str("steel"), u16(1), u16(0)}), chunk(0x4150, {u32(1)})});
    const Bytes tri =
        triangleMesh({vertexList({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}),
                      faceList({{0, 1, 2}}, {groups}), chunk(0x4160, {Bytes(48, 0)})});
    // Unknown chunks at every level around it: scale, colour, keyframer.
    ASSERT_TRUE(load(chunk(0x4D4D, {chunk(0x3D3D, {chunk(0x0100, {f32(1)}), object("a", {tri}),
                                                   object("b", {kTriangle})}),
                                    chunk(0xB000, {Bytes(20, 0xEE)})})));
    const auto meshes = model.objects();
    ASSERT_EQ(meshes.size(), 2u);
    EXPECT_EQ(meshes[0]->facesFilled(), 1u);
    EXPECT_EQ(meshes[1]->verticesFilled(), 3u);
    // Object b comes after all the nested and unknown chunks of a. Its y of 2 shows that the
    // reader was still in step when it got there.
    EXPECT_EQ(meshes[1]->positions()[2].y, 2.0f);
    // The streamed text is evaluated only if the check fails, and then the list has a first entry.
    EXPECT_TRUE(shown.empty()) << shown.front();
}

TEST_F(ModelTest, TextureCoordinatesNeedAnEarlierVertexList) {
    const Bytes early = triangleMesh({texCoordList({{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}}),
                                      vertexList({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}})});
    const Bytes noVertices = triangleMesh({texCoordList({{0.25f, 0.25f}})});
    const Bytes tooMany =
        triangleMesh({vertexList({{0, 0, 0}}), texCoordList({{0.1f, 0.1f}, {0.2f, 0.2f}})});
    // The same early bytes are loaded twice, the second time after other objects, so that nothing
    // left over from an earlier mesh can give them storage.
    ASSERT_TRUE(load(file({object("early", {early}), object("none", {noVertices}),
                           object("late", {early}), object("long", {tooMany})})));
    const auto meshes = model.objects();
    ASSERT_EQ(meshes.size(), 4u);
    EXPECT_EQ(meshes[0]->texCoordsFilled(), 0u) << "before any vertex list: dropped";
    EXPECT_EQ(meshes[1]->texCoordsFilled(), 0u) << "no storage: dropped";
    EXPECT_EQ(meshes[2]->texCoordsFilled(), 0u) << "its vertex list came after them";
    EXPECT_EQ(meshes[3]->texCoordsFilled(), 1u) << "only as many as there are vertices";
    EXPECT_EQ(meshes[3]->texCoords()[0].u, 0.1f);
    EXPECT_TRUE(shown.empty());
}

TEST_F(ModelTest, MaterialsKeepTheirNames) {
    const Bytes map =
        chunk(0xA200, {chunk(0xA300, {str("steel.tga"), Bytes(4, 1)}), chunk(0xA351, {u16(0)})});
    // The name is read up to 256 bytes, which leaves 44 letters and the terminator inside the
    // chunk.
    Bytes longName(300, 'm');
    // The object stands before the materials, so it is already stored when the walk stops in the
    // last one.
    const Bytes data =
        file({object("a", {kTriangle}),
              chunk(0xAFFF, {chunk(0xA000, {str("steel")}), chunk(0xA020, {Bytes(9, 0)}), map}),
              chunk(0xAFFF, {chunk(0xA000, {join({longName, {0}})})})});
    ASSERT_TRUE(load(data));
    ASSERT_EQ(model.materials().size(), 2u);
    EXPECT_EQ(model.materials()[0].name(), "steel");
    EXPECT_FALSE(model.materials()[0].hasTexture()) << "map names are not kept";
    EXPECT_EQ(model.materials()[1].name(), std::string(255, 'm'));
    // The rest of the long name is then read as chunks: the material entry
    // proves shorter than what was read of it, and the walk ends there.
    EXPECT_EQ(model.objects().size(), 1u);
}

TEST_F(ModelTest, DataEndingEarlyWarnsOnceAndKeepsWhatWasRead) {
    struct Case {
        const char* what;
        Bytes data;
        std::size_t meshes;
        std::uint32_t verticesFilled;
    };
    const Bytes whole = file({object("a", {kTriangle}), object("b", {kTriangle})});
    const Bytes firstOnly = file({object("a", {kTriangle})});
    // Both files are the same up to the end of object a apart from their length fields, so the
    // size of the shorter one is where object b starts in the longer.
    const auto secondObject = whole.begin() + static_cast<std::ptrdiff_t>(firstOnly.size());
    // A cut file still loads as true, with exactly one message. The last 60 bytes of the file are
    // 32 of texture coordinates, 16 of faces and one 12-byte vertex, yet the second mesh reports 3
    // vertices: those beyond the data count as filled. A cut at 14 leaves 6 + 6 header bytes and
    // half of the 4-byte version. The main chunk claiming 1000 holds complete objects, and the
    // warning comes from looking for more after them.
    const Case cases[] = {
        {"main chunk claims more than there is",
         chunkWithLength(0x4D4D, 1000, Bytes(firstOnly.begin() + 6, firstOnly.end())), 1, 3},
        {"cut inside the second vertex list", Bytes(whole.begin(), whole.end() - 60), 2, 3},
        {"cut inside the version value", Bytes(whole.begin(), whole.begin() + 14), 0, 0},
        // Main chunk, version chunk, then the editor chunk's id and half its length.
        {"cut inside a header", Bytes(whole.begin(), whole.begin() + 20), 0, 0},
        {"cut inside the second object's header", Bytes(whole.begin(), secondObject + 3), 1, 3},
    };
    for (const Case& c : cases) {
        shown.clear();
        // Loads add up within a model, so each case needs a new one, just as the messages are
        // cleared.
        Model damaged;
        EXPECT_TRUE(loadInto(damaged, c.data)) << c.what;
        EXPECT_EQ(shown, std::vector<std::string>{"Error|WARNING eof"}) << c.what;
        const auto meshes = damaged.objects();
        ASSERT_EQ(meshes.size(), c.meshes) << c.what;
        // Taking the last element of an empty vector is undefined, so cases without meshes stop at
        // the count.
        if (c.meshes > 0) {
            EXPECT_EQ(meshes.back()->verticesFilled(), c.verticesFilled) << c.what;
        }
    }
}

TEST_F(ModelTest, ChunkShorterThanItsHeaderEndsTheWalk) {
    // A length of 2 cannot even cover the 6-byte header, so there is no next chunk to go to.
    // Object a is kept, b is never reached, and no message appears.
    const Bytes data =
        chunk(0x4D4D, {chunk(0x3D3D, {object("a", {kTriangle}), chunkWithLength(0x1234, 2, {}),
                                      object("b", {kTriangle})})});
    ASSERT_TRUE(load(data));
    EXPECT_EQ(model.objects().size(), 1u);
    EXPECT_TRUE(shown.empty());
}

TEST_F(ModelTest, ChunkLongerThanTheDataIsReadOnFromWhereItStands) {
    // An unknown chunk that claims too much cannot be skipped; what follows
    // its header is read as the next chunk.
    const Bytes data = chunk(
        0x4D4D, {chunk(0x3D3D, {chunkWithLength(0x1234, 5000, {}), object("a", {kTriangle})})});
    // The rest of the unknown chunk would be 5000 - 6 = 4994 bytes, more than the data holds. A
    // skip that is too long leaves the position alone, so reading goes on right behind the header,
    // where object a begins.
    ASSERT_TRUE(load(data));
    EXPECT_EQ(model.objects().size(), 1u);
}

} // namespace
