#pragma once

#include <QIcon>
#include <QImage>
#include <QString>

#include <cstdint>

namespace korvex {

// Texts and images of the loaded language library, in Qt form. A missing resource gives an
// empty text, a null image or an empty icon, never an error.
QString ResourceString(std::uint32_t id);
QImage ResourceBitmap(std::uint32_t id);
QIcon ResourceIcon(std::uint32_t id);

} // namespace korvex
