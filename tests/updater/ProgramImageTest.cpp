/*
 * Feeds tables of byte strings to the check for a native executable and to the parser of a
 * published digest. The program images come from the running test binary, so the accepted case
 * fits whatever machine runs the tests, and most rejected ones differ from it in a single header
 * field.
 */
#include <elf.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "UpdaterTestSupport.h"
#include "updater/ProgramImage.h"

namespace upgrade::test {
namespace {

// The header is copied out and back with memcpy because the byte array is not an Elf64_Ehdr
// object; the rest of the image stays as it was.
QByteArray withHeader(const std::function<void(Elf64_Ehdr&)>& change) {
    QByteArray program = nativeProgram(4096, 'x');
    Elf64_Ehdr header;
    std::memcpy(&header, program.constData(), sizeof header);
    change(header);
    std::memcpy(program.data(), &header, sizeof header);
    return program;
}

TEST(UpdaterProgramImage, AcceptsOnlyExecutablesForThisMachine) {
    struct Case {
        const char* name;
        QByteArray head;
        bool native;
    };
    // The cut case keeps 40 bytes of a 64-byte header, so the magic is intact and only the length
    // is wrong. Both ET_EXEC and the test program's own type must pass.
    const Case cases[] = {
        {"this test program", nativeProgram(4096, 'x'), true},
        {"text page", QByteArray(4096, 'a'), false},
        {"cut header", nativeProgram(4096, 'x').left(40), false},
        {"bad magic", withHeader([](Elf64_Ehdr& h) { h.e_ident[EI_MAG1] = 'X'; }), false},
        {"32-bit class", withHeader([](Elf64_Ehdr& h) { h.e_ident[EI_CLASS] = ELFCLASS32; }), false},
        {"other byte order", withHeader([](Elf64_Ehdr& h) { h.e_ident[EI_DATA] = ELFDATA2MSB; }), false},
        {"other machine", withHeader([](Elf64_Ehdr& h) { h.e_machine = EM_S390; }), false},
        {"object file", withHeader([](Elf64_Ehdr& h) { h.e_type = ET_REL; }), false},
        {"core dump", withHeader([](Elf64_Ehdr& h) { h.e_type = ET_CORE; }), false},
        {"no entry point", withHeader([](Elf64_Ehdr& h) { h.e_entry = 0; }), false},
        {"position-dependent program", withHeader([](Elf64_Ehdr& h) { h.e_type = ET_EXEC; }), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isNativeExecutable(c.head), c.native) << c.name;
}

TEST(UpdaterProgramImage, ReadsThePublishedDigest) {
    const QByteArray digest(64, 'a');
    struct Case {
        QByteArray text;
        QByteArray digest;
    };
    // The digest may have white space before it and a file name after it, and upper case comes
    // back as lower. 63 or 65 digits, or a "g" among 64 characters, give an empty result.
    const Case cases[] = {
        {digest, digest},
        {digest.toUpper() + "\n", digest},
        {digest + "  q5\n", digest},
        {"\t" + digest + "\tq5", digest},
        {digest.left(63), ""},
        {digest + "a", ""},
        {QByteArray(63, 'a') + "g", ""},
        {"", ""},
        {"<html>not found</html>", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(publishedSha256(c.text), c.digest) << c.text.toStdString();
}

}  // namespace
}  // namespace upgrade::test
