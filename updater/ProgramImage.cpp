/*
 * Two independent, stateless checks on downloaded bytes: whether the start of a file is an ELF
 * header this machine can run, and whether a text begins with a SHA-256 digest. Bad input gives
 * false or an empty result.
 */
#include "updater/ProgramImage.h"

#include <elf.h>

#include <cctype>
#include <cstring>

#include <QList>

namespace upgrade {

namespace {

#if defined(__x86_64__)
constexpr Elf64_Half kMachine = EM_X86_64;
#elif defined(__aarch64__)
constexpr Elf64_Half kMachine = EM_AARCH64;
#elif defined(__riscv) && __riscv_xlen == 64
constexpr Elf64_Half kMachine = EM_RISCV;
#elif defined(__powerpc64__)
constexpr Elf64_Half kMachine = EM_PPC64;
#else
#error "Unknown machine: add its ELF machine number"
#endif

constexpr unsigned char kClass = sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32;
constexpr unsigned char kData = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? ELFDATA2LSB : ELFDATA2MSB;

}  // namespace

bool isNativeExecutable(QByteArrayView head) {
    static_assert(sizeof(void*) == 8, "the header check reads a 64-bit ELF header");
    if (head.size() < static_cast<qsizetype>(sizeof(Elf64_Ehdr)))
        return false;
    // Copied out because the view's bytes need not be aligned for an Elf64_Ehdr.
    Elf64_Ehdr header;
    std::memcpy(&header, head.data(), sizeof header);
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0)
        return false;
    if (header.e_ident[EI_CLASS] != kClass || header.e_ident[EI_DATA] != kData)
        return false;
    if (header.e_ident[EI_VERSION] != EV_CURRENT || header.e_version != EV_CURRENT)
        return false;
    // Fields in the host's byte order: the data check above makes the raw copy valid.
    if (header.e_type != ET_EXEC && header.e_type != ET_DYN)
        return false;
    // Shared libraries are ET_DYN too; a zero entry address means there is nowhere to start.
    return header.e_machine == kMachine && header.e_entry != 0;
}

QByteArray publishedSha256(QByteArrayView text) {
    // simplified() trims the text and turns each run of white space into one space, so "<digest>
    // q5\n" yields the digest; blank text yields an empty string, which fails the size check.
    const QByteArray digest = text.toByteArray().simplified().split(' ').value(0);
    if (digest.size() != 64)
        return {};
    for (char c : digest)
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return {};
    return digest.toLower();
}

}  // namespace upgrade
