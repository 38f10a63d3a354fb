#pragma once
// A project file is a run of little-endian doubles: its bytes as values and back, for tests that
// build or damage projects value by value.
#include <QByteArray>
#include <QtEndian>

#include <bit>
#include <cstring>
#include <vector>

inline std::vector<double> ProjectValues(const QByteArray &bytes)
{
    std::vector<double> out(size_t(bytes.size()) / 8);
    for (size_t i = 0; i < out.size(); ++i) {
        quint64 raw;
        std::memcpy(&raw, bytes.constData() + i * 8, 8);
        out[i] = std::bit_cast<double>(qFromLittleEndian(raw));
    }
    return out;
}

inline QByteArray ProjectBytes(const std::vector<double> &values)
{
    QByteArray out;
    for (double x : values) {
        const quint64 le = qToLittleEndian(std::bit_cast<quint64>(x));
        out.append(reinterpret_cast<const char *>(&le), 8);
    }
    return out;
}
