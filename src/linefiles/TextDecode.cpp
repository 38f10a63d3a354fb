/*
 * Decodes bytes with a stateless UTF-8 decoder, so each call judges its bytes alone and keeps no
 * partial sequence from an earlier call.
 */
#include "linefiles/TextDecode.h"

#include <QStringDecoder>

namespace qelt
{

bool isValidUtf8(QByteArrayView bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = utf8.decode(bytes); // the decoder runs on conversion to QString
    return !utf8.hasError();
}

QString decodeUtf8OrLatin1(QByteArrayView bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    // Latin-1 maps every byte to one character, so this reading cannot fail.
    if (utf8.hasError())
        text = QString::fromLatin1(bytes);
    return text;
}

} // namespace qelt
