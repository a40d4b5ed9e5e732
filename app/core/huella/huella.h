#pragma once

#include "core/errors/error_de_formato.h"

#include <QByteArray>
#include <QString>

#include <QCoro/QCoroTask>

// Key derivation and byte helpers of the offline login and the device PIN.

// PBKDF2 (RFC 8018) with HMAC-SHA-256 and a 32-byte key. Blocks the calling thread for the
// whole derivation: call it through huellaLenta from the UI thread.
QByteArray pbkdf2Sha256(const QByteArray& password, const QByteArray& sal, int vueltas);

// pbkdf2Sha256 of the text's UTF-8 bytes, on a thread started for this one call.
QCoro::Task<QByteArray> huellaLenta(QString texto, QByteArray sal, int vueltas);

// Two lower-case hexadecimal digits per byte, no separators.
QString aHex(const QByteArray& bytes);

// Two characters per byte; a trailing odd character is ignored. Throws ErrorDeFormato when a
// pair is not hexadecimal.
QByteArray deHex(const QString& texto);

// Equal length and equal bytes, looking at every byte whatever the first difference.
bool igualesSinPrisa(const QByteArray& a, const QByteArray& b);

// `cuantos` bytes from the system's secure generator; throws std::runtime_error when it fails.
QByteArray bytesAlAzar(int cuantos);
