// Value codes and kind letters of graph data files.
#pragma once

#include "chart/charttypes.h"

#include <cstdint>

namespace xyCode {
constexpr uint8_t Int8 = 0x02;
constexpr uint8_t Int16 = 0x03;
constexpr uint8_t Int32 = 0x04;
constexpr uint8_t Extended = 0x05;
constexpr uint8_t String = 0x06;
constexpr uint8_t False = 0x08;
constexpr uint8_t True = 0x09;
constexpr uint8_t LString = 0x0C;
constexpr uint8_t WString = 0x12;
constexpr uint8_t Int64 = 0x13;
constexpr uint8_t Utf8String = 0x14;
} // namespace xyCode

// The tag of a section header, whose String value names the section; readers skip it.
constexpr int SectionTag = 99;

// Kind letters carried by a tag string.
namespace xyKind {
constexpr char Boolean = 'B';
constexpr char Real = 'D';
constexpr char Font = 'F';
constexpr char Integer = 'I';
constexpr char String = 'S';
} // namespace xyKind

// A font as stored: seven values. The character set is not stored.
using TxyFontData = TFont;
