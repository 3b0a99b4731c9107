// Text between the window library's UTF-8 strings, Qt's strings and callers' buffers.
#pragma once

#include "mfc/window_types.h"

#include <QString>

#include <string>
#include <string_view>

namespace vl::mfc::detail {

inline QString ToQt(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}
inline std::string FromQt(const QString& text) {
    return text.toStdString();
}
inline std::string TextOf(LPCSTR text) {
    return text ? std::string(text) : std::string();
}

// Copies at most size - 1 bytes (never half a character) and a terminator; the bytes copied.
int CopyText(std::string_view text, LPSTR buffer, int size);
// The text of a label or button for Qt: "&x" marks the accelerator, "&&" is one "&".
QString MnemonicText(std::string_view text);
// Case folded for comparisons "without regard to letter case".
std::string Folded(std::string_view text);

}  // namespace vl::mfc::detail
