#pragma once

#include <QByteArray>
#include <QByteArrayView>

namespace upgrade {

// Enough of the start of a file to judge its ELF header.
constexpr qsizetype kProgramHeadSize = 64;

// True when `head` (the first bytes of a file) is an ELF program or position-independent
// executable for the machine this updater runs on.
bool isNativeExecutable(QByteArrayView head);

// The digest out of a published ".sha256" text ("<64 hex digits>" optionally followed by white
// space and a file name), lower case; empty when the text holds no such digest.
QByteArray publishedSha256(QByteArrayView text);

}  // namespace upgrade
