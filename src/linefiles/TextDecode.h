#pragma once
// Text files are read as UTF-8, falling back to Latin-1 when the bytes are not UTF-8.
#include <QByteArray>
#include <QString>

namespace qelt {

QString decodeUtf8OrLatin1(QByteArrayView bytes);
// True when the bytes are valid UTF-8.
bool isValidUtf8(QByteArrayView bytes);

} // namespace qelt
